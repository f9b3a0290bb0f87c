// The GPS blocks <-> the EXIF GPS directory, callbacks called directly.
#include <gtest/gtest.h>

#include "support/builders.h"
#include "support/leak_check.h"
#include "support/src/gps_fixtures.h"
#include "support/src/values.h"
#include "tables/rule_record.h"

namespace {

using ipRulesNs::GpsRecordExtended;
using namespace meridel_test;

constexpr std::uint32_t kJpeg = 0x203;

// The position alone, which is enough for RuleGpsRecord to encode. The seconds are in hundredths,
// 3123/100, so the tests can see them rewritten in thousandths.
std::vector<Property> Position() {
    return {{kGpsLatRef, Value::String(u"N")},
            {kGpsLat, Rationals({R(35, 1), R(39, 1), R(3123, 100)})},
            {kGpsLonRef, Value::String(u"E")},
            {kGpsLon, Rationals({R(139, 1), R(44, 1), R(4344, 100)})}};
}

std::vector<Property> FullDirectory() {
    std::vector<Property> p = Position();
    p.push_back({kGpsAltRef, Value::UInt8(1)});
    p.push_back({kGpsAlt, Value::URational(105, 10)});
    p.push_back({kGpsDate, Value::String(u"2020:06:01")});
    p.push_back({kGpsTime, Rationals({R(12, 1), R(30, 1), R(45, 1)})});
    p.push_back({kGpsDirRef, Value::String(u"T")});
    p.push_back({kGpsDir, Value::URational(370, 1)});
    p.push_back({kGpsDatum, Value::String(u"WGS-84")});
    p.push_back({kGpsVersion, Value::Array(CipVT_UInt8, {2, 2, 0, 0})});
    p.push_back({kGpsStatus, Value::String(u"V")});
    return p;
}

// Mode 1 encodes the file's properties into the record, mode 2 decodes the record into the file.
// Both rules refuse a null value in mode 1, so a fresh variant goes with each call.
CipResult RunRule(ipPolicyNs::RuleCallback rule, const meridel_test::MetadataRef& metadata,
                  std::int32_t mode, const meridel_test::RecordRef& record) {
    const auto value = MakeVariant();
    return rule(metadata.get(), mode, record.get(), value.get());
}

class GpsRecordTest : public meridel_test::LeakCheckedTest {};

TEST_F(GpsRecordTest, EncodesTheWholeDirectory) {
    const auto metadata = MakeMetadata(kJpeg, FullDirectory());
    const auto record = MakeRecord();
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecord, metadata, 1, record), cip::kOk);
    ASSERT_EQ(record->Bytes().size(), 179u);
    const auto b = GpsBlockOf(record);
    EXPECT_EQ(b.latitudeRef, 'N');
    // The seconds come out in thousandths: 3123/100 becomes 31230/1000, with numerator and
    // denominator both ten times larger. Degrees and minutes keep their denominator 1.
    EXPECT_EQ(b.latitude, (Dms{R(35, 1), R(39, 1), R(31230, 1000)}));
    EXPECT_EQ(b.longitudeRef, 'E');
    EXPECT_EQ(b.longitude, (Dms{R(139, 1), R(44, 1), R(43440, 1000)}));
    EXPECT_EQ(b.altitude, R(105, 10));
    EXPECT_EQ(b.altitudeRef, 1u);
    EXPECT_EQ(b.date, (std::array<std::uint32_t, 3>{2020, 6, 1}));
    EXPECT_EQ(b.time, (Dms{R(12, 1), R(30, 1), R(45, 1)}));
    // The direction is brought back into one turn: 370 - 360 = 10.
    EXPECT_EQ(b.direction, R(10, 1));
    EXPECT_EQ(b.directionRef, 'T');
    EXPECT_EQ(b.mapDatum, "WGS-84");
    EXPECT_EQ(b.status, 0u);  // the 179-byte block has no status
}

