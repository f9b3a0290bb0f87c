// Capture time record: the date text and the image property time to seconds, independent of the
// process's time zone, through the callbacks and through the policy object.
#include "rules/image/capture_time.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include <string>

#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/scoped_time_zone.h"
#include "tables/rule_record.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;

constexpr std::uint32_t kCaptureTimeOperation = cip::code(cip::Op::CaptureTime);
// Tag 0x9003 in the EXIF directory is DateTimeOriginal, stored as text in the form 2010:06:15
// 12:30:45.
constexpr const char16_t* kExifDatePath = u"/$(EXIF)/{ushort=0x9003}";
constexpr const char16_t* kImagePropTimePath = u"/ImageProp/{uint=0x180e}";

// The 8 record bytes of a capture time value as the count they hold (high half must be 0).
std::uint64_t CountOf(CipVariant_i* value) {
    const Value held = ipHostNs::ValueOf(value);
    EXPECT_EQ(held.type(), CipVT_Array | CipVT_UInt8);
    const std::vector<std::uint8_t> bytes = held.bytes();
    EXPECT_EQ(bytes.size(), 8u);
    std::uint64_t count = 0;
    // The expectations above do not stop the function, since it returns a value and a fatal
    // assertion needs a void one. The bound of 8 therefore still matters when the size is wrong:
    // it keeps the shift below 64. Byte 0 is the lowest, so 75 72 17 4c 00 00 00 00 gives
    // 1276605045.
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
        count |= std::uint64_t{bytes[i]} << (8 * i);
    return count;
}

struct ExifTextCase {
    const char* name;
    const char* text;
    CipResult rc;
    std::uint32_t seconds;
};

class CaptureExifTextTest : public meridel_test::LeakCheckedTestWithParam<ExifTextCase> {};

TEST_P(CaptureExifTextTest, SplitsConvertsAndCounts) {
    const ExifTextCase& c = GetParam();
    // A start value that no row expects, so a conversion that reports success without writing the
    // count is caught.
    std::uint32_t seconds = 0xDEADBEEF;
    EXPECT_EQ(ipRulesNs::CaptureSecondsFromExifText(U16(c.text), &seconds), c.rc);
    if (c.rc == cip::kOk) {
        EXPECT_EQ(seconds, c.seconds);
    }
}

// Month 13 and 31 June are accepted and carried over: 2010:13:01 counts as 1 January 2011 and
// 2010:06:31 as 1 July. The limits are firm: a year below 1990 fails, and so does a count above
// 2147483647, the largest signed 32-bit number. Text that ends too early gives kRuleMalformed,
// while a field that is empty or holds a letter gives kRuleBadMode, so the two failures must be
// kept apart.
INSTANTIATE_TEST_SUITE_P(
    Texts, CaptureExifTextTest,
    ::testing::Values(
        ExifTextCase{"Typical", "2010:06:15 12:30:45", cip::kOk, 1276605045},
        ExifTextCase{"FirstAcceptedYear", "1990:01:01 00:00:00", cip::kOk, 631152000},
        ExifTextCase{"YearBelow1990", "1989:12:31 23:59:59", cip::kRuleMalformed, 0},
        ExifTextCase{"LeapDay", "2012:02:29 00:00:00", cip::kOk, 1330473600},
        ExifTextCase{"LastCount", "2038:01:19 03:14:07", cip::kOk, 2147483647},
        ExifTextCase{"PastThe32BitCount", "2038:01:19 03:14:08", cip::kRuleMalformed, 0},
        ExifTextCase{"FarFuture", "9999:12:31 23:59:59", cip::kRuleMalformed, 0},
        ExifTextCase{"MonthCarriesIntoYear", "2010:13:01 00:00:00", cip::kOk, 1293840000},
        ExifTextCase{"DayCarriesIntoMonth", "2010:06:31 00:00:00", cip::kOk, 1277942400},
        ExifTextCase{"OneDigitSecondAtEnd", "2010:06:15 12:30:4", cip::kOk, 1276605004},
        ExifTextCase{"TrailingTextIgnored", "2010:06:15 12:30:45Z", cip::kOk, 1276605045},
        ExifTextCase{"EndsBeforeSeconds", "2010:06:15 12:30:", cip::kRuleMalformed, 0},
        ExifTextCase{"EndsAfterDate", "2010:06:15", cip::kRuleMalformed, 0},
        ExifTextCase{"Empty", "", cip::kRuleMalformed, 0},
        ExifTextCase{"FieldNotANumber", "2010:0x:15 12:30:45", cip::kRuleBadMode, 0},
        ExifTextCase{"EmptyField", "2010::15 12:30:45", cip::kRuleBadMode, 0}),
    meridel_test::CaseName());

