// The GPS block layout and the helpers every GPS rule shares.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/src/gps_fixtures.h"
#include "support/src/values.h"

namespace {

using ipRulesNs::GpsRecordExtended;
using namespace meridel_test;
using meridel_test::PrintTo;

// Results are compared as exact numerator and denominator pairs, not as quotients, so 30/1 and
// 30000/1000 would count as different. The expected values therefore fix the denominators that the
// carry produces as well as the amounts.
struct CarryCase {
    const char* name;
    Dms in;
    Dms out;
};

class CarryDmsFractionsTest : public meridel_test::LeakCheckedTestWithParam<CarryCase> {};

// The carry rewrites its argument in place, so the test works on a copy of the input. The status
// is asserted first because the value only has a meaning when the carry succeeded.
TEST_P(CarryDmsFractionsTest, CarriesDegreesAndMinutesIntoSeconds) {
    Dms dms = GetParam().in;
    ASSERT_EQ(ipRulesNs::CarryDmsFractions(dms), cip::kOk);
    EXPECT_EQ(dms, GetParam().out);
}

// A fraction moves down to the next smaller unit, and the seconds end over 1000. 35655/1000
// degrees is 35 whole degrees; 0.655 * 60 is 39.3 minutes, and 0.3 * 60 is 18 seconds, stored as
// 18000/1000. A fraction of minutes moves the same way: 30/60 minute becomes 30000/1000 seconds.
// Digits past the thousandths are cut, not rounded, so 12.3456 seconds gives 12345/1000.
INSTANTIATE_TEST_SUITE_P(Cases, CarryDmsFractionsTest,
                         ::testing::Values(CarryCase{"WholeDegreesFractionalSeconds",
                                                     {R(35, 1), R(39, 1), R(3123, 100)},
                                                     {R(35, 1), R(39, 1), R(31230, 1000)}},
                                           CarryCase{"DecimalDegrees",
                                                     {R(35655, 1000), R(0, 1), R(0, 1)},
                                                     {R(35, 1), R(39, 1), R(18000, 1000)}},
                                           CarryCase{"HalfDegree",
                                                     {R(71, 2), R(0, 1), R(0, 1)},
                                                     {R(35, 1), R(30, 1), R(0, 1000)}},
                                           CarryCase{"HalfMinute",
                                                     {R(10, 1), R(30, 60), R(0, 1)},
                                                     {R(10, 1), R(0, 1), R(30000, 1000)}},
                                           CarryCase{"SecondsTruncatedToThousandths",
                                                     {R(1, 1), R(2, 1), R(123456, 10000)},
                                                     {R(1, 1), R(2, 1), R(12345, 1000)}}),
                         CaseName());

class GpsHelpersTest : public meridel_test::LeakCheckedTest {};

TEST_F(GpsHelpersTest, CarryFailsOnAZeroDenominatorAndLeavesTheValue) {
    for (std::size_t zero = 0; zero < 3; ++zero) {
        Dms dms = {R(35, 1), R(39, 1), R(3, 1)};
        // Each pass spoils one component and leaves the other two valid. With the bad one last,
        // degrees and minutes are readable before the failure, so this also shows that no partial
        // result is written back.
        dms[zero] = R(1, 0);
        const Dms before = dms;
        EXPECT_EQ(ipRulesNs::CarryDmsFractions(dms), cip::kRuleZeroDmsDenominator) << zero;
        EXPECT_EQ(dms, before);
    }
}

TEST_F(GpsHelpersTest, RationalToDoubleRefusesAZeroDenominator) {
    double v = 0;
    EXPECT_EQ(ipRulesNs::RationalToDouble(R(3, 4), &v), cip::kOk);
    EXPECT_DOUBLE_EQ(v, 0.75);
    EXPECT_EQ(ipRulesNs::RationalToDouble(R(3, 0), &v), cip::kRuleMalformed);
}

// The result lies in 0 up to but not including 360 degrees and keeps the denominator it came with:
// 720/2 is exactly one turn and gives 0/2. A zero denominator has no angle to reduce, so such a
// value comes back as it was.
TEST_F(GpsHelpersTest, NormalizeDirectionBringsIntoOneTurn) {
    struct Case {
        std::uint64_t in;
        std::uint64_t out;
    };
    // Unsigned wrap-around gives the 32-bit pattern of -905. The function reads the numerator as
    // signed, so -905/10 is -90.5 degrees, and adding one turn of 3600 tenths gives 2695/10.
    const std::uint32_t minus905 = 0u - 905u;
    const Case cases[] = {
        {R(370, 1), R(10, 1)},      {R(minus905, 10), R(2695, 10)},
        {R(90, 1), R(90, 1)},       {R(360, 1), R(0, 1)},
        {R(720, 2), R(0, 2)},       {R(0, 0), R(0, 0)},
        {R(5, 0), R(5, 0)},         {R(0, 7), R(0, 7)},
        {R(3599, 10), R(3599, 10)}, {R(0u - 1u, 1), R(359, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ipRulesNs::NormalizeDirection(c.in), c.out) << std::hex << c.in;
    }
}

// The reduction has to use a remainder. Taking off 360 degrees at a time would need more than five
// million steps for this numerator, which still fits a positive signed 32-bit value.
TEST_F(GpsHelpersTest, NormalizeDirectionOfAHugeAngleIsFastAndInRange) {
    const std::uint64_t out = ipRulesNs::NormalizeDirection(R(2000000000, 1));
    EXPECT_LT(ipRulesNs::RationalNumerator(out), 360u);
    EXPECT_EQ(ipRulesNs::RationalDenominator(out), 1u);
}

// Parsing and checking are separate steps. The parser returns whatever numbers it reads, such as
// month 13, and gives all zeros when the text is not exactly ten characters long; the validity
// check then refuses numbers out of range.
TEST_F(GpsHelpersTest, DateStampParsingAndValidity) {
    struct Case {
        const char* text;
        std::array<std::uint32_t, 3> parsed;
        bool valid;
    };
    // Digits are read up to the first other character, so "1x" gives 1 and "0y" gives 0, and that
    // day 0 makes the date invalid. The day is not checked against the month's length.
    const Case cases[] = {
        {"2019:02:30", {2019, 2, 30}, true},  // day 30 is within 1..31
        {"2019:13:01", {2019, 13, 1}, false},
        {"201-02-03", {0, 0, 0}, false},     // nine characters
        {"2019-02-03", {2019, 2, 3}, true},  // separators are skipped
        {"0000:01:01", {0, 1, 1}, false},
        {"9999:12:31", {9999, 12, 31}, true},
        {"2019:00:10", {2019, 0, 10}, false},
        {"2019:1x:0y", {2019, 1, 0}, false},  // read like atoi
        {"2019:02:03 ", {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const auto parsed = ipRulesNs::ParseGpsDateStamp(c.text);
        EXPECT_EQ(parsed, c.parsed) << c.text;
        EXPECT_EQ(ipRulesNs::IsValidGpsDate(parsed), c.valid) << c.text;
    }
    // The largest unsigned year must fail too. Read as a signed number it would be -1 and would
    // slip past a check that has only an upper limit.
    EXPECT_FALSE(ipRulesNs::IsValidGpsDate({0xFFFFFFFFu, 1, 1}));
}

// The text has room for four year digits and two each for month and day. A number that needs more
// gives an empty string instead of a longer stamp.
TEST_F(GpsHelpersTest, DateStampFormatting) {
    EXPECT_EQ(ipRulesNs::FormatGpsDateStamp({2019, 2, 3}), "2019:02:03");
    EXPECT_EQ(ipRulesNs::FormatGpsDateStamp({10000, 1, 1}), "");
    EXPECT_EQ(ipRulesNs::FormatGpsDateStamp({2019, 100, 1}), "");
}

// Seconds may carry a fraction, so 5999/100, or 59.99, is still below the limit. Hour 24, minute
// 60 and a part with a zero denominator are each refused.
TEST_F(GpsHelpersTest, TimeValidity) {
    EXPECT_TRUE(ipRulesNs::IsValidGpsTime({R(23, 1), R(59, 1), R(5999, 100)}));
    EXPECT_FALSE(ipRulesNs::IsValidGpsTime({R(24, 1), R(0, 1), R(0, 1)}));
    EXPECT_FALSE(ipRulesNs::IsValidGpsTime({R(12, 1), R(60, 1), R(0, 1)}));
    EXPECT_FALSE(ipRulesNs::IsValidGpsTime({R(12, 1), R(0, 0), R(0, 1)}));
}

TEST_F(GpsHelpersTest, LatLonValidityChecksReferencesAndLimits) {
    GpsRecordExtended block;
    block.latitudeRef = 'N';
    block.longitudeRef = 'W';
    // Each part is checked on its own as a whole number, with the limit itself allowed. That is
    // why 90 degrees, 60 minutes and 60.999 seconds pass together although their sum lies beyond
    // 90 degrees.
    block.latitude = {R(90, 1), R(60, 1), R(60999, 1000)};  // 60.999 passes as 60
    block.longitude = {R(180, 1), R(0, 1), R(0, 1)};
    EXPECT_TRUE(ipRulesNs::IsValidLatLon(block, true));
    block.latitude[0] = R(91, 1);
    EXPECT_FALSE(ipRulesNs::IsValidLatLon(block, true));
    // The flag turns the degree limits on. Without it 91 degrees passes, but the reference letters
    // are still checked, as the last expectation shows.
    EXPECT_TRUE(ipRulesNs::IsValidLatLon(block, false));
    block.latitude[0] = R(90, 1);
    block.longitude[1] = R(0, 0);
    EXPECT_FALSE(ipRulesNs::IsValidLatLon(block, true));
    // The valid minutes are put back first, so that the reference letter is the only thing left
    // that can make the next check fail.
    block.longitude[1] = R(0, 1);
    block.longitudeRef = 'X';
    EXPECT_FALSE(ipRulesNs::IsValidLatLon(block, false));
}

// Fills the plain fields as well as the version and status of the extension, so that a block
// written from it has something to compare at each offset the layout test reads.
GpsRecordExtended FullBlock() {
    GpsRecordExtended b;
    b.latitude = {R(35, 1), R(39, 1), R(30960, 1000)};
    b.latitudeRef = 'N';
    b.longitude = {R(139, 1), R(44, 1), R(43440, 1000)};
    b.longitudeRef = 'E';
    b.altitude = R(40, 1);
    b.altitudeRef = 1;
    b.direction = R(12345, 100);
    b.directionRef = 'T';
    b.date = {2020, 6, 1};
    b.time = {R(12, 1), R(30, 1), R(45, 1)};
    ipRulesNs::SetMapDatum(&b, "WGS-84");
    b.version = {2, 3, 0, 0};
    b.status = 1;
    return b;
}

// Fields follow each other without alignment padding, which is why many offsets are odd. Eight
// header bytes come first, a rational takes eight bytes and a reference letter one. The 64-byte
// datum runs from 115 to 178, and the extension adds four version words and the status, 179 + 16 +
// 4 = 199 bytes.
TEST_F(GpsHelpersTest, BlockLayoutIsLittleEndianAtTheFixedOffsets) {
    const auto bytes = ipRulesNs::PackGpsBlock(FullBlock(), 199);
    ASSERT_EQ(bytes.size(), 199u);
    const ipRulesNs::RecordReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.u64(0), 0u);    // header left to the applier
    EXPECT_EQ(r.u32(8), 1u);    // degrees: denominator first
    EXPECT_EQ(r.u32(12), 35u);  //          then numerator
    EXPECT_EQ(r.u8(32), 'N');
    // Longitude starts at 33. Adding 16 skips the degrees and minutes, and adding 4 skips the
    // denominator of the seconds.
    EXPECT_EQ(r.u32(33 + 16 + 4), 43440u);  // longitude seconds numerator
    EXPECT_EQ(r.u8(57), 'E');
    EXPECT_EQ(r.u64(58), R(40, 1));
    EXPECT_EQ(r.u32(66), 1u);
    EXPECT_EQ(r.u64(70), R(12345, 100));
    EXPECT_EQ(r.u8(78), 'T');
    EXPECT_EQ(r.u32(79), 2020u);
    EXPECT_EQ(r.u32(87), 1u);
    EXPECT_EQ(r.u64(91 + 16), R(45, 1));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 115)), "WGS-84");
    EXPECT_EQ(r.u32(179), 2u);
    EXPECT_EQ(r.u32(183), 3u);
    EXPECT_EQ(r.u32(195), 1u);