// A bad optional value costs only its own field: the encode still returns kOk and the rest of the
// block is written.
TEST_F(GpsRecordTest, OptionalFieldsThatAreInvalidStayZero) {
    struct Case {
        const char* name;
        std::vector<Property> extra;
        void (*check)(const GpsRecordExtended&);
    };
    // Two rows hold values that are accepted: 23:59:59.99 is the edge below the refused 24:00:00,
    // and a time stored as signed rationals is read like an unsigned one. The short date has nine
    // characters where YYYY:MM:DD has ten.
    const Case cases[] = {
        {"Hour24",
         {{kGpsTime, Rationals({R(24, 1), R(0, 1), R(0, 1)})}},
         [](const GpsRecordExtended& b) { EXPECT_EQ(b.time, Dms{}); }},
        {"AlmostMidnight",
         {{kGpsTime, Rationals({R(23, 1), R(59, 1), R(5999, 100)})}},
         [](const GpsRecordExtended& b) { EXPECT_EQ(b.time[2], R(5999, 100)); }},
        {"SignedTime",
         {{kGpsTime, Value::Array(CipVT_SRational, {R(1, 1), R(2, 1), R(3, 1)})}},
         [](const GpsRecordExtended& b) { EXPECT_EQ(b.time[2], R(3, 1)); }},
        {"AltitudeRef2",
         {{kGpsAltRef, Value::UInt8(2)}, {kGpsAlt, Value::URational(10, 1)}},
         [](const GpsRecordExtended& b) {
             EXPECT_EQ(b.altitude, 0u);
             EXPECT_EQ(b.altitudeRef, 2u);
         }},
        {"DirectionRefX",
         {{kGpsDirRef, Value::String(u"X")}, {kGpsDir, Value::URational(90, 1)}},
         [](const GpsRecordExtended& b) { EXPECT_EQ(b.direction, 0u); }},
        {"Month13",
         {{kGpsDate, Value::String(u"2019:13:01")}},
         [](const GpsRecordExtended& b) { EXPECT_EQ(b.date[0], 0u); }},
        {"DateOfNineCharacters",
         {{kGpsDate, Value::String(u"201-02-03")}},
         [](const GpsRecordExtended& b) { EXPECT_EQ(b.date[0], 0u); }},
        {"AltitudeOfAnotherType",
         {{kGpsAlt, Value::UInt32(5)}},
         [](const GpsRecordExtended& b) { EXPECT_EQ(b.altitude, 0u); }},
    };
    for (const Case& c : cases) {
        std::vector<Property> properties = Position();
        properties.insert(properties.end(), c.extra.begin(), c.extra.end());
        const auto metadata = MakeMetadata(kJpeg, properties);
        const auto record = MakeRecord();
        ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecord, metadata, 1, record), cip::kOk) << c.name;
        // The checks run in lambdas that do not know their case, so the trace adds its name to
        // their failures.
        SCOPED_TRACE(c.name);
        c.check(GpsBlockOf(record));
    }
}

// The position is required, so a fault in it fails the whole encode. The code tells the faults
// apart: a wrong element count or letter is kRuleMalformed, a denominator 0 as in 139/0 is
// kRuleZeroDmsDenominator, and a single rational in place of three is kNullPointer.
TEST_F(GpsRecordTest, EncodeFailuresWriteNothing) {
    struct Case {
        const char* name;
        std::u16string path;
        Value value;
        CipResult rc;
    };
    const Case cases[] = {
        {"LatitudeTwoElements", kGpsLat, Rationals({R(35, 1), R(39, 1)}), cip::kRuleMalformed},
        {"LatitudeRefLetter", kGpsLatRef, Value::String(u"X"), cip::kRuleMalformed},
        {"LongitudeRefEmpty", kGpsLonRef, Value::String(u""), cip::kRuleMalformed},
        {"ZeroDenominator", kGpsLon, Rationals({R(139, 0), R(44, 1), R(0, 1)}),
         cip::kRuleZeroDmsDenominator},
        {"LatitudeOfAnotherType", kGpsLat, Value::URational(35, 1), cip::kNullPointer},
    };
    for (const Case& c : cases) {
        const auto metadata = MakeMetadata(kJpeg, Position());
        // Replaces one value of an otherwise good position, so the result comes from that value
        // alone.
        metadata->Put(c.path, c.value);
        const auto record = MakeRecord();
        EXPECT_EQ(RunRule(ipRulesNs::RuleGpsRecord, metadata, 1, record), c.rc) << c.name;
        EXPECT_TRUE(record->Bytes().empty()) << c.name;
    }
    const auto metadata = MakeMetadata(kJpeg, Position());
    // A missing reference gives the host's absent code, whereas the empty one in the table above
    // is malformed.
    metadata->Erase(kGpsLonRef);
    const auto record = MakeRecord();
    EXPECT_EQ(RunRule(ipRulesNs::RuleGpsRecord, metadata, 1, record), ipHostNs::kHostAbsent);
}

