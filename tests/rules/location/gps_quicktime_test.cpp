// GPS blocks <-> the QuickTime location keys, callbacks called directly.
#include <gtest/gtest.h>

#include "rules/common/record_bytes.h"
#include "rules/location/gps_quicktime.h"
#include "rules/location/gps_record.h"
#include "support/builders.h"
#include "support/leak_check.h"

namespace {

using ipHostNs::Value;
using ipRulesNs::GpsRecordExtended;
using ipRulesNs::PackRational;
using meridel_test::MakeMetadata;
using meridel_test::MakeRecord;
using meridel_test::MakeVariant;
using meridel_test::Property;
using Dms = std::array<std::uint64_t, 3>;

constexpr std::uint64_t R(std::uint32_t n, std::uint32_t d) {
    return PackRational(n, d);
}

constexpr std::uint32_t kQuickTime = 0x614;
const std::u16string kLocation = u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']";
const std::u16string kDate = u"/moov/meta/ilst['key:com.apple.quicktime.location.date']";
const std::u16string kDirection = u"/moov/meta/ilst['key:com.apple.quicktime.direction.facing']";
const std::u16string kThumbStatus = u"/moov/udta/VKTH/VKDA/app1/ifd/gps/{ushort=0x0009}";
const std::u16string kThumbVersion = u"/moov/udta/VKTH/VKDA/app1/ifd/gps/{ushort=0x0000}";
const std::u16string kMakerNote = u"/$(MAKERNOTE)/{ushort=0x003f}";
const std::u16string kGpsStatus = u"/$(GPS)/{ushort=0x0009}";
const std::u16string kGpsVersion = u"/$(GPS)/{ushort=0x0000}";
const std::u16string kGpsLatRef = u"/$(GPS)/{ushort=0x0001}";
const std::u16string kGpsLat = u"/$(GPS)/{ushort=0x0002}";
const std::u16string kGpsLonRef = u"/$(GPS)/{ushort=0x0003}";
const std::u16string kGpsLon = u"/$(GPS)/{ushort=0x0004}";
const std::u16string kGpsAltRef = u"/$(GPS)/{ushort=0x0005}";
const std::u16string kGpsAlt = u"/$(GPS)/{ushort=0x0006}";
const std::u16string kGpsTime = u"/$(GPS)/{ushort=0x0007}";
const std::u16string kGpsDate = u"/$(GPS)/{ushort=0x001D}";

using Callback = CipResult (*)(CipMetadataQuery_i*, std::int32_t, CipBinaryRecord_i*,
                               CipVariant_i*) noexcept;

GpsRecordExtended BlockOf(const meridel_test::RecordRef& record) {
    const auto& bytes = record->Bytes();
    return ipRulesNs::UnpackGpsBlock(bytes.data(), bytes.size(), 199);
}

meridel_test::RecordRef RecordOf(const GpsRecordExtended& b, std::size_t size) {
    auto record = MakeRecord();
    record->Assign(ipRulesNs::PackGpsBlock(b, size));
    return record;
}

GpsRecordExtended Tokyo() {
    GpsRecordExtended b;
    b.latitudeRef = 'N';
    b.latitude = {R(35, 1), R(39, 1), R(30960, 1000)};
    b.longitudeRef = 'E';
    b.longitude = {R(139, 1), R(44, 1), R(43440, 1000)};
    b.altitude = R(40, 1);
    b.date = {2020, 6, 1};
    b.time = {R(12, 1), R(30, 1), R(45, 1)};
    return b;
}

class GpsQuickTimeTest : public meridel_test::LeakCheckedTest {};

TEST_F(GpsQuickTimeTest, EncodesTheThreeKeys) {
    const auto metadata =
        MakeMetadata(kQuickTime, {{kLocation, Value::String(u"-33.8688+151.2093+012.5CRSWGS_84/")},
                                  {kDate, Value::String(u"2020-06-01T12:30:45Z")},
                                  {kDirection, Value::String(u"-90.5M")}});
    const auto record = MakeRecord();
    const auto value = MakeVariant();
    ASSERT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 1, record.get(), value.get()),
              cip::kOk);
    ASSERT_EQ(record->Bytes().size(), 179u);
    const auto b = BlockOf(record);
    EXPECT_EQ(b.latitudeRef, 'S');
    EXPECT_EQ(b.latitude, (Dms{R(338688, 10000), R(0, 1), R(0, 1)}));
    EXPECT_EQ(b.longitudeRef, 'E');
    EXPECT_EQ(b.altitude, R(125, 10));
    EXPECT_EQ(b.altitudeRef, 0u);
    EXPECT_EQ(b.mapDatum, "WGS_84");
    EXPECT_EQ(b.date, (std::array<std::uint32_t, 3>{2020, 6, 1}));
    EXPECT_EQ(b.time, (Dms{R(12, 1), R(30, 1), R(45, 1)}));
    EXPECT_EQ(b.direction, R(2695, 10));
    EXPECT_EQ(b.directionRef, 'M');
}

