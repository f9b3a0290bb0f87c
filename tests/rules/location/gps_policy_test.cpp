// The GPS, location-box, date and summary operations through the policy object, as a caller
// reaches them, for JPEG, QuickTime and MP4 files; and one position carried through all three.
#include <gtest/gtest.h>

#include "meridel/operations.h"

#include <cmath>

#include "rules/common/record_bytes.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/src/gps_fixtures.h"
#include "support/src/values.h"

namespace {

using ipRulesNs::RecordReader;
using namespace meridel_test;
using meridel_test::PrintTo;

constexpr std::uint32_t kJpeg = 0x203;
constexpr std::uint32_t kQuickTime = 0x614;
constexpr std::uint32_t kMp4 = 0x816;

constexpr std::uint32_t kGpsBlock = 0x80000034;
constexpr std::uint32_t kGpsRemoval = 0x80000035;
constexpr std::uint32_t kGpsBlockExtended = 0x80000059;
constexpr std::uint32_t kLociNotesOperation = cip::code(cip::Op::LocationNotes);
constexpr std::uint32_t kDateQuery = 0x40000004;
// One of six codes that give the same summary; the others run from 0x40000157 to 0x4000015B and
// are written out where they are used.
constexpr std::uint32_t kGpsSummary = 0x40000039;

std::vector<Property> ExifGps() {
    // Altitude reference 1 puts 1250/100 below sea level, so this position stands at -12.50. With
    // the longitude west, two negative values have to survive the signed text and box forms.
    return {{kGpsLatRef, Value::String(u"N")},
            {kGpsLat, Rationals({R(35, 1), R(39, 1), R(3123, 100)})},
            {kGpsLonRef, Value::String(u"W")},
            {kGpsLon, Rationals({R(139, 1), R(44, 1), R(4344, 100)})},
            {kGpsAltRef, Value::UInt8(1)},
            {kGpsAlt, Value::URational(1250, 100)},
            {kGpsDate, Value::String(u"2020:06:01")},
            {kGpsTime, Rationals({R(12, 1), R(30, 1), R(45, 1)})},
            {kGpsStatus, Value::String(u"A")},
            {kGpsDatum, Value::String(u"WGS-84")}};
}

// A finished record: flag 1 and the length of what follows the first eight bytes.
void ExpectFinished(const std::vector<std::uint8_t>& bytes, std::size_t size) {
    // ASSERT returns from this helper only, not from the calling test. The size is checked first
    // so that the reads at offsets 0 and 4 stay inside the buffer. A 179-byte record must carry
    // the length 171.
    ASSERT_EQ(bytes.size(), size);
    const RecordReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.u32(0), 1u);
    EXPECT_EQ(r.u32(4), size - 8);
}

// subKey goes to MakeMetadata with the format and is zero in all rows but one. size is the whole
// record, its first eight bytes included.
struct EncodeCase {
    const char* name;
    std::uint32_t operation;
    std::uint32_t format;
    std::uint32_t subKey;
    std::vector<Property> properties;
    std::size_t size;
};

class GpsPolicyEncodeTest : public meridel_test::LeakCheckedTestWithParam<EncodeCase> {};

TEST_P(GpsPolicyEncodeTest, EncodesAFinishedRecord) {
    const EncodeCase& c = GetParam();
    const auto metadata = MakeMetadata(c.format, c.properties, c.subKey);
    const PolicyCaller policy;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(policy.encode(c.operation, metadata.get(), &bytes), cip::kOk);
    ExpectFinished(bytes, c.size);
}

const std::vector<Property> kQtKeys = {
    {kQtLocation, Value::String(u"+35.6586-139.7454-12.50/")},
    {kQtDate, Value::String(u"2020-06-01T12:30:45Z")},
};
// The box holds signed 16.16 degrees: 0x00238000 is 35.5, and 0xFF74C000 is -0x008B4000, or
// -139.25. It has no altitude, and both block sizes must still encode.
const std::vector<Property> kLociBox = {
    {kLociLat, Value::UInt32(0x00238000)},
    {kLociLon, Value::UInt32(0xFF74C000)},
    {kLociLanguage, Value::UInt16(0x15C7)},
    {kLociNotes, Value::String(u"Harbour")},
};

