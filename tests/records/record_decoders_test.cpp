// The public record decoders: what the policy writes reads back through them (the GPS block,
// orientation and the camera value queries), the GPS block round-trips, lists resolve
// references only inside their own record, and the table view matches the built-in table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "meridel/operations.h"
#include "meridel/records/camera.h"
#include "meridel/records/descriptive.h"
#include "meridel/records/image.h"
#include "meridel/records/location.h"
#include "meridel/records/rule_table.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/src/gps_fixtures.h"
#include "support/src/values.h"

namespace meridel_test {
namespace {

namespace rec = meridel::records;

// Used as the metadata's format and again as the value expected in the format field of the query
// records.
constexpr std::uint32_t kJpeg = 0x203;

class RecordDecoders : public LeakCheckedTest {};

// The record an encode through the policy gives, decoded by the public decoder.
TEST_F(RecordDecoders, ReadWhatThePolicyWrites) {
    const auto metadata =
        MakeMetadata(kJpeg, {{kGpsLatRef, Value::String(u"S")},
                             {kGpsLat, Rationals({R(33, 1), R(51, 1), R(3123, 100)})},
                             {kGpsLonRef, Value::String(u"E")},
                             {kGpsLon, Rationals({R(151, 1), R(12, 1), R(4344, 100)})},
                             {kGpsAltRef, Value::UInt8(1)},
                             {kGpsAlt, Value::URational(105, 10)},
                             {kGpsDate, Value::String(u"2020:06:01")},
                             {kGpsTime, Rationals({R(12, 1), R(30, 1), R(45, 1)})},
                             {kGpsDatum, Value::String(u"WGS-84")},
                             {kGpsVersion, Value::Array(CipVT_UInt8, {2, 2, 0, 0})},
                             {kGpsStatus, Value::String(u"V")},
                             {u"/$(IFD)/{ushort=0x0112}", Value::UInt16(6)}});
    PolicyCaller policy;

    // The extended record is needed here because the plain block does not carry the version and
    // status that are checked below.
    const PolicyOutcome extended =
        policy.encode(cip::code(rec::GpsPosition::kExtendedOperation), metadata.get());
    // Stops the test on failure, since decoding a record that was not written would only add
    // misleading errors.
    ASSERT_EQ(extended.rc, cip::kOk);
    // The decoder is told the block size as well as the record size, and it must be the size that
    // belongs to the operation used for encoding.
    const rec::GpsPosition p = rec::DecodeGpsPosition(
        extended.record.data(), extended.record.size(), rec::kGpsBlockExtendedSize);
    EXPECT_EQ(p.latitudeRef, 'S');
    // The policy writes the seconds in thousandths: 3123/100 becomes 31230/1000. Degrees and
    // minutes keep their fractions, and the altitude below stays 105/10.
    EXPECT_EQ(p.latitude, (Dms{R(33, 1), R(51, 1), R(31230, 1000)}));
    EXPECT_EQ(p.longitudeRef, 'E');
    EXPECT_EQ(p.longitude, (Dms{R(151, 1), R(12, 1), R(43440, 1000)}));
    EXPECT_EQ(p.altitude, R(105, 10));
    EXPECT_EQ(p.altitudeRef, 1u);
    // The text 2020:06:01 is stored as three numbers, so the leading zeros are gone.
    EXPECT_EQ(p.date, (std::array<std::uint32_t, 3>{2020, 6, 1}));
    EXPECT_EQ(p.time, (Dms{R(12, 1), R(30, 1), R(45, 1)}));
    EXPECT_EQ(p.mapDatum, "WGS-84");
    EXPECT_EQ(p.version, (std::array<std::uint32_t, 4>{2, 2, 0, 0}));
    // The status text V is stored as the number 2.
    EXPECT_EQ(p.status, 2u);
    EXPECT_TRUE(rec::IsValidGpsDate(p.date));
    EXPECT_TRUE(rec::IsValidGpsTime(p.time));

    // Orientation 6 in the metadata comes back from the record as an angle of 90.
    const PolicyOutcome orientation =
        policy.encode(cip::code(rec::Orientation::kOperation), metadata.get());
    ASSERT_EQ(orientation.rc, cip::kOk);
    EXPECT_EQ(rec::Orientation::Read(
                  rec::RecordReader(orientation.record.data(), orientation.record.size()))
                  .angle,
              90u);
}

// The camera value queries the policy packs, read back through their decoders: every field at
// the offset the packer writes it, signed rationals keeping their sign.
TEST_F(RecordDecoders, CameraQueriesReadWhatThePolicyPacks) {
    // Every value differs from the others, so two fields swapped between packer and decoder would
    // show. Tags 0x8831 and 0x8833, the standard output sensitivity and the ISO speed, are left
    // out on purpose to see how missing values read.
    const auto metadata = MakeMetadata(
        kJpeg, {{u"/$(EXIF)/{ushort=0x9201}", Value::SRational(-5, 3)},
                {u"/$(EXIF)/{ushort=0x829A}", Value::URational(1, 250)},
                {u"/$(EXIF)/{ushort=0x829D}", Value::URational(28, 10)},
                {u"/$(EXIF)/{ushort=0x9202}", Value::URational(297, 100)},
                {u"/$(EXIF)/{ushort=0x9204}", Value::SRational(-2, 3)},
                {u"/$(EXIF)/{ushort=0x8827}", Value::UInt16(400)},
                {u"/$(EXIF)/{ushort=0x8830}", Value::UInt16(2)},
                {u"/$(EXIF)/{ushort=0x8832}", Value::UInt32(320)},
                {u"/$(EXIF)/{ushort=0xA432}", Rationals({R(24, 1), R(70, 1), R(28, 10), R(4, 1)})},
                {u"/$(EXIF)/{ushort=0x920A}", Value::URational(50, 1)}});
    PolicyCaller policy;
    // Uses EXPECT because a fatal googletest assertion may only stand in a function that returns
    // void, and this one returns the outcome.
    auto encode = [&](cip::Op op) {
        PolicyOutcome out = policy.encode(cip::code(op), metadata.get());
        EXPECT_EQ(out.rc, cip::kOk) << cip::code(op);
        return out;
    };
    // The reader is built from a pointer into the outcome's bytes, so each outcome is held in a
    // named local for as long as it is read.
    auto reader = [](const PolicyOutcome& o) {
        return rec::RecordReader(o.record.data(), o.record.size());
    };
    // Compares fractions as written, without reducing them, so 28/10 does not pass for 14/5. Being
    // generic, it takes signed and unsigned pairs alike.
    auto pair = [](const auto& p) {
        return std::to_string(p.numerator) + "/" + std::to_string(p.denominator);
    };

    const PolicyOutcome shutter = encode(rec::ShutterSpeedQuery::kOperation);
    const auto s = rec::ShutterSpeedQuery::Read(reader(shutter));
    // The size the policy gives the record must equal the size the decoder declares, or the two
    // disagree about the layout.
    EXPECT_EQ(shutter.record.size(), rec::ShutterSpeedQuery::kSize);
    EXPECT_EQ(s.format, kJpeg);
    // If the numerator were read as unsigned, -5 would print as 4294967291.
    EXPECT_EQ(pair(s.shutterSpeedValue), "-5/3");
    EXPECT_EQ(pair(s.exposureTime), "1/250");

    const PolicyOutcome aperture = encode(rec::ApertureQuery::kOperation);
    const auto a = rec::ApertureQuery::Read(reader(aperture));
    EXPECT_EQ(aperture.record.size(), rec::ApertureQuery::kSize);
    EXPECT_EQ(pair(a.fNumber), "28/10");
    EXPECT_EQ(pair(a.apertureValue), "297/100");

    const PolicyOutcome bias = encode(rec::ExposureBiasQuery::kOperation);
    const auto b = rec::ExposureBiasQuery::Read(reader(bias));
    EXPECT_EQ(bias.record.size(), rec::ExposureBiasQuery::kSize);
    EXPECT_EQ(b.format, kJpeg);
    EXPECT_EQ(pair(b.bias), "-2/3");

    const PolicyOutcome iso = encode(rec::IsoSpeedQuery::kOperation);
    const auto i = rec::IsoSpeedQuery::Read(reader(iso));
    EXPECT_EQ(iso.record.size(), rec::IsoSpeedQuery::kSize);
    EXPECT_TRUE(i.found);
    EXPECT_EQ(i.iso, 400u);
    EXPECT_EQ(i.sensitivityType, 2u);
    EXPECT_EQ(i.standardOutputSensitivity, 0xFFFFFFFFu);  // not stated
    EXPECT_EQ(i.recommendedExposureIndex, 320u);
    EXPECT_EQ(i.isoSpeed, 0xFFFFFFFFu);

    const PolicyOutcome focal = encode(rec::FocalLengthQuery::kOperation);
    const auto f = rec::FocalLengthQuery::Read(reader(focal));
    EXPECT_EQ(focal.record.size(), rec::FocalLengthQuery::kSize);
    // The lens tag holds four fractions; the first two are the shortest and longest focal length,
    // and the record is checked for those.
    EXPECT_EQ(pair(f.lensShortest), "24/1");
    EXPECT_EQ(pair(f.lensLongest), "70/1");
    EXPECT_TRUE(f.found);
    EXPECT_EQ(pair(f.focalLength), "50/1");
}

struct GpsCase {
    const char* name;
    std::size_t blockSize;
};

class GpsRoundTrip : public LeakCheckedTestWithParam<GpsCase> {};

TEST_P(GpsRoundTrip, EncodeThenDecodeKeepsEveryField) {
    const std::size_t blockSize = GetParam().blockSize;
    // Decides what to expect of the version and status, the only two fields whose result depends
    // on the block size.
    const bool extended = blockSize == rec::kGpsBlockExtendedSize;
    rec::GpsPosition p;
    // The seconds are already in thousandths, the form the policy itself writes.
    p.latitude = {R(35, 1), R(39, 1), R(30960, 1000)};
    p.latitudeRef = 'N';
    p.longitude = {R(139, 1), R(44, 1), R(43440, 1000)};
    p.longitudeRef = 'E';
    p.altitude = R(40, 1);
    p.direction = R(90, 1);
    p.directionRef = 'T';
    // A leap day, so the date sits at the edge of what a calendar allows.
    p.date = {2024, 2, 29};
    p.time = {R(23, 1), R(59, 1), R(59, 1)};
    p.mapDatum = std::string(80, 'D');  // longer than the field holds
    p.version = {2, 3, 0, 0};
    p.status = 1;

    const std::vector<std::uint8_t> bytes = rec::EncodeGpsPosition(p, blockSize);
    ASSERT_EQ(bytes.size(), blockSize);
    const rec::GpsPosition back = rec::DecodeGpsPosition(bytes.data(), bytes.size(), blockSize);
    EXPECT_EQ(back.latitude, p.latitude);
    EXPECT_EQ(back.latitudeRef, p.latitudeRef);
    EXPECT_EQ(back.longitude, p.longitude);
    EXPECT_EQ(back.longitudeRef, p.longitudeRef);
    EXPECT_EQ(back.altitude, p.altitude);
    EXPECT_EQ(back.direction, p.direction);
    EXPECT_EQ(back.directionRef, p.directionRef);
    EXPECT_EQ(back.date, p.date);
    EXPECT_EQ(back.time, p.time);
    // Of the 80 letters 63 remain, because the field has room for 64 characters and the last must
    // be the 0.
    EXPECT_EQ(back.mapDatum, std::string(63, 'D'));  // cut, its terminating 0 kept
    // The plain block has no place for version and status, so they decode as zeros although they
    // were set before encoding.
    const std::array<std::uint32_t, 4> noVersion{};
    EXPECT_EQ(back.version, extended ? p.version : noVersion);
    EXPECT_EQ(back.status, extended ? p.status : 0u);

    // A record cut inside the latitude reads as zero-padded, nothing past its end.
    const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 20);
    const rec::GpsPosition cut = rec::DecodeGpsPosition(head.data(), head.size(), blockSize);
    // The first 20 bytes still cover the degrees in full, while the seconds lie beyond the cut and
    // read as zero.
    EXPECT_EQ(cut.latitude[0], R(35, 1));
    EXPECT_EQ(cut.latitude[2], 0u);
    EXPECT_EQ(cut.longitudeRef, 0u);
    EXPECT_TRUE(cut.mapDatum.empty());
    // A fraction read as zero has a zero denominator, so it yields no value instead of a division
    // by zero.
    EXPECT_FALSE(rec::RationalValue(cut.latitude[2]).has_value());
    EXPECT_DOUBLE_EQ(rec::RationalValue(cut.latitude[0]).value(), 35.0);
}

// Runs the round trip once for each block size, as the two share every field except version and
// status.
INSTANTIATE_TEST_SUITE_P(Blocks, GpsRoundTrip,
                         ::testing::Values(GpsCase{"Block", rec::kGpsBlockSize},
                                           GpsCase{"Extended", rec::kGpsBlockExtendedSize}),
                         CaseName());

// A record of the given size; PutText stores UTF-16 text with its 0, PutRef a reference.
struct Bytes {
    // Starts out filled with zeros, and PutText relies on that: it writes only the characters, so
    // text is terminated only if zero bytes follow it inside the record.
    std::vector<std::uint8_t> b;
    explicit Bytes(std::size_t size) : b(size, 0) {}
    // Copied bytewise because record offsets need not be aligned. The offset is not checked, so
    // the value has to fit inside the buffer.
    void PutU32(std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
    void PutF32(std::size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
    void PutRef(std::size_t at, std::uint64_t address) { std::memcpy(b.data() + at, &address, 8); }
    // References hold absolute memory addresses, so they stay valid only while the buffer is
    // neither resized nor replaced; a copied record would still point into the original.
    std::uint64_t Address(std::size_t offset) const {
        return reinterpret_cast<std::uintptr_t>(b.data()) + offset;
    }
    void PutText(std::size_t at, std::u16string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            std::memcpy(b.data() + at + 2 * i, &text[i], 2);
    }
    rec::RecordReader Reader() const { return rec::RecordReader(b.data(), b.size()); }
};

TEST_F(RecordDecoders, ListReferencesResolveInsideTheRecordOnly) {
    // Five references after the count (fixed part 52 bytes), then "sea" and "sky" and an
    // unterminated "fog" at the very end.
    Bytes r(52 + 8 + 8 + 6);
    // The count sits at 8 and the references start at 12 with 8 bytes each, so five of them end at
    // 12 + 40 = 52, where the text begins.
    r.PutU32(8, 5);
    r.PutText(52, u"sea");
    r.PutText(60, u"sky");
    // Fills bytes 68 to 73 of a 74-byte record, leaving no room for a terminator.
    r.PutText(68, u"fog");
    r.PutRef(12, r.Address(52));
    r.PutRef(20, r.Address(12));  // inside the fixed part
    r.PutRef(28, r.Address(60));
    r.PutRef(36, r.Address(68));          // no terminating 0 before the end
    r.PutRef(44, r.Address(r.b.size()));  // just past the end
    const rec::Subjects s = rec::Subjects::Read(r.Reader());
    // Unusable references are skipped one by one and do not make the record malformed. The count
    // stays at the stored 5 although only two keywords are returned.
    EXPECT_FALSE(s.malformed);
    EXPECT_EQ(s.count, 5u);
    EXPECT_EQ(s.keywords, (std::vector<std::u16string>{u"sea", u"sky"}));

    // A count whose references run past the record reads none.
    r.PutU32(8, 0x20000000);
    const rec::Subjects tooMany = rec::Subjects::Read(r.Reader());
    EXPECT_TRUE(tooMany.malformed);
    EXPECT_TRUE(tooMany.keywords.empty());
}

TEST_F(RecordDecoders, RegionsCarryAreaTypeAndName) {
    // The fixed part takes 20 bytes and one region 33, so the name starts at 53. The 10 bytes left
    // hold three UTF-16 characters and their 0.
    Bytes r(20 + 33 + 10);
    r.PutU32(8, 4000);
    r.PutU32(12, 3000);
    // The number of regions that follow the fixed part.
    r.PutU32(16, 1);
    // These fractions are exact in binary, so the comparisons below can use plain equality.
    r.PutF32(24, 0.25f);
    r.PutF32(28, 0.5f);
    r.PutF32(32, 0.125f);
    r.PutF32(36, 0.75f);
    r.PutU32(40, 1);
    // An odd offset, so the decoder cannot count on the characters being aligned.
    r.PutText(53, u"Rex");
    r.PutRef(44, r.Address(53));
    const rec::ImageRegions g = rec::ImageRegions::Read(r.Reader());
    EXPECT_EQ(g.appliedToWidth, 4000u);
    EXPECT_EQ(g.appliedToHeight, 3000u);
    ASSERT_EQ(g.regions.size(), 1u);
    EXPECT_EQ(g.regions[0].x, 0.25f);
    EXPECT_EQ(g.regions[0].y, 0.5f);
    EXPECT_EQ(g.regions[0].w, 0.125f);
    EXPECT_EQ(g.regions[0].h, 0.75f);
    EXPECT_EQ(g.regions[0].type, 1u);
    EXPECT_EQ(g.regions[0].name, std::u16string(u"Rex"));
}

TEST_F(RecordDecoders, SerialNumberIsAnsiTextOfAtMost34Bytes) {
    // The field filled, no terminator: all 34 bytes, 0x80 as the euro sign.
    Bytes full(42);
    // The text field starts at 8: 33 letters fill bytes 8 to 40, and byte 41, the last of the
    // record, takes the euro sign. In Windows code page 1252 that is 0x80, whereas Latin-1 has a
    // control character there.
    std::memset(full.b.data() + 8, 'A', 33);
    full.b[41] = 0x80;
    EXPECT_EQ(rec::BodySerialNumber::Read(full.Reader()).serial,
              std::u16string(33, u'A') + u"\u20AC");
    // A short record gives what it holds.
    Bytes shortRecord(11);
    // Only three bytes of the field exist, so the decoder has to stop at the end of the record
    // instead of reading the full 34.
    std::memcpy(shortRecord.b.data() + 8, "XYZ", 3);
    EXPECT_EQ(rec::BodySerialNumber::Read(shortRecord.Reader()).serial, u"XYZ");
}

TEST_F(RecordDecoders, TableViewMatchesTheBuiltInTable) {
    const meridel::tables::DispatchEntries table = meridel::tables::BuiltInDispatchTable();
    ASSERT_GT(table.size(), 0u);
    // The vector keeps the order of first appearance, which TableOperations has to reproduce; the
    // set beside it only detects repeats.
    std::vector<std::uint32_t> firstSeen;
    std::set<std::uint32_t> seen;
    std::set<std::string> unnamed;
    for (const meridel::tables::DispatchEntry& e : table) {
        // The second part of the insert result is true only when the operation was not in the set
        // yet.
        if (seen.insert(e.operation).second) firstSeen.push_back(e.operation);
        // A list carries no length, so the walk depends on its end record. Rules without a
        // callback are passed over, because a null callback is also reported as unnamed, as the
        // last check shows.
        for (const auto* r = e.list; r->opcode != meridel::tables::kOpEndList; ++r)
            if (r->callback != nullptr &&
                std::string(meridel::tables::CallbackName(r->callback)) == "unnamed")
                unnamed.insert(std::to_string(r->opcode));
    }
    EXPECT_EQ(meridel::tables::TableOperations(), firstSeen);
    EXPECT_TRUE(unnamed.empty()) << "a callback of the built-in lists has no name";
    EXPECT_STREQ(meridel::tables::CallbackName(nullptr), "unnamed");
}

}  // namespace
}  // namespace meridel_test
