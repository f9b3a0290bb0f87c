// Offsets of capture times: their text, the offset a zone gives a reading (daylight saving
// included), and the offset a GPS fix implies, rounded to 15 minutes.
#include <gtest/gtest.h>

#include "meridel_report/time_zone.h"

namespace {

using namespace ipReportNs;

// A text that does not parse fails the test without stopping it. The fallback of 0 avoids reading
// an empty optional, so the other rows of a table still run.
long long At(const char* text) {
    const auto s = ClockSeconds(text);
    EXPECT_TRUE(s.has_value()) << text;
    return s.value_or(0);
}

// The sign stands for the whole offset, so hours and minutes are taken from the absolute value:
// -19800 is five and a half hours below zero and gives "-05:30", not a rounding down to -06.
TEST(TimeZone, OffsetsAsText) {
    const struct {
        long long seconds;
        const char* text;
    } cases[] = {
        {7200, "+02:00"},   {0, "+00:00"},      {-19800, "-05:30"},
        {20700, "+05:45"},  {-34200, "-09:30"}, {50400, "+14:00"},
        {-43200, "-12:00"}, {3659, "+01:00"},  // seconds have no place in the text
    };
    for (const auto& c : cases)
        EXPECT_EQ(OffsetText(c.seconds), c.text) << c.seconds;
}

// Each text goes through two functions: one reads the zone it carries, the other puts "+02:00" in
// its place. Relabelling leaves the clock digits as they are, so the moment changes. A malformed
// zone such as "+1:00" counts as no offset, yet it is still replaced rather than kept in front of
// the new one.
TEST(TimeZone, OffsetsOfDateTexts) {
    const struct {
        const char* text;
        std::optional<int> offset;
        const char* relabelled;  // with "+02:00"; nullptr: no clock to carry a zone
    } cases[] = {
        {"2010-12-12T12:41:35.00+01:00", 3600, "2010-12-12T12:41:35.00+02:00"},
        {"2013-01-30T19:30:52Z", 0, "2013-01-30T19:30:52+02:00"},
        {"2019-07-24T11:25:57+0300", 10800, "2019-07-24T11:25:57+02:00"},
        {"2005-08-03T18:59:18-04:00", -14400, "2005-08-03T18:59:18+02:00"},
        {"2022-03-31T11:31:56", std::nullopt, "2022-03-31T11:31:56+02:00"},
        {"2022-03-31T11:31", std::nullopt, "2022-03-31T11:31+02:00"},
        {"2022-03-31T11:31-08:00", -28800, "2022-03-31T11:31+02:00"},
        {"2022:03:31 11:31:56", std::nullopt, "2022:03:31 11:31:56+02:00"},
        {"2022-03-31", std::nullopt, nullptr},
        {"2022-03-31T11:31:56+1:00", std::nullopt, "2022-03-31T11:31:56+02:00"},
        {"", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTextOffset(c.text), c.offset) << c.text;
        const auto relabelled = WithOffset(c.text, "+02:00");
        EXPECT_EQ(relabelled.has_value(), c.relabelled != nullptr) << c.text;
        // Both sides are checked because a mismatch was only recorded above. Without the test a
        // failing row would read an empty optional or compare with a null pointer.
        if (relabelled && c.relabelled) {
            EXPECT_EQ(*relabelled, c.relabelled) << c.text;
        }
    }
    EXPECT_EQ(OffsetSeconds("+02:00"), 7200);
    EXPECT_EQ(OffsetSeconds("-05:30"), -19800);
    // The parser wants the exact form: a sign, two digits, a colon, two digits. A missing sign,
    // one hour digit, added seconds or 24 hours give no value instead of a partial one.
    for (const char* blank : {"   :  ", "", "+2:00", "+02:00:00", "02:00", "+24:00"})
        EXPECT_FALSE(OffsetSeconds(blank).has_value()) << blank;
}

// Readings are counted in seconds from 1970 without any zone. Both date forms are read, but
// ClockText writes dashes and a T, so the colon form comes back changed. The -1 covers readings
// before 1970, where the day has to round down and not toward zero.
TEST(TimeZone, ClockReadingsRoundTrip) {
    EXPECT_EQ(ClockText(At("2023-10-06T22:53:51")), "2023-10-06T22:53:51");
    EXPECT_EQ(ClockText(At("2024:02:29 00:00:00")), "2024-02-29T00:00:00");
    EXPECT_EQ(At("1970-01-01T00:00:00"), 0);
    EXPECT_EQ(ClockText(-1), "1969-12-31T23:59:59");
    for (const char* bad : {"2023-02-29T10:00:00", "2023-10-06T24:00:00", "0000:00:00 00:00:00",
                            "2023-10-06", "2023-10:06T10:00:00", "    :  :     :  :  "})
        EXPECT_FALSE(ClockSeconds(bad).has_value()) << bad;
}

// The offset is the camera clock less the GPS time. In the first row that is 2:01:41, or 7301
// seconds; 7301 / 900 is 8.1, which rounds to 8 quarters, 7200. The rows at 450 and 449 seconds
// fix the rounding border, and the last ones show that results beyond the real zones are refused,
// not clamped.
TEST(TimeZone, InfersTheOffsetFromAGpsFixToTheQuarterHour) {
    const struct {
        const char* clock;
        const char* gps;
        std::optional<long long> offset;
    } cases[] = {
        {"2023-10-06T22:53:51", "2023-10-06T20:52:10", 7200},    // the fix a little older
        {"2006-05-26T11:48:48", "2006-05-26T10:47:24", 3600},    // 1:01:24 rounds down
        {"2010-05-15T17:12:05", "2010-05-15T15:12:07", 7200},    // 1:59:58 rounds up
        {"2017-10-03T10:58:29", "2017-10-03T14:58:14", -14400},  // a negative offset
        {"2020-01-01T12:00:00", "2020-01-01T06:13:00", 20700},   // +05:45 to the quarter
        {"2020-01-01T12:07:30", "2020-01-01T12:00:00", 900},     // a half rounds away from 0
        {"2020-01-01T11:52:30", "2020-01-01T12:00:00", -900},
        {"2020-01-01T12:07:29", "2020-01-01T12:00:00", 0},
        {"2023-10-07T00:10:00", "2023-10-06T22:09:30", 7200},          // the clock past midnight
        {"2023-10-06T20:00:00", "2023-10-07T01:00:00", -18000},        // the fix past midnight
        {"2024-01-01T09:30:00", "2023-12-31T19:30:00", 50400},         // +14:00, across the year
        {"2024-01-01T09:30:00", "2023-12-31T18:30:00", std::nullopt},  // +15:00: no zone
        {"2024-01-01T00:00:00", "2024-01-01T12:30:00", std::nullopt},  // -12:30: no zone
        {"2024-01-05T00:00:00", "2024-01-01T00:00:00", std::nullopt},  // a stale date
    };
    for (const auto& c : cases)
        EXPECT_EQ(InferOffset(At(c.clock), At(c.gps)), c.offset) << c.clock << " " << c.gps;
}

TEST(TimeZone, NamedZonesFollowDaylightSaving) {
    std::string error;
    const auto paris = TimeZone::Parse("Europe/Paris", &error);
    ASSERT_TRUE(paris) << error;
    const auto york = TimeZone::Parse("America/New_York", &error);
    ASSERT_TRUE(york) << error;
    const auto fixed = TimeZone::Parse("+05:45", &error);
    ASSERT_TRUE(fixed) << error;
    const struct {
        // Borrowed from the pointers above, which must outlive the table. That is also why each
        // parse is asserted before its get() is used.
        const TimeZone* zone;
        const char* local;
        long long offset;
    } cases[] = {
        {paris.get(), "2023-07-01T12:00:00", 7200},  {paris.get(), "2023-01-15T12:00:00", 3600},
        {paris.get(), "2023-03-26T02:30:00", 3600},  // skipped hour: the offset before it
        {paris.get(), "2023-10-29T02:30:00", 7200},  // repeated hour: the first pass
        {york.get(), "2023-07-01T12:00:00", -14400}, {york.get(), "2023-12-01T23:59:59", -18000},
        {fixed.get(), "2023-07-01T12:00:00", 20700},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.zone->OffsetAtLocal(At(c.local)), c.offset) << c.local;
    // Moments either side of the autumn change, both shown as 02:30 local.
    EXPECT_EQ(paris->OffsetAtUtc(At("2023-10-29T00:30:00")), 7200);
    // The change falls at 01:00 UTC: 00:30 plus two hours and 01:30 plus one hour both read 02:30.
    // Only a lookup by UTC can tell them apart.
    EXPECT_EQ(paris->OffsetAtUtc(At("2023-10-29T01:30:00")), 3600);
    EXPECT_EQ(york->OffsetAtUtc(At("2024-01-01T03:00:00")), -18000);

    for (const char* bad : {"Mars/Olympus_Mons", "+25:00", "", "2:00"}) {
        // Cleared for each text, so that a message left by the previous one cannot pass for a new
        // one.
        error.clear();
        EXPECT_FALSE(TimeZone::Parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(TimeZone, MovieTimesNames) {
    EXPECT_EQ(ParseMovieTimes("utc"), MovieTimes::Utc);
    EXPECT_EQ(ParseMovieTimes("local"), MovieTimes::Local);
    EXPECT_FALSE(ParseMovieTimes("UTC").has_value());
    // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(MovieTimesName(MovieTimes::Local), "local");
}

}  // namespace