// The text records here fit 14 bytes plus two per character: "Harbour" gives 14 + 7 * 2 = 28, the
// 19-character date 52 and "x" 16. The row with sub key 0x80000404 is the one QuickTime block that
// has EXIF properties and no location key to read.
INSTANTIATE_TEST_SUITE_P(
    Operations, GpsPolicyEncodeTest,
    ::testing::Values(
        EncodeCase{"BlockJpeg", kGpsBlock, kJpeg, 0, ExifGps(), 179},
        EncodeCase{"BlockQuickTimeExifSubKey", kGpsBlock, kQuickTime, 0x80000404, ExifGps(), 179},
        EncodeCase{"BlockQuickTime", kGpsBlock, kQuickTime, 0, kQtKeys, 179},
        EncodeCase{"BlockMp4", kGpsBlock, kMp4, 0, kLociBox, 179},
        EncodeCase{"ExtendedJpeg", kGpsBlockExtended, kJpeg, 0, ExifGps(), 199},
        EncodeCase{"ExtendedQuickTime", kGpsBlockExtended, kQuickTime, 0, kQtKeys, 199},
        EncodeCase{"ExtendedMp4", kGpsBlockExtended, kMp4, 0, kLociBox, 199},
        EncodeCase{"NotesMp4", kLociNotesOperation, kMp4, 0, kLociBox, 28},
        EncodeCase{"DateJpeg",
                   kDateQuery,
                   kJpeg,
                   0,
                   {{u"/$(EXIF)/{ushort=0x9003}", Value::String(u"2021:03:04 05:06:07")}},
                   52},
        EncodeCase{"DateQuickTime",
                   kDateQuery,
                   kQuickTime,
                   0,
                   {{u"/$(EXIF)/{ushort=0x9003}", Value::String(u"x")}},
                   16},
        EncodeCase{"DateMp4",
                   kDateQuery,
                   kMp4,
                   0,
                   {{u"/ImageProp/{ushort=0x180e}", Value::Array(CipVT_UInt32, {5, 0, 0})}},
                   16},
        EncodeCase{"SummaryJpeg", kGpsSummary, kJpeg, 0, ExifGps(), 131 + 12},
        EncodeCase{"SummaryQuickTime", kGpsSummary, kQuickTime, 0, ExifGps(), 131 + 12},
        EncodeCase{"SummaryMp4", 0x4000015B, kMp4, 0, ExifGps(), 131 + 12}),
    meridel_test::CaseName());

class GpsPolicyTest : public meridel_test::LeakCheckedTest {};

TEST_F(GpsPolicyTest, TheSixSummaryOperationsGiveOneRecord) {
    const auto metadata = MakeMetadata(kJpeg, ExifGps());
    const PolicyCaller policy;
    std::vector<std::uint8_t> first;
    ASSERT_EQ(policy.encode(kGpsSummary, metadata.get(), &first), cip::kOk);
    // The records are compared byte for byte, so nothing that depends on the operation code may
    // enter them.
    for (std::uint32_t op = 0x40000157; op <= 0x4000015B; ++op) {
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(policy.encode(op, metadata.get(), &bytes), cip::kOk) << std::hex << op;
        EXPECT_EQ(bytes, first) << std::hex << op;
    }
}

TEST_F(GpsPolicyTest, AFailingCallbackLeavesTheRecordInvalid) {
    const PolicyCaller policy;
    std::vector<std::uint8_t> bytes;
    // A date alone is no position, so the callback fails, yet the buffer comes back at its full
    // 179 bytes with the flag at 0. A caller has to look at the result or the flag, as the size
    // does not tell.
    const auto noLocation = MakeMetadata(kQuickTime, {{kQtDate, Value::String(u"x")}});
    EXPECT_EQ(policy.encode(kGpsBlock, noLocation.get(), &bytes), ipHostNs::kHostAbsent);
    ASSERT_EQ(bytes.size(), 179u);
    EXPECT_EQ(RecordReader(bytes.data(), bytes.size()).u32(0), 0u);

    const auto noDate = MakeMetadata(kJpeg);
    // The same vector is used again and goes from 179 to 14 bytes, the length of a text record
    // without its text.
    EXPECT_EQ(policy.encode(kDateQuery, noDate.get(), &bytes), cip::kValueAbsent);
    ASSERT_EQ(bytes.size(), 14u);
    EXPECT_EQ(RecordReader(bytes.data(), bytes.size()).u32(0), 0u);

    // The EXIF position is complete, but the summary does not serve format 0x110 and answers
    // kValueAbsent.
    const auto raw = MakeMetadata(0x110, ExifGps());
    EXPECT_EQ(policy.encode(kGpsSummary, raw.get(), &bytes), cip::kValueAbsent);
}

