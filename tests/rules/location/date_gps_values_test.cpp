// The date and GPS value queries.
#include <gtest/gtest.h>

#include "rules/common/record_bytes.h"
#include "rules/location/date_gps_values.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/scoped_time_zone.h"
#include "support/src/gps_fixtures.h"
#include "support/src/values.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;

const std::u16string kDateTimeOriginal = u"/$(EXIF)/{ushort=0x9003}";
// The date query takes the first element minus the second as a count of seconds. A third element
// must be present, although its value does not show in the result.
const std::u16string kImagePropTime = u"/ImageProp/{ushort=0x180e}";

class DateTimeOriginalTest : public meridel_test::LeakCheckedTest {};

TEST_F(DateTimeOriginalTest, TheExifTextUnchanged) {
    // Both sources are present, so the result also fixes their order: the EXIF text wins over the
    // image property time.
    const auto metadata =
        MakeMetadata(0x203, {{kDateTimeOriginal, Value::String(u"2021:03:04 05:06:07")},
                             {kImagePropTime, Value::Array(CipVT_UInt32, {1, 0, 0})}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleDateTimeOriginal(metadata.get(), 1, record.get(), nullptr), cip::kOk);
    const auto& bytes = record->Bytes();
    // The 12 bytes before the text plus 19 characters and a terminator of 2 bytes each: 12 + 20 x
    // 2 = 52.
    ASSERT_EQ(bytes.size(), 52u);
    const ipRulesNs::RecordReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.u32(0), 1u);
    // The size field counts the whole record including its header, unlike the maker-note records,
    // whose size field covers the data alone.
    EXPECT_EQ(r.u32(4), 52u);
    EXPECT_EQ(r.u32(8), 0x203u);
    EXPECT_EQ(r.text16(12), u"2021:03:04 05:06:07");
    EXPECT_EQ(r.u16(50), 0);

    // A value of another type still counts as found: the call succeeds, with empty text and the
    // format filled in. Reusing the record also shows that the second result replaces the first.
    const auto notText = MakeMetadata(0x614, {{kDateTimeOriginal, Value::UInt32(5)}});
    ASSERT_EQ(ipRulesNs::RuleDateTimeOriginal(notText.get(), 1, record.get(), nullptr), cip::kOk);
    // 14 bytes are the 12 before the text and one terminator, the shortest complete record.
    const auto empty = ipRulesNs::UnpackDateRecord(record->Bytes().data(), 14);
    EXPECT_EQ(empty.format, 0x614u);
    EXPECT_TRUE(empty.text.empty());
}

// The zone is a POSIX TZ string, where the sign counts westwards: CET-1 is one hour ahead of UTC
// and EST5 five hours behind.
struct ZoneCase {
    const char* name;
    const char* zone;
    std::uint32_t first;
    std::uint32_t second;
    const char16_t* text;
};

class DateTimeOriginalZoneTest : public meridel_test::LeakCheckedTestWithParam<ZoneCase> {};