    // Packing the unpacked block again compares the whole 199 bytes, so it also covers fields that
    // have no expectation of their own above.
    const auto unpacked = ipRulesNs::UnpackGpsBlock(bytes.data(), bytes.size(), 199);
    EXPECT_EQ(ipRulesNs::PackGpsBlock(unpacked, 199), bytes);
    EXPECT_EQ(ipRulesNs::PackGpsBlock(FullBlock(), 179).size(), 179u);
}

TEST_F(GpsHelpersTest, ShortRecordsReadAsZeroPaddedAndLongOnesAsTheBlockAlone) {
    auto bytes = ipRulesNs::PackGpsBlock(FullBlock(), 199);
    // 58 bytes end just after the longitude reference at offset 57. The fields after it then read
    // as zero or empty instead of making the call fail.
    const auto shortBlock = ipRulesNs::UnpackGpsBlock(bytes.data(), 58, 199);
    EXPECT_EQ(shortBlock.longitudeRef, 'E');
    EXPECT_EQ(shortBlock.altitude, 0u);
    EXPECT_TRUE(shortBlock.mapDatum.empty());
    EXPECT_EQ(shortBlock.status, 0u);

    // The filler is not zero, so a read past the block's 199 bytes would show up in the repacked
    // bytes.
    bytes.resize(400, 0xAB);
    const auto longBlock = ipRulesNs::UnpackGpsBlock(bytes.data(), bytes.size(), 199);
    EXPECT_EQ(ipRulesNs::PackGpsBlock(longBlock, 199),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 199));
    // A 179-byte block does not read the extension even when the record holds it.
    const auto plain = ipRulesNs::UnpackGpsBlock(bytes.data(), bytes.size(), 179);
    EXPECT_EQ(plain.status, 0u);
    EXPECT_EQ(plain.version[0], 0u);
}