TEST_F(GpsQuickTimeTest, EncodeFailures) {
    struct Case {
        const char* name;
        std::vector<Property> properties;
        CipResult rc;
    };
    const Case cases[] = {
        {"NoLocation", {{kDate, Value::String(u"2020-06-01T12:30:45Z")}}, ipHostNs::kHostAbsent},
        {"NoFinalSlash",
         {{kLocation, Value::String(u"+35.6586+139.7454")}},
         cip::kLocationTextMalformed},
        {"TooLong",
         {{kLocation, Value::String(u"+35+139CRS" + std::u16string(120, u'D') + u"/")}},
         cip::kLocationTextTooLong},
        {"LatitudeBeyondLimit", {{kLocation, Value::String(u"+91+139/")}}, cip::kRuleMalformed},
        {"LocationNotText", {{kLocation, Value::UInt32(3)}}, cip::kNullPointer},
    };
    for (const Case& c : cases) {
        const auto metadata = MakeMetadata(kQuickTime, c.properties);
        const auto record = MakeRecord();
        EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 1, record.get(), nullptr), c.rc)
            << c.name;
        EXPECT_TRUE(record->Bytes().empty()) << c.name;
    }
}

TEST_F(GpsQuickTimeTest, DecodesLocationDateAndThumbnailStamp) {
    const auto metadata = MakeMetadata(kQuickTime);
    ASSERT_EQ(
        ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 2, RecordOf(Tokyo(), 179).get(), nullptr),
        cip::kOk);
    EXPECT_EQ(metadata->Find(kLocation), Value::String(u"+353930.960+1394443.440+40.00/"));
    EXPECT_EQ(metadata->Find(kDate), Value::String(u"2020-06-01T12:30:45Z"));
    EXPECT_FALSE(metadata->Contains(kDirection));
    EXPECT_EQ(metadata->Find(kThumbStatus), Value::String(u"A"));
    EXPECT_EQ(metadata->Find(kThumbVersion), Value::Array(CipVT_UInt8, {2, 3, 0, 0}));
}

TEST_F(GpsQuickTimeTest, ThumbnailStampIsSuppressedByMakerNoteOrSubKey) {
    struct Case {
        const char* name;
        std::uint32_t subKey;
        std::uint32_t makerNote;
        bool stamped;
    };
    const Case cases[] = {
        {"Plain", 0, 0, true},
        {"MakerNoteOne", 0, 1, false},
        {"MakerNoteTwo", 0, 2, true},
        {"NegativeSubKey", 0x80000001, 0, false},
        {"SubKeyA", 0x01140000, 0, false},
        {"SubKeyB", 0x01668000, 0, false},
    };
    for (const Case& c : cases) {
        const auto metadata =
            MakeMetadata(kQuickTime, {{kMakerNote, Value::UInt32(c.makerNote)}}, c.subKey);
        ASSERT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 2, RecordOf(Tokyo(), 179).get(),
                                                    nullptr),
                  cip::kOk)
            << c.name;
        EXPECT_EQ(metadata->Contains(kThumbStatus), c.stamped) << c.name;
        EXPECT_EQ(metadata->Contains(kThumbVersion), c.stamped) << c.name;
    }
}