TEST_P(DateTimeOriginalZoneTest, ImagePropertyTimeIsReadAsLocalTime) {
    const ZoneCase& c = GetParam();
    // The zone has to be in force before the rule runs and until it returns, because the
    // conversion depends on the local time of the process.
    ScopedTimeZone zone(c.zone);
    const auto metadata =
        MakeMetadata(0x10E, {{kImagePropTime, Value::Array(CipVT_UInt32, {c.first, c.second, 7})}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleDateTimeOriginal(metadata.get(), 1, record.get(), nullptr), cip::kOk);
    const auto date = ipRulesNs::UnpackDateRecord(record->Bytes().data(), record->Bytes().size());
    EXPECT_EQ(date.text, c.text);
    EXPECT_EQ(date.format, 0x10Eu);
}

// The count is taken as local wall-clock time and turned into UTC, so zones east of UTC lower it:
// 1600000000 - 3600 = 1599996400, and for Tokyo 1600000000 - 32400 = 1599967600. 0 - 86400 has to
// come out as -86400 and not as a huge unsigned number; in Tokyo another 32400 come off, giving
// -118800.
INSTANTIATE_TEST_SUITE_P(
    Zones, DateTimeOriginalZoneTest,
    ::testing::Values(
        ZoneCase{"Utc", "UTC0", 1600000000, 0, u"1600000000"},
        ZoneCase{"OneHourEast", "CET-1", 1600000000, 0, u"1599996400"},
        ZoneCase{"Tokyo", "JST-9", 1600000000, 0, u"1599967600"},
        ZoneCase{"WestOfUtc", "EST5", 1600000000, 0, u"1600018000"},
        // 2020-09-13 is in summer time (UTC+2), 2021-01-07 in winter time (UTC+1).
        ZoneCase{"SummerTime", "CET-1CEST,M3.5.0,M10.5.0/3", 1600000000, 0, u"1599992800"},
        ZoneCase{"WinterTime", "CET-1CEST,M3.5.0,M10.5.0/3", 1610000000, 0, u"1609996400"},
        // The difference of the first two elements, as a signed 32-bit count.
        ZoneCase{"Difference", "UTC0", 1600000100, 100, u"1600000000"},
        ZoneCase{"Before1970", "UTC0", 0, 86400, u"-86400"},
        ZoneCase{"Before1970InTokyo", "JST-9", 0, 86400, u"-118800"}),
    CaseName());

TEST_F(DateTimeOriginalTest, NoDateFound) {
    struct Case {
        const char* name;
        std::vector<Property> properties;
    };
    // The image property must be an array with at least a third element. Anything less is
    // kValueAbsent with an empty record, unlike an EXIF date of the wrong type, which succeeds
    // with empty text.
    const Case cases[] = {
        {"Nothing", {}},
        {"TwoElements", {{kImagePropTime, Value::Array(CipVT_UInt32, {1, 2})}}},
        {"NotAnArray", {{kImagePropTime, Value::UInt32(1)}}},
    };
    for (const Case& c : cases) {
        const auto metadata = MakeMetadata(0x203, c.properties);
        const auto record = MakeRecord();
        EXPECT_EQ(ipRulesNs::RuleDateTimeOriginal(metadata.get(), 1, record.get(), nullptr),
                  cip::kValueAbsent)
            << c.name;
        EXPECT_TRUE(record->Bytes().empty()) << c.name;
    }
}

class GpsSummaryTest : public meridel_test::LeakCheckedTest {};

TEST_F(GpsSummaryTest, SummarisesTheDirectory) {
    const auto metadata =
        MakeMetadata(0x203, {{kGpsStatus, Value::String(u"A")},
                             {kGpsTime, Rationals({R(12, 1), R(30, 1), R(4512, 100)})},
                             {kGpsDate, Value::String(u"2020:06:01")},
                             {kGpsLatRef, Value::String(u"N")},
                             {kGpsLat, Rationals({R(35, 1), R(39, 1), R(1, 2), R(9, 9)})},
                             {kGpsLonRef, Value::String(u"E")},
                             {kGpsLon, Rationals({R(139, 1)})},
                             {kGpsAltRef, Value::UInt8(1)},
                             {kGpsAlt, Value::URational(105, 10)},
                             {kGpsDatum, Value::String(u"WGS-84")}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleGpsSummary(metadata.get(), 1, record.get(), nullptr), cip::kOk);
    const auto& bytes = record->Bytes();
    // The fixed part takes 129 bytes and the terminator of the datum 2, which makes 131. The six
    // characters of WGS-84 add 12.
    ASSERT_EQ(bytes.size(), 131u + 12u);
    const ipRulesNs::RecordReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.u64(0), 0u);
    EXPECT_EQ(r.u32(8), 0u);
    EXPECT_EQ(r.text16(12), u"A");
    EXPECT_EQ(r.u16(16), 1);
    // This order is the opposite of the maker-note ratio and focal-plane records, so the two kinds
    // of record cannot share a rational reader unchanged.
    EXPECT_EQ(r.u32(18), 12u);  // numerator first
    EXPECT_EQ(r.u32(22), 1u);
    // The third time element starts at 18 + 2 x 8 = 34. It is copied unreduced, as 4512 over 100.
    EXPECT_EQ(r.u32(34), 4512u);
    EXPECT_EQ(r.text16(42), u"2020:06:01");
    EXPECT_EQ(r.text16(64), u"N");
    EXPECT_EQ(r.u32(68 + 16), 1u);  // only three of the four latitude elements
    EXPECT_EQ(r.u32(68 + 20), 2u);
    EXPECT_EQ(r.text16(92), u"E");
    EXPECT_EQ(r.u32(96), 139u);
    // Just one longitude element was given, so the second one, at 96 + 8, stays zero.
    EXPECT_EQ(r.u32(104), 0u);
    // The altitude reference takes a single byte, so everything after it lies at odd offsets and
    // has to be read bytewise.
    EXPECT_EQ(r.u8(120), 1);
    EXPECT_EQ(r.u32(121), 105u);
    EXPECT_EQ(r.u32(125), 10u);
    EXPECT_EQ(r.text16(129), u"WGS-84");
    EXPECT_EQ(r.u16(141), 0);
}

TEST_F(GpsSummaryTest, WhatCountsAsFound) {
    struct Case {
        const char* name;
        std::vector<Property> properties;
        CipResult rc;
        std::size_t size;
    };
    // A text of the wrong length is dropped: a status needs one character and a date ten. For
    // latitude, time and altitude reference the property's presence is enough, even when it is
    // empty or of another type, and the result is the bare 131 bytes. TOKYO adds 5 x 2 bytes,
    // giving 141.
    const Case cases[] = {
        {"Nothing", {}, cip::kValueAbsent, 0},
        {"TwoCharacterStatus", {{kGpsStatus, Value::String(u"AV")}}, cip::kValueAbsent, 0},
        {"NineCharacterDate", {{kGpsDate, Value::String(u"2020:6:01")}}, cip::kValueAbsent, 0},
        {"EmptyDatum", {{kGpsDatum, Value::String(u"")}}, cip::kValueAbsent, 0},
        {"EmptyLatitude", {{kGpsLat, Rationals({})}}, cip::kOk, 131},
        {"SignedTime", {{kGpsTime, Value::Array(CipVT_SRational, {R(1, 1)})}}, cip::kOk, 131},
        {"AltitudeRefOfAnotherType", {{kGpsAltRef, Value::UInt32(1)}}, cip::kOk, 131},
        {"OnlyDatum", {{kGpsDatum, Value::String(u"TOKYO")}}, cip::kOk, 141},
    };
    for (const Case& c : cases) {
        const auto metadata = MakeMetadata(0x816, c.properties);
        const auto record = MakeRecord();
        EXPECT_EQ(ipRulesNs::RuleGpsSummary(metadata.get(), 1, record.get(), nullptr), c.rc)
            << c.name;
        // An absent result must leave the record empty, which the rows express as size 0.
        EXPECT_EQ(record->Bytes().size(), c.size) << c.name;
    }
}

TEST_F(GpsSummaryTest, OnlyDatumLeavesEveryOtherFieldZero) {
    const auto metadata = MakeMetadata(0x614, {{kGpsDatum, Value::String(u"TOKYO")}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleGpsSummary(metadata.get(), 1, record.get(), nullptr), cip::kOk);
    auto bytes = record->Bytes();
    ASSERT_EQ(bytes.size(), 141u);
    // 0xFF marks a missing altitude reference, since 0 is itself a valid reference in EXIF.
    EXPECT_EQ(bytes[120], 0xFF);
    // Clear the marker in this copy so that the loop can expect zero at each offset before the
    // datum, which starts at 129.
    bytes[120] = 0;
    for (std::size_t i = 0; i < 129; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(GpsSummaryTest, FormatsOutsideTheFourFamiliesAreNotServed) {
    // 0x10E appears here on purpose: the date query above serves that format, but the GPS query
    // does not.
    for (std::uint32_t format : {0x110u, 0x10Eu, 0x9A0u}) {
        const auto metadata = MakeMetadata(format, {{kGpsStatus, Value::String(u"A")}});
        const auto record = MakeRecord();
        EXPECT_EQ(ipRulesNs::RuleGpsSummary(metadata.get(), 1, record.get(), nullptr),
                  cip::kValueAbsent)
            << std::hex << format;
        EXPECT_TRUE(record->Bytes().empty());
    }
}

TEST_F(GpsSummaryTest, RecordLayoutRoundTrips) {
    ipRulesNs::GpsSummaryRecord s;
    s.status = u"V";
    s.hasTime = true;
    s.time[2][0] = 45;
    s.time[2][1] = 1;
    s.date = u"2020:06:01";
    s.latitudeRef = u"S";
    s.latitude[0][0] = 35;
    s.longitudeRef = u"W";
    s.altitude[0] = 3;
    s.mapDatum = u"X";
    const auto bytes = ipRulesNs::PackGpsSummary(s);
    // 131 bytes for an empty datum plus 2 for its single character.
    ASSERT_EQ(bytes.size(), 133u);
    const auto back = ipRulesNs::UnpackGpsSummary(bytes.data(), bytes.size());
    // Comparing the packed bytes covers all the fields at once, including those left at their
    // defaults.
    EXPECT_EQ(ipRulesNs::PackGpsSummary(back), bytes);
    // A truncated record reads as zero past its end.
    const auto cut = ipRulesNs::UnpackGpsSummary(bytes.data(), 44);  // one unit of the date
    EXPECT_EQ(cut.status, u"V");
    EXPECT_EQ(cut.date, u"2");
    EXPECT_TRUE(cut.mapDatum.empty());
}

}  // namespace