TEST_F(GpsRecordTest, ArgumentsAndModes) {
    const auto metadata = MakeMetadata(kJpeg, Position());
    const auto record = MakeRecord();
    const auto value = MakeVariant();
    for (ipPolicyNs::RuleCallback rule :
         {ipRulesNs::RuleGpsRecord, ipRulesNs::RuleGpsRecordExtended}) {
        EXPECT_EQ(rule(metadata.get(), 1, record.get(), nullptr), cip::kRuleNullPointer);
        EXPECT_EQ(rule(nullptr, 2, record.get(), value.get()), cip::kRuleNullPointer);
        EXPECT_EQ(rule(metadata.get(), 3, record.get(), value.get()), cip::kRuleBadMode);
        // Mode 4 succeeds even without a record or a value, while mode 3 is refused with all
        // arguments present.
        EXPECT_EQ(rule(metadata.get(), 4, nullptr, nullptr), cip::kOk);
    }
    EXPECT_TRUE(record->Bytes().empty());
}

// Encodes a full directory, then decodes the record into an empty file. The result is no exact
// copy of the source: seconds and direction stay as the encode rewrote them, and status and
// version do not come from the source.
TEST_F(GpsRecordTest, DecodesTheBlockIntoTheDirectory) {
    const auto source = MakeMetadata(kJpeg, FullDirectory());
    const auto record = MakeRecord();
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecord, source, 1, record), cip::kOk);

    const auto target = MakeMetadata(kJpeg);
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecord, target, 2, record), cip::kOk);
    EXPECT_EQ(target->Find(kGpsLatRef), Value::String(u"N"));
    EXPECT_EQ(target->Find(kGpsLat), Rationals({R(35, 1), R(39, 1), R(31230, 1000)}));
    EXPECT_EQ(target->Find(kGpsLonRef), Value::String(u"E"));
    EXPECT_EQ(target->Find(kGpsLon), Rationals({R(139, 1), R(44, 1), R(43440, 1000)}));
    EXPECT_EQ(target->Find(kGpsStatus), Value::String(u"A"));
    EXPECT_EQ(target->Find(kGpsVersion), Value::Array(CipVT_UInt8, {2, 3, 0, 0}));
    EXPECT_EQ(target->Find(kGpsAltRef), Value::UInt8(1));
    EXPECT_EQ(target->Find(kGpsAlt), Value::URational(105, 10));
    EXPECT_EQ(target->Find(kGpsDate), Value::String(u"2020:06:01"));
    EXPECT_EQ(target->Find(kGpsTime), Rationals({R(12, 1), R(30, 1), R(45, 1)}));
    EXPECT_EQ(target->Find(kGpsDirRef), Value::String(u"T"));
    EXPECT_EQ(target->Find(kGpsDir), Value::URational(10, 1));
    EXPECT_EQ(target->Find(kGpsDatum), Value::String(u"WGS-84"));
}

// A block with a good position and nothing else. The decode tests rely on the fields left unset
// being 0, which reads as absent.
GpsRecordExtended Valid() {
    GpsRecordExtended b;
    b.latitudeRef = 'S';
    b.latitude = {R(33, 1), R(52, 1), R(7680, 1000)};
    b.longitudeRef = 'W';
    b.longitude = {R(151, 1), R(12, 1), R(33480, 1000)};
    return b;
}