TEST_F(GpsQuickTimeTest, DecodeRefusesAnInvalidPositionAndSkipsAnUnprintableDate) {
    GpsRecordExtended far = Tokyo();
    far.latitude[0] = R(91, 1);
    const auto metadata = MakeMetadata(kQuickTime);
    EXPECT_EQ(
        ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 2, RecordOf(far, 179).get(), nullptr),
        cip::kRuleMalformed);
    EXPECT_TRUE(metadata->Properties().empty());

    GpsRecordExtended noTime = Tokyo();
    noTime.time[1] = R(30, 0);
    ASSERT_EQ(
        ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 2, RecordOf(noTime, 179).get(), nullptr),
        cip::kOk);
    EXPECT_TRUE(metadata->Contains(kLocation));
    EXPECT_FALSE(metadata->Contains(kDate));
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 2, nullptr, nullptr),
              cip::kRuleNullPointer);
}

TEST_F(GpsQuickTimeTest, Removal) {
    const auto metadata =
        MakeMetadata(kQuickTime, {{kLocation, Value::String(u"+35+139/")},
                                  {kDirection, Value::String(u"+1T")},
                                  {kGpsStatus, Value::String(u"A")},
                                  {kGpsLat, Value::Array(CipVT_URational, {R(1, 1)})}});
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 4, nullptr, nullptr), cip::kOk);
    EXPECT_FALSE(metadata->Contains(kLocation));
    EXPECT_FALSE(metadata->Contains(kDirection));
    EXPECT_TRUE(metadata->Contains(kGpsStatus));
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 4, nullptr, nullptr),
              cip::kRuleAbsent);
    EXPECT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 4, nullptr, nullptr),
              cip::kRuleAbsent);
    EXPECT_TRUE(metadata->Contains(kGpsStatus));  // kept when no key was removed

    metadata->Put(kDate, Value::String(u"2020-06-01T12:30:45Z"));
    EXPECT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 4, nullptr, nullptr),
              cip::kOk);
    EXPECT_FALSE(metadata->Contains(kGpsStatus));
    EXPECT_TRUE(metadata->Contains(kGpsLat));

    metadata->Put(kDirection, Value::String(u"+1T"));
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveQuickTime(metadata.get(), 4, nullptr, nullptr), cip::kOk);
    EXPECT_FALSE(metadata->Contains(kGpsLat));  // the thumbnail's GPS directory goes too
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveQuickTime(metadata.get(), 4, nullptr, nullptr),
              cip::kRuleAbsent);
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveQuickTime(nullptr, 1, nullptr, nullptr), cip::kOk);
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveQuickTime(metadata.get(), 8, nullptr, nullptr),
              cip::kRuleBadMode);
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(nullptr, 4, nullptr, nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 0, nullptr, nullptr),
              cip::kRuleBadMode);
}