// The field holds 64 bytes, but the last one is kept for the NUL, so 63 bytes of text fit. The
// final 'D' is at 115 + 62 and the NUL at 115 + 63.
TEST_F(GpsHelpersTest, MapDatumIsCutTo63BytesAndKeepsItsNul) {
    GpsRecordExtended b = FullBlock();
    ipRulesNs::SetMapDatum(&b, std::string(70, 'D'));
    EXPECT_EQ(b.mapDatum.size(), 63u);
    const auto bytes = ipRulesNs::PackGpsBlock(b, 179);
    EXPECT_EQ(bytes[115 + 62], 'D');
    EXPECT_EQ(bytes[115 + 63], 0);

    // A foreign record whose datum field has no NUL still reads 63 bytes at most.
    auto foreign = bytes;
    for (std::size_t i = 115; i < 179; ++i)
        foreign[i] = 'x';
    EXPECT_EQ(ipRulesNs::UnpackGpsBlock(foreign.data(), foreign.size(), 179).mapDatum,
              std::string(63, 'x'));
    // The explicit length keeps the NUL inside the view; a plain literal would already end there.
    // The datum is cut at that NUL, so "cd" is not stored.
    ipRulesNs::SetMapDatum(&b, std::string_view("ab\0cd", 5));
    EXPECT_EQ(b.mapDatum, "ab");
}

}  // namespace