TEST_F(GpsRecordTest, DecodeWritesOnlyValidOptionalFields) {
    GpsRecordExtended b = Valid();
    // Each optional value below has one fault: altitude reference 2, a denominator 0 in the time,
    // month 13, and a good direction letter without a direction. The position is good, so the
    // decode still returns kOk.
    b.altitudeRef = 2;
    b.altitude = R(10, 1);
    b.time = {R(12, 0), R(0, 1), R(0, 1)};
    b.date = {2019, 13, 1};
    b.directionRef = 'T';  // no denominator
    const auto target = MakeMetadata(kJpeg);
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecord, target, 2, GpsBlockRecord(b, 179)), cip::kOk);
    EXPECT_EQ(target->Find(kGpsLatRef), Value::String(u"S"));
    EXPECT_EQ(target->Find(kGpsLonRef), Value::String(u"W"));
    for (const auto& path :
         {kGpsAltRef, kGpsAlt, kGpsTime, kGpsDate, kGpsDirRef, kGpsDir, kGpsDatum})
        EXPECT_FALSE(target->Contains(path)) << meridel_test::Narrow(path);
}

TEST_F(GpsRecordTest, DecodeOfABlockWithoutReferencesFailsAndWritesNothing) {
    GpsRecordExtended b = Valid();
    // A reference of 0 is no letter. The target stays without a single property, longitude
    // included, though that half of the position is good.
    b.latitudeRef = 0;
    const auto target = MakeMetadata(kJpeg);
    EXPECT_EQ(RunRule(ipRulesNs::RuleGpsRecord, target, 2, GpsBlockRecord(b, 179)),
              cip::kRuleMalformed);
    EXPECT_TRUE(target->Properties().empty());
}

TEST_F(GpsRecordTest, ShortAndLongRecordsDecode) {
    auto bytes = ipRulesNs::PackGpsBlock(Valid(), 179);
    const auto target = MakeMetadata(kJpeg);
    // The first 58 bytes suffice for the position, so a record cut there still decodes.
    auto shortRecord = RecordHolding({bytes.begin(), bytes.begin() + 58});
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecord, target, 2, shortRecord), cip::kOk);
    EXPECT_EQ(target->Find(kGpsLonRef), Value::String(u"W"));
    EXPECT_FALSE(target->Contains(kGpsAlt));

    bytes.resize(300, 0x41);  // past the block: ignored
    const auto longTarget = MakeMetadata(kJpeg);
    auto longRecord = RecordHolding(bytes);
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecord, longTarget, 2, longRecord), cip::kOk);
    // Valid() sets no map datum, so one found here could only have come from the filler bytes.
    EXPECT_FALSE(longTarget->Contains(kGpsDatum));
}

TEST_F(GpsRecordTest, ExtendedEncodeStoresWhatItReads) {
    std::vector<Property> properties = FullDirectory();
    // The directory now lists time and date twice. The later entries win, as the expected hour 24
    // and month 13 show.
    properties.push_back({kGpsTime, Rationals({R(24, 1), R(0, 1), R(0, 1)})});
    properties.push_back({kGpsDate, Value::String(u"2019:13:01")});
    const auto metadata = MakeMetadata(kJpeg, properties);
    const auto record = MakeRecord();
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecordExtended, metadata, 1, record), cip::kOk);
    ASSERT_EQ(record->Bytes().size(), 199u);
    const auto b = GpsBlockOf(record);
    EXPECT_EQ(b.latitude, (Dms{R(35, 1), R(39, 1), R(31230, 1000)}));
    EXPECT_EQ(b.time[0], R(24, 1));  // nothing is validated
    EXPECT_EQ(b.date, (std::array<std::uint32_t, 3>{2019, 13, 1}));
    EXPECT_EQ(b.version, (std::array<std::uint32_t, 4>{2, 2, 0, 0}));
    EXPECT_EQ(b.status, 2u);
}

