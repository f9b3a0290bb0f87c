// Shifts: the text of a shift into seconds, and dates moved in their own form across days,
// months, years and leap days.
#include <gtest/gtest.h>

#include "meridel_report/report.h"

namespace {

TEST(TimeShift, ParsesTheShiftForms) {
    const struct {
        const char* text;
        std::int64_t seconds;
    } good[] = {
        {"+1:00", 3600}, {"-0:30:15", -1815},       {"+2 03:00", 2 * 86400 + 3 * 3600},
        {"1:30", 5400},  {"-10 00:00:01", -864001}, {"+36:00", 36 * 3600},
        {"+0:00", 0},
    };
    for (const auto& c : good) {
        std::int64_t seconds = 7;
        EXPECT_EQ(ipReportNs::ParseTimeShift(c.text, &seconds), "") << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
    }
    for (const char* bad : {"", "+", "+1", "1:", "+1:60", "+1:00:60", "+1:00:", "+1:00 ", "1h",
                            "+2  03:00", "+2 03", "++1:00", "+1:0a", "+1:00:00:00", " +1:00"}) {
        std::int64_t seconds = 7;
        EXPECT_NE(ipReportNs::ParseTimeShift(bad, &seconds), "") << bad;
        EXPECT_EQ(seconds, 7) << bad;
    }
}

TEST(TimeShift, MovesDatesInTheirOwnForm) {
    const std::int64_t h = 3600, d = 86400;
    const struct {
        const char* text;
        std::int64_t seconds;
        const char* moved;  // nullptr: not a moment, left alone
    } cases[] = {
        {"2022:01:02 03:04:05", 90 * 60, "2022:01:02 04:34:05"},
        {"2021:12:31 23:30:00", h, "2022:01:01 00:30:00"},      // year rollover
        {"2022:03:01 00:10:00", -h, "2022:02:28 23:10:00"},     // back into February
        {"2024:02:28 23:00:00", 2 * h, "2024:02:29 01:00:00"},  // leap day
        {"2024:02:29 12:00:00", 366 * d, "2025:03:01 12:00:00"},
        {"1900:02:28 12:00:00", d, "1900:03:01 12:00:00"},  // no leap day in 1900
        {"2000:02:28 12:00:00", d, "2000:02:29 12:00:00"},
        {"2022:01:31 22:00:00", -(30 * d + 60), "2022:01:01 21:59:00"},
        // XMP: zone and sub-seconds kept, a clock without seconds, a date alone by whole days.
        {"2022-01-02T23:59:59.25+02:00", 1, "2022-01-03T00:00:00.25+02:00"},
        {"2022-01-02T10:00Z", -11 * h, "2022-01-01T23:00Z"},
        {"2022-01-02T10:00", 30, nullptr},  // seconds cannot be written back
        {"2022-01-31", d + 5 * h, "2022-02-01"},
        {"2022-01-31", -5 * h, "2022-01-31"},
        // No moment: blank, zero, impossible, out of the four-digit years.
        {"    :  :     :  :  ", h, nullptr},
        {"0000:00:00 00:00:00", h, nullptr},
        {"2022:02:30 00:00:00", h, nullptr},
        {"2022:01:01 24:00:00", h, nullptr},
        {"9999:12:31 23:00:00", h, nullptr},
        {"2022", h, nullptr},
    };
    for (const auto& c : cases) {
        const auto moved = ipReportNs::ShiftDateText(c.text, c.seconds);
        if (c.moved)
            EXPECT_EQ(moved.value_or("(none)"), c.moved) << c.text;
        else
            EXPECT_FALSE(moved) << c.text << " gave " << *moved;
    }
}

TEST(TimeShift, MovesADateAndItsClockHeldApart) {
    std::string date = "2022-12-31", clock = "23:30:00+01:00";
    EXPECT_TRUE(ipReportNs::ShiftDateAndClock(&date, &clock, 3600));
    EXPECT_EQ(date, "2023-01-01");
    EXPECT_EQ(clock, "00:30:00+01:00");
    std::string compactDate = "20240301", compactClock = "001500-0500";
    EXPECT_TRUE(ipReportNs::ShiftDateAndClock(&compactDate, &compactClock, -1800));
    EXPECT_EQ(compactDate, "20240229");
    EXPECT_EQ(compactClock, "234500-0500");
    std::string alone = "2022-01-01";
    EXPECT_TRUE(ipReportNs::ShiftDateAndClock(&alone, nullptr, -86400 - 60));
    EXPECT_EQ(alone, "2021-12-31");
    std::string badDate = "2022-13-01", keptClock = "10:00:00";
    EXPECT_FALSE(ipReportNs::ShiftDateAndClock(&badDate, &keptClock, 60));
    EXPECT_EQ(badDate, "2022-13-01");
    EXPECT_EQ(keptClock, "10:00:00");
}

}  // namespace