TEST_F(GpsQuickTimeTest, ExtendedEncodeCompletesFromExif) {
    // The location text fails, so the whole position and its altitude come from EXIF.
    const auto metadata = MakeMetadata(
        kQuickTime, {{kLocation, Value::String(u"+35.6586+139.7454")},
                     {kDirection, Value::String(u"+12.5T")},
                     {kGpsLatRef, Value::String(u"N")},
                     {kGpsLat, Value::Array(CipVT_URational, {R(71, 2), R(0, 1), R(0, 1)})},
                     {kGpsLonRef, Value::String(u"W")},
                     {kGpsLon, Value::Array(CipVT_URational, {R(1, 1), R(2, 1), R(3, 1)})},
                     {kGpsAltRef, Value::UInt8(1)},
                     {kGpsAlt, Value::URational(15, 1)},
                     {kGpsDate, Value::String(u"2021:02:03")},
                     {kGpsTime, Value::Array(CipVT_URational, {R(4, 1), R(5, 1), R(6, 1)})},
                     {kGpsStatus, Value::String(u"V")},
                     {kGpsVersion, Value::Array(CipVT_UInt8, {2, 2, 0, 0})}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 1, record.get(), nullptr),
              cip::kOk);
    ASSERT_EQ(record->Bytes().size(), 199u);
    const auto b = BlockOf(record);
    EXPECT_EQ(b.latitudeRef, 'N');
    EXPECT_EQ(b.latitude, (Dms{R(35, 1), R(30, 1), R(0, 1000)}));
    EXPECT_EQ(b.longitudeRef, 'W');
    EXPECT_EQ(b.altitude, R(15, 1));
    EXPECT_EQ(b.altitudeRef, 1u);  // brought along with the altitude
    EXPECT_EQ(b.direction, R(125, 10));
    EXPECT_EQ(b.directionRef, 'T');
    EXPECT_EQ(b.date, (std::array<std::uint32_t, 3>{2021, 2, 3}));
    EXPECT_EQ(b.time[2], R(6, 1));
    EXPECT_EQ(b.status, 2u);
    EXPECT_EQ(b.version[1], 2u);
}

TEST_F(GpsQuickTimeTest, ExtendedEncodeKeepsTheKeysOverExif) {
    const auto metadata =
        MakeMetadata(kQuickTime, {{kLocation, Value::String(u"+35.6586+139.7454+5/")},
                                  {kDate, Value::String(u"2020-06-01T12:30:45Z")},
                                  {kGpsLatRef, Value::String(u"S")},
                                  {kGpsAltRef, Value::UInt8(1)},
                                  {kGpsAlt, Value::URational(99, 1)},
                                  {kGpsDate, Value::String(u"2021:02:03")}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 1, record.get(), nullptr),
              cip::kOk);
    const auto b = BlockOf(record);
    EXPECT_EQ(b.latitudeRef, 'N');
    EXPECT_EQ(b.altitude, R(5, 1));
    EXPECT_EQ(b.altitudeRef, 0u);
    EXPECT_EQ(b.date[0], 2020u);
}

TEST_F(GpsQuickTimeTest, ExtendedDecodeWritesAndRemoves) {
    GpsRecordExtended b = Tokyo();
    b.status = 1;
    b.version = {2, 3, 0, 0};
    b.directionRef = 'T';
    b.direction = R(12345, 100);
    const auto metadata = MakeMetadata(kQuickTime);
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 2, RecordOf(b, 199).get(),
                                                        nullptr),
              cip::kOk);
    EXPECT_EQ(metadata->Find(kLocation), Value::String(u"+353930.960+1394443.440+40.00/"));
    EXPECT_EQ(metadata->Find(kDate), Value::String(u"2020-06-01T12:30:45Z"));
    EXPECT_EQ(metadata->Find(kDirection), Value::String(u"+123.45T"));
    EXPECT_EQ(metadata->Find(kGpsStatus), Value::String(u"A"));
    EXPECT_EQ(metadata->Find(kGpsVersion), Value::Array(CipVT_UInt8, {2, 3, 0, 0}));

    GpsRecordExtended empty;
    empty.latitudeRef = 'N';
    empty.longitudeRef = 'E';
    empty.latitude = {R(91, 1), R(0, 1), R(0, 1)};  // beyond the limits
    empty.longitude = {R(1, 1), R(0, 1), R(0, 1)};
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 2,
                                                        RecordOf(empty, 199).get(), nullptr),
              cip::kOk);
    for (const auto& path : {kLocation, kDate, kDirection, kGpsStatus, kGpsVersion})
        EXPECT_FALSE(metadata->Contains(path)) << meridel_test::Narrow(path);
}

}  // namespace