TEST_F(GpsPolicyTest, RemovalPerFormat) {
    const PolicyCaller policy;
    // The removals differ in reach: the plain block's leaves the status, the extended one then
    // takes it, and the full removal further down clears the same set in one call.
    const auto jpeg = MakeMetadata(kJpeg, ExifGps());
    EXPECT_EQ(policy.remove(kGpsBlock, jpeg.get()), cip::kOk);
    // The list names every property but the status.
    const auto left = jpeg->Properties();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(jpeg->Contains(kGpsStatus));
    // Its last source is gone already: the tolerated absence is what the walk returns.
    EXPECT_EQ(policy.remove(kGpsBlockExtended, jpeg.get()), ipHostNs::kHostAbsent);
    EXPECT_TRUE(jpeg->Properties().empty());

    const auto jpegDirectory = MakeMetadata(kJpeg, ExifGps());
    EXPECT_EQ(policy.remove(kGpsRemoval, jpegDirectory.get()), cip::kOk);
    EXPECT_TRUE(jpegDirectory->Properties().empty());

    // The status is an EXIF property put next to the keys, so the empty result shows that the full
    // removal clears both kinds. The second call finds nothing left and reports kRuleAbsent.
    const auto quickTime = MakeMetadata(kQuickTime, kQtKeys);
    quickTime->Put(kGpsStatus, Value::String(u"A"));
    EXPECT_EQ(policy.remove(kGpsRemoval, quickTime.get()), cip::kOk);
    EXPECT_TRUE(quickTime->Properties().empty());
    EXPECT_EQ(policy.remove(kGpsRemoval, quickTime.get()), cip::kRuleAbsent);

    // On MP4 the plain block's removal is enough to clear the whole box, language and notes
    // included, and the EXIF date with it.
    const auto mp4 = MakeMetadata(kMp4, kLociBox);
    mp4->Put(kGpsDate, Value::String(u"2020:06:01"));
    EXPECT_EQ(policy.remove(kGpsBlock, mp4.get()), cip::kOk);
    EXPECT_TRUE(mp4->Properties().empty());
}

TEST_F(GpsPolicyTest, NotesTravelThroughTheRecord) {
    const PolicyCaller policy;
    const auto source = MakeMetadata(kMp4, kLociBox);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(policy.encode(kLociNotesOperation, source.get(), &bytes), cip::kOk);
    // Notes are written only into a box that is there, and the zero latitude gives the target one.
    // The last check decodes the same bytes into an empty movie and gets kRuleNotApplicable.
    const auto target = MakeMetadata(kMp4, {{kLociLat, Value::UInt32(0)}});
    ASSERT_EQ(policy.decode(kLociNotesOperation, target.get(), bytes), cip::kOk);
    EXPECT_EQ(target->Find(kLociNotes), Value::String(u"Harbour"));
    EXPECT_EQ(target->Find(kLociLanguage), Value::UInt16(0x15C7));
    EXPECT_EQ(policy.decode(kLociNotesOperation, MakeMetadata(kMp4).get(), bytes),
              cip::kRuleNotApplicable);
}

// Seconds of arc between two positions' latitudes and longitudes, the larger of the two.
double ArcSecondsApart(const MetadataRef& a, const MetadataRef& b) {
    // Turns degrees, minutes and seconds into signed seconds of arc. ExifGps() gives 35 * 3600 +
    // 39 * 60 + 31.23 = 128371.23 for the latitude and, being west, -503083.44 for the longitude.
    const auto angle = [](const MetadataRef& m, const std::u16string& path,
                          const std::u16string& refPath) {
        const auto value = m->Find(path);
        const auto ref = m->Find(refPath);
        // The indexing below needs three numbers and at least one string. When one of the two
        // positions lacks them, 1e9 pushes the difference far over the tolerance, so the
        // comparison fails.
        if (!value || value->count() != 3 || !ref || ref->strings().empty()) return 1e9;
        double seconds = 0;
        const double scale[] = {3600, 60, 1};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint64_t w = value->numbers()[i];
            // The double from scale comes first, so the division is done in floating point and
            // keeps the fraction: 3123/100 counts as 31.23 and not 31.
            seconds +=
                scale[i] * ipRulesNs::RationalNumerator(w) / ipRulesNs::RationalDenominator(w);
        }
        const char16_t letter = ref->strings()[0][0];
        // Without the sign, a position that came back in the wrong hemisphere would count as no
        // distance at all.
        return letter == u'S' || letter == u'W' ? -seconds : seconds;
    };
    return std::max(std::abs(angle(a, kGpsLat, kGpsLatRef) - angle(b, kGpsLat, kGpsLatRef)),
                    std::abs(angle(a, kGpsLon, kGpsLonRef) - angle(b, kGpsLon, kGpsLonRef)));
}