TEST_F(GpsRecordTest, ExtendedEncodeOfAnEmptyDirectoryAndItsOneFailure) {
    const auto empty = MakeMetadata(kJpeg);
    const auto record = MakeRecord();
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecordExtended, empty, 1, record), cip::kOk);
    EXPECT_EQ(record->Bytes(), std::vector<std::uint8_t>(199, 0));

    // RuleGpsRecord refuses a latitude of two elements as malformed; the extended rule skips it
    // and leaves the field 0.
    const auto twoElements = MakeMetadata(kJpeg, {{kGpsLat, Rationals({R(1, 1), R(2, 1)})}});
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecordExtended, twoElements, 1, record), cip::kOk);
    EXPECT_EQ(GpsBlockOf(record).latitude, Dms{});

    const auto zero = MakeMetadata(kJpeg, {{kGpsLat, Rationals({R(1, 1), R(2, 0), R(0, 1)})}});
    // The first record already holds the bytes of the earlier encodes, so a new one is needed to
    // see that the failure wrote nothing.
    const auto untouched = MakeRecord();
    EXPECT_EQ(RunRule(ipRulesNs::RuleGpsRecordExtended, zero, 1, untouched),
              cip::kRuleZeroDmsDenominator);
    EXPECT_TRUE(untouched->Bytes().empty());
}

// The extended decode makes the directory mirror the block: what the block has is written, and
// what it lacks is removed from a file that had it. A block without a position is therefore no
// error here, while RuleGpsRecord refuses one.
TEST_F(GpsRecordTest, ExtendedDecodeRemovesWhatTheBlockDoesNotCarry) {
    GpsRecordExtended b;
    b.altitudeRef = 0;
    b.altitude = R(12, 1);
    const auto target = MakeMetadata(kJpeg, FullDirectory());
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecordExtended, target, 2, GpsBlockRecord(b, 199)),
              cip::kOk);
    for (const auto& path : {kGpsLatRef, kGpsLat, kGpsLonRef, kGpsLon, kGpsStatus, kGpsVersion,
                             kGpsDate, kGpsTime, kGpsDirRef, kGpsDir, kGpsDatum})
        EXPECT_FALSE(target->Contains(path)) << meridel_test::Narrow(path);
    // Reference 0 is written beside the altitude 12/1: here it is a value of its own, not a sign
    // of absence.
    EXPECT_EQ(target->Find(kGpsAltRef), Value::UInt8(0));
    EXPECT_EQ(target->Find(kGpsAlt), Value::URational(12, 1));
}

TEST_F(GpsRecordTest, ExtendedDecodeWritesEverythingTheBlockCarries) {
    GpsRecordExtended b = Valid();
    b.status = 2;
    b.version = {0x102, 3, 0, 0};  // cut to bytes
    b.date = {2021, 3, 4};
    b.time = {R(5, 1), R(6, 1), R(7, 1)};
    b.directionRef = 'M';
    b.direction = R(45, 1);
    ipRulesNs::SetMapDatum(&b, "TOKYO");
    const auto target = MakeMetadata(kJpeg);
    ASSERT_EQ(RunRule(ipRulesNs::RuleGpsRecordExtended, target, 2, GpsBlockRecord(b, 199)),
              cip::kOk);
    EXPECT_EQ(target->Find(kGpsLatRef), Value::String(u"S"));
    EXPECT_EQ(target->Find(kGpsStatus), Value::String(u"V"));
    EXPECT_EQ(target->Find(kGpsVersion), Value::Array(CipVT_UInt8, {2, 3, 0, 0}));
    // Month 3 and day 4 are padded to two digits, which gives the ten characters of the EXIF date
    // form.
    EXPECT_EQ(target->Find(kGpsDate), Value::String(u"2021:03:04"));
    EXPECT_EQ(target->Find(kGpsTime), Rationals({R(5, 1), R(6, 1), R(7, 1)}));
    EXPECT_EQ(target->Find(kGpsDirRef), Value::String(u"M"));
    EXPECT_EQ(target->Find(kGpsDatum), Value::String(u"TOKYO"));
    EXPECT_FALSE(target->Contains(kGpsAlt));
}

}  // namespace