// The count is the reading taken as UTC, whatever zone the process runs in and whether daylight
// saving is in force at the date.
class CaptureTimeZoneTest : public meridel_test::LeakCheckedTestWithParam<const char*> {};

// Runs both sources in the same zone. A conversion through local time would be off by the zone's
// offset: under JST-9 the text would give 1276605045 - 32400 = 1276572645.
TEST_P(CaptureTimeZoneTest, CountIsIndependentOfTheProcessZone) {
    ScopedTimeZone zone(GetParam());
    auto value = MakeVariant();
    ASSERT_EQ(value->SetString(u"2010:06:15 12:30:45"), cip::kOk);
    EXPECT_EQ(
        ipRulesNs::RuleCaptureDateTimeExif(nullptr, ipRulesNs::kModeEncode, nullptr, value.get()),
        cip::kOk);
    EXPECT_EQ(CountOf(value.get()), 1276605045u);

    // The same moment as an image property: 1276608645 - 3600 = 1276605045. The value is filled
    // again because the first callback replaced the text with its 8-byte result.
    ASSERT_EQ(ipHostNs::AssignTo(value.get(), Value::Array(CipVT_UInt32, {1276608645u, 3600u, 0u})),
              cip::kOk);
    EXPECT_EQ(ipRulesNs::RuleCaptureDateTimeImageProp(nullptr, ipRulesNs::kModeEncode, nullptr,
                                                      value.get()),
              cip::kOk);
    EXPECT_EQ(CountOf(value.get()), 1276605045u);
}

// POSIX zone strings count hours west of Greenwich as positive, so JST-9 is nine hours ahead of
// UTC and EST5EDT five behind in winter. The rules for the change dates are written out, which
// makes the daylight saving cases independent of the installed zone database.
INSTANTIATE_TEST_SUITE_P(Zones, CaptureTimeZoneTest,
                         ::testing::Values("UTC0", "JST-9", "CET-1CEST,M3.5.0,M10.5.0/3",
                                           "EST5EDT,M3.2.0,M11.1.0"));

TEST(CaptureTimeZoneSetup, DaylightSavingIsInForceAtTheTestedDate) {
    // Guards the zone cases above: the CET zone must really be on summer time in June 2010.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::time_t t = 1276605045;
    std::tm local{};
    ASSERT_NE(localtime_r(&t, &local), nullptr);
    EXPECT_EQ(local.tm_isdst, 1);
    // One hour of base offset plus one of summer time makes 7200 seconds. Were the zone string not
    // applied, the offset would differ.
    EXPECT_EQ(local.tm_gmtoff, 7200);
}

struct ImagePropCase {
    const char* name;
    Value value;
    CipResult rc;
    std::uint64_t seconds;
};

class CaptureImagePropTest : public meridel_test::LeakCheckedTestWithParam<ImagePropCase> {};

TEST_P(CaptureImagePropTest, TimeMinusOffset) {
    const ImagePropCase& c = GetParam();
    auto value = MakeVariant();
    ASSERT_EQ(ipHostNs::AssignTo(value.get(), c.value), cip::kOk);
    EXPECT_EQ(ipRulesNs::RuleCaptureDateTimeImageProp(nullptr, ipRulesNs::kModeEncode, nullptr,
                                                      value.get()),
              c.rc);
    if (c.rc == cip::kOk) {
        EXPECT_EQ(CountOf(value.get()), c.seconds);
    }
}