TEST_F(GpsPolicyTest, APositionTravelsExifQuickTimeLociAndBack) {
    const PolicyCaller policy;
    const auto jpeg = MakeMetadata(kJpeg, ExifGps());
    std::vector<std::uint8_t> block;
    ASSERT_EQ(policy.encode(kGpsBlock, jpeg.get(), &block), cip::kOk);

    // Each leg starts from an empty file, and the next encode overwrites block, so every stage
    // sees only what the form before it could hold.
    const auto movie = MakeMetadata(kQuickTime);
    ASSERT_EQ(policy.decode(kGpsBlock, movie.get(), block), cip::kOk);
    // Seconds are printed with three decimals and the altitude with two. The references W and 1
    // turn into minus signs, and the datum follows CRS.
    EXPECT_EQ(movie->Find(kQtLocation), Value::String(u"+353931.230-1394443.440-12.50CRSWGS-84/"));
    ASSERT_EQ(policy.encode(kGpsBlock, movie.get(), &block), cip::kOk);

    const auto mp4 = MakeMetadata(kMp4);
    ASSERT_EQ(policy.decode(kGpsBlock, mp4.get(), block), cip::kOk);
    ASSERT_EQ(policy.encode(kGpsBlock, mp4.get(), &block), cip::kOk);

    const auto back = MakeMetadata(kJpeg);
    ASSERT_EQ(policy.decode(kGpsBlock, back.get(), block), cip::kOk);
    // The box holds 1/65536 degree, about 0.055 seconds of arc.
    EXPECT_LE(ArcSecondsApart(jpeg, back), 3600.0 / 65536.0);
    // Only the angles get a tolerance, as the box rounds them to its own unit. References,
    // altitude, date and time must come back exactly.
    EXPECT_EQ(back->Find(kGpsLatRef), Value::String(u"N"));
    EXPECT_EQ(back->Find(kGpsLonRef), Value::String(u"W"));
    EXPECT_EQ(back->Find(kGpsAltRef), Value::UInt8(1));
    EXPECT_EQ(back->Find(kGpsAlt), Value::URational(1250, 100));
    EXPECT_EQ(back->Find(kGpsDate), Value::String(u"2020:06:01"));
    EXPECT_EQ(back->Find(kGpsTime), Rationals({R(12, 1), R(30, 1), R(45, 1)}));
}

TEST_F(GpsPolicyTest, TheExtendedBlockTravelsTooAndKeepsBelowSeaLevel) {
    const PolicyCaller policy;
    const auto jpeg = MakeMetadata(kJpeg, ExifGps());
    std::vector<std::uint8_t> block;
    ASSERT_EQ(policy.encode(kGpsBlockExtended, jpeg.get(), &block), cip::kOk);

    // A movie whose keys lack the altitude takes it, with its reference, from EXIF.
    const auto movie =
        MakeMetadata(kQuickTime, {{kQtLocation, Value::String(u"+35.6586-139.7454/")},
                                  {kGpsAltRef, Value::UInt8(1)},
                                  {kGpsAlt, Value::URational(3, 1)}});
    ASSERT_EQ(policy.encode(kGpsBlockExtended, movie.get(), &block), cip::kOk);
    const auto mp4 = MakeMetadata(kMp4);
    ASSERT_EQ(policy.decode(kGpsBlockExtended, mp4.get(), block), cip::kOk);
    // -3 in 16.16 is -0x00030000, which reads as 0xFFFD0000 in an unsigned 32-bit value.
    EXPECT_EQ(mp4->Find(kLociAlt), Value::UInt32(0xFFFD0000));
    ASSERT_EQ(policy.encode(kGpsBlockExtended, mp4.get(), &block), cip::kOk);
    const auto back = MakeMetadata(kJpeg);
    ASSERT_EQ(policy.decode(kGpsBlockExtended, back.get(), block), cip::kOk);
    EXPECT_EQ(back->Find(kGpsAltRef), Value::UInt8(1));
    // EXIF's 3/1 comes back as 300/100: the same altitude, now counted in hundredths.
    EXPECT_EQ(back->Find(kGpsAlt), Value::URational(300, 100));
    EXPECT_EQ(back->Find(kGpsLonRef), Value::String(u"W"));
}

}  // namespace