// The result is item 0 minus item 1, with item 1 read as signed: 0xFFFFFFFF is -1, so 100 - (-1) =
// 101. The 7 in that row shows that item 2 does not enter the count. A difference below zero, 10 -
// 20, becomes 0 and is not an error, but 0x7FFFFFFF + 1 is past the limit and fails. Arrays of two
// or four items are refused.
INSTANTIATE_TEST_SUITE_P(
    Items, CaptureImagePropTest,
    ::testing::Values(
        ImagePropCase{"ThreeItems", Value::Array(CipVT_UInt32, {1276608645u, 3600u, 0u}), cip::kOk,
                      1276605045},
        ImagePropCase{"NegativeOffsetAdds", Value::Array(CipVT_UInt32, {100u, 0xFFFFFFFFu, 7u}),
                      cip::kOk, 101},
        ImagePropCase{"NegativeDifferenceIsZero", Value::Array(CipVT_UInt32, {10u, 20u, 0u}),
                      cip::kOk, 0},
        ImagePropCase{"PastThe32BitCount",
                      Value::Array(CipVT_UInt32, {0x7FFFFFFFu, 0xFFFFFFFFu, 0u}),
                      cip::kRuleMalformed, 0},
        ImagePropCase{"TwoItems", Value::Array(CipVT_UInt32, {1u, 2u}), cip::kRuleMalformed, 0},
        ImagePropCase{"FourItems", Value::Array(CipVT_UInt32, {1u, 2u, 3u, 4u}),
                      cip::kRuleMalformed, 0}),
    meridel_test::CaseName());

class CaptureCallbackTest : public meridel_test::LeakCheckedTest {};

TEST_F(CaptureCallbackTest, ModesAndNullValues) {
    using ipRulesNs::RuleCaptureDateTimeExif;
    using ipRulesNs::RuleCaptureDateTimeImageProp;
    auto value = MakeVariant();
    ASSERT_EQ(value->SetString(u"2010:06:15 12:30:45"), cip::kOk);
    // Both callbacks look at the mode before the value, which is why removal with a null value is
    // kNotHandled while encoding with one is kRuleNullPointer. Mode 3 is refused, not passed over.
    for (auto* rule : {&RuleCaptureDateTimeExif, &RuleCaptureDateTimeImageProp}) {
        EXPECT_EQ(rule(nullptr, ipRulesNs::kModeDecode, nullptr, value.get()), cip::kNotHandled);
        EXPECT_EQ(rule(nullptr, ipRulesNs::kModeRemove, nullptr, nullptr), cip::kNotHandled);
        EXPECT_EQ(rule(nullptr, 3, nullptr, value.get()), cip::kRuleBadMode);
        EXPECT_EQ(rule(nullptr, ipRulesNs::kModeEncode, nullptr, nullptr), cip::kRuleNullPointer);
    }
    // The other modes leave the value alone.
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::String(u"2010:06:15 12:30:45"));
    // A value of another type fails with the getter's own code.
    ASSERT_EQ(value->SetUInt16(7), cip::kOk);
    EXPECT_LT(RuleCaptureDateTimeExif(nullptr, ipRulesNs::kModeEncode, nullptr, value.get()), 0);
    EXPECT_LT(RuleCaptureDateTimeImageProp(nullptr, ipRulesNs::kModeEncode, nullptr, value.get()),
              0);
}

TEST_F(CaptureCallbackTest, ZeroIsWrittenAtOffset16InEveryMode) {
    auto metadata = MakeMetadata(0x203);
    for (std::int32_t mode : {ipRulesNs::kModeEncode, ipRulesNs::kModeDecode}) {
        // A fresh record for each mode, so that zeros written in the first pass cannot satisfy the
        // second. The ff bytes at offsets 16 to 19 must become zero, and the 11 bytes at offsets 8
        // to 15 must stay.
        auto record = MakeRecord("00000000 00000000 1111111111111111 ffffffff");
        EXPECT_EQ(ipRulesNs::RuleCaptureTimeZero(metadata.get(), mode, record.get(), nullptr),
                  cip::kOk);
        EXPECT_EQ(meridel_test::HexOf(record->Bytes()),
                  "00 00 00 00 00 00 00 00 11 11 11 11 11 11 11 11 00 00 00 00");
    }
    // Removal is not passed over here as it is in the date callbacks: a null record is an error in
    // this mode too.
    EXPECT_EQ(
        ipRulesNs::RuleCaptureTimeZero(metadata.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
        cip::kRuleNullPointer);
}

// Through the policy object: the 20-byte record for any format.
struct CaptureRecordCase {
    const char* name;
    std::uint32_t format;
    std::vector<meridel_test::Property> properties;
    CipResult rc;
    std::string record;  // hex of the whole record when the encode succeeds
};

class CaptureRecordTest : public meridel_test::LeakCheckedTestWithParam<CaptureRecordCase> {};

TEST_P(CaptureRecordTest, EncodesTheRecord) {
    const CaptureRecordCase& c = GetParam();
    // Summer time is in force in June here, so a count made from local time would show up as a
    // record 7200 seconds too low.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    auto metadata = MakeMetadata(c.format, c.properties);
    const auto out = meridel_test::EncodeThroughPolicy(kCaptureTimeOperation, metadata.get());
    EXPECT_EQ(out.rc, c.rc);
    if (c.rc == cip::kOk) {
        EXPECT_EQ(meridel_test::HexOf(out.record), c.record);
    } else {
        // An aborted walk leaves the record at its initial size and invalid.
        EXPECT_EQ(out.record.size(), 20u);
        EXPECT_EQ(U32At(out.record, 0), 0u);
    }
}

// The 20 bytes are 1, the size 12 (0c), the 8-byte count and four zero bytes. In the row where
// both sources exist and the encode succeeds, 80 9d 9e 25 is 631152000, the EXIF date 1990:01:01;
// had the image property won, the count would be 5.
INSTANTIATE_TEST_SUITE_P(
    Files, CaptureRecordTest,
    ::testing::Values(
        CaptureRecordCase{"ExifDateJpeg",
                          0x203,
                          {{kExifDatePath, Value::String(u"2010:06:15 12:30:45")}},
                          cip::kOk,
                          "01 00 00 00 0c 00 00 00 75 72 17 4c 00 00 00 00 00 00 00 00"},
        CaptureRecordCase{
            "ImagePropTime",
            0x10E,
            {{kImagePropTimePath, Value::Array(CipVT_UInt32, {1276608645u, 3600u, 0u})}},
            cip::kOk,
            "01 00 00 00 0c 00 00 00 75 72 17 4c 00 00 00 00 00 00 00 00"},
        CaptureRecordCase{"ExifDateWinsOverImageProp",
                          0x10E,
                          {{kExifDatePath, Value::String(u"1990:01:01 00:00:00")},
                           {kImagePropTimePath, Value::Array(CipVT_UInt32, {5u, 0u, 0u})}},
                          cip::kOk,
                          "01 00 00 00 0c 00 00 00 80 9d 9e 25 00 00 00 00 00 00 00 00"},
        // A malformed date fails the walk; the image property time is not tried.
        CaptureRecordCase{"OldYearStopsTheWalk",
                          0x10E,
                          {{kExifDatePath, Value::String(u"1989:12:31 23:59:59")},
                           {kImagePropTimePath, Value::Array(CipVT_UInt32, {5u, 0u, 0u})}},
                          cip::kRuleMalformed,
                          ""},
        CaptureRecordCase{"ImagePropOfTwoItems",
                          0x10E,
                          {{kImagePropTimePath, Value::Array(CipVT_UInt32, {5u, 0u})}},
                          cip::kRuleMalformed,
                          ""}),
    meridel_test::CaseName());

TEST_F(CaptureCallbackTest, NoSourceFailsWithTheAbsenceCode) {
    auto metadata = MakeMetadata(0x203);
    const auto out = meridel_test::EncodeThroughPolicy(kCaptureTimeOperation, metadata.get());
    EXPECT_LT(out.rc, 0);
    // The upper half of the code is left open; the low 16 bits must be 0x0081. The record must
    // also stay marked invalid, with 0 in its first four bytes.
    EXPECT_EQ(out.rc & 0xFFFF, 0x0081);
    EXPECT_EQ(U32At(out.record, 0), 0u);
}

}  // namespace
