// GPS tracks: reading GPX 1.0 and 1.1, refusing what is not GPX, positions by time (segments,
// gaps, points out of order) and camera clocks to UTC across a daylight-saving change.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "meridel_track/clock_fields.h"
#include "meridel_track/clock_zone.h"
#include "meridel_track/gpx_reader.h"
#include "meridel_track/track.h"

namespace {

using ipTrackNs::ClockZone;
using ipTrackNs::ParseClockFields;
using ipTrackNs::ReadGpx;
using ipTrackNs::Track;
using ipTrackNs::TrackMatch;
using ipTrackNs::TrackPoint;

// Binary mode hands the reader the exact bytes of the file. A file that cannot be opened yields an
// empty string, which ReadGpx refuses, so the caller's assertion on ok reports it.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(MERIDEL_EXAMPLES_DIR) + "/gpx/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The result is dereferenced unchecked, so pass only texts that ParseIsoTime accepts. Refused
// texts are tested by calling the parser directly.
double Utc(const char* text) {
    return *ipTrackNs::ParseIsoTime(text);
}

// ReadGpx keeps the points in file order and numbers the segments as it meets them. Sorting by
// time is left to Track, so front() and back() here speak of the file and not of the earliest and
// latest moments.
TEST(GpxReader, ReadsTheFixturesOfBothVersions) {
    const auto night = ReadGpx(Fixture("night-1.1.gpx"));
    ASSERT_TRUE(night.ok) << night.error;
    // 201 minutes less the 19 of the gap, then 31; the waypoint and route point are not read.
    EXPECT_EQ(night.points.size(), 182u + 31u);
    EXPECT_EQ(night.segments, 2u);
    EXPECT_EQ(night.points.front().segment, 0u);
    EXPECT_EQ(night.points.back().segment, 1u);
    // Written out of order: the first point in the file is the fifth in time.
    EXPECT_EQ(night.points.front().time, Utc("2023-10-28T22:04:00Z"));
    EXPECT_DOUBLE_EQ(night.points.front().latitude, 48.802);
    EXPECT_DOUBLE_EQ(*night.points.front().elevation, 32.0);

    // The second argument is the number given to the first segment, not a count: one segment is
    // read and its points carry 7. Numbers can thus stay distinct when points of several files are
    // put together.
    const auto day = ReadGpx(Fixture("day-1.0.gpx"), 7);
    ASSERT_TRUE(day.ok) << day.error;
    EXPECT_EQ(day.points.size(), 121u);
    EXPECT_EQ(day.segments, 1u);
    EXPECT_EQ(day.points.front().segment, 7u);
    EXPECT_EQ(day.points.back().time, Utc("2023-07-14T11:00:00Z"));
}

// There are two levels of refusal. A document that is not well-formed GPX fails as a whole and
// yields no points, while a bad point inside a good document is skipped and counted, and reading
// goes on.
TEST(GpxReader, RefusesWhatIsNotGpxAndCountsUnusablePoints) {
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        // Points that were kept, points with usable coordinates but no usable time, and points
        // with unusable coordinates. In the row of unusable points, latitude 91, the missing
        // longitude and "x" make 3 invalid; the absent time and 30 February make 2 untimed; one
        // point remains. A point outside a segment enters none of the counts.
        std::size_t points, untimed, invalid;
    };
    // Left open on purpose: each row that uses it appends its own content and closes the element,
    // except the truncated one.
    const std::string head = "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">";
    const Case cases[] = {
        {"empty", "", false, 0, 0, 0},
        {"not xml", "lat,lon,time\n1,2,3\n", false, 0, 0, 0},
        {"truncated", head + "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2023-01-01T00:00:00Z",
         false, 0, 0, 0},
        {"other root", "<kml><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></kml>", false,
         0, 0, 0},
        {"other namespace",
         "<gpx xmlns=\"urn:x\"><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2023-01-01T00:00:00Z"
         "</time></trkpt></trkseg></trk></gpx>",
         false, 0, 0, 0},
        {"unusable points",
         head + "<trk><trkseg>"
                "<trkpt lat=\"91\" lon=\"2\"><time>2023-01-01T00:00:00Z</time></trkpt>"
                "<trkpt lat=\"1\"><time>2023-01-01T00:00:00Z</time></trkpt>"
                "<trkpt lat=\"x\" lon=\"2\"><time>2023-01-01T00:00:00Z</time></trkpt>"
                "<trkpt lat=\"1\" lon=\"2\"/>"
                "<trkpt lat=\"1\" lon=\"2\"><time>2023-02-30T00:00:00Z</time></trkpt>"
                "<trkpt lat=\"1\" lon=\"2\"><time>2023-01-01T00:00:00+01:00</time><ele>high</ele>"
                "</trkpt></trkseg></trk></gpx>",
         true, 1, 2, 3},
        {"no namespace, point outside a segment",
         "<gpx><trk><trkpt lat=\"1\" lon=\"2\"><time>2023-01-01T00:00:00Z</time></trkpt>"
         "<trkseg><trkpt lat=\"1\" lon=\"2\"><time>2023-01-01T00:00:00Z</time></trkpt></trkseg>"
         "</trk></gpx>",
         true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = ReadGpx(c.bytes);
        EXPECT_EQ(read.ok, c.ok) << read.error;
        // The error text and the flag must agree: a message on every failure and none on success,
        // even when points were skipped.
        EXPECT_EQ(read.ok, read.error.empty());
        EXPECT_EQ(read.points.size(), c.points);
        EXPECT_EQ(read.untimed, c.untimed);
        EXPECT_EQ(read.invalid, c.invalid);
    }
    // The index picks the row "unusable points", so a row added before it must move this number
    // too.
    const auto unusable = ReadGpx(cases[5].bytes);
    ASSERT_EQ(unusable.points.size(), 1u);
    // The surviving point was written as midnight at +01:00, one hour ahead of UTC, so it falls on
    // the last day of the year before.
    EXPECT_EQ(unusable.points[0].time, Utc("2022-12-31T23:00:00Z"));
    // An elevation that is not a number is dropped without costing the point, since time and
    // coordinates are enough to place it.
    EXPECT_FALSE(unusable.points[0].elevation);
}

TEST(GpxReader, IsoTimes) {
    EXPECT_EQ(Utc("1970-01-01T00:00:00Z"), 0);
    // A time without a zone is taken as UTC, not as the local time of the machine, so results do
    // not depend on where the test runs.
    EXPECT_EQ(Utc("2024-02-29T12:00:00"), Utc("2024-02-29T12:00:00Z"));
    // Fractions survive, which is why times are held as double.
    EXPECT_DOUBLE_EQ(Utc("2023-10-29T01:00:00.250Z") - Utc("2023-10-29T01:00:00Z"), 0.25);
    EXPECT_EQ(Utc("2023-10-29T03:00:00+0200"), Utc("2023-10-29T01:00:00Z"));
    EXPECT_EQ(Utc("2023-10-28T20:00:00-05:00"), Utc("2023-10-29T01:00:00Z"));
    for (const char* bad :
         {"2023-13-01T00:00:00Z", "2023-02-29T00:00:00Z", "2023-01-01", "2023-01-01T00:00:00+25:00",
          "2023-01-01T00:00:00.Z", "2023-01-01T00:00:00 UTC"})
        EXPECT_FALSE(ipTrackNs::ParseIsoTime(bad)) << bad;
    EXPECT_EQ(ipTrackNs::FormatUtc(Utc("2023-10-28T23:59:59Z") + 1), "2023-10-29T00:00:00Z");
    // This time is -2 seconds. Formatting must round the day down for it to land on the last day
    // of 1969.
    EXPECT_EQ(ipTrackNs::FormatUtc(Utc("1969-12-31T23:59:58Z")), "1969-12-31T23:59:58Z");
}

TrackPoint At(const char* time, double lat, double lon, std::size_t segment = 0) {
    TrackPoint p;
    p.time = Utc(time);
    p.latitude = lat;
    p.longitude = lon;
    // The elevation is tied to the latitude, so an interpolated point can be checked on both:
    // latitude 0.75 must come with elevation 7.5.
    p.elevation = lat * 10;
    p.segment = segment;
    return p;
}

// Track sorts the points, finds the two around the asked time and interpolates between them in
// proportion to time. At 00:00:30, 90 of the 120 seconds since 23:59 have passed, so latitude 0 to
// 1 gives 0.75. On a point itself the gap is 0; outside the track it is the time to the nearest
// end.
TEST(Track, PositionsByTime) {
    // Given out of order; the second segment starts 2 minutes after the first ends.
    const Track track({
        At("2023-10-29T00:01:00Z", 1.0, 10.0),
        At("2023-10-28T23:59:00Z", 0.0, 10.0),
        At("2023-10-29T00:20:00Z", 3.0, 12.0),  // 19 minutes after the one before
        At("2023-10-29T00:24:00Z", 5.0, 179.0, 1),
        At("2023-10-29T00:22:00Z", 4.0, 12.0, 1),
        At("2023-10-29T00:26:00Z", 5.0, -179.0, 1),
    });
    ASSERT_EQ(track.size(), 6u);
    struct Case {
        const char* time;
        TrackMatch::Kind kind;
        double lat, lon, elevation, gapSeconds;
    };
    using K = TrackMatch::Kind;
    // The row at 00:21 lies in a hole of only 120 seconds, well inside the limit of 300, and is
    // still refused because the segment changes there. In the last row, three quarters of the two
    // degrees from 179 to -179 give 180.5, which is written as -179.5; plain averaging would pass
    // through longitude 0.
    const Case cases[] = {
        {"2023-10-29T00:00:00Z", K::Position, 0.5, 10.0, 5.0, 120},  // across midnight
        {"2023-10-28T23:59:00Z", K::Position, 0.0, 10.0, 0.0, 0},    // on the first point
        {"2023-10-29T00:00:30Z", K::Position, 0.75, 10.0, 7.5, 120},
        {"2023-10-28T23:58:00Z", K::BeforeTrack, 0, 0, 0, 60},
        {"2023-10-29T00:27:00Z", K::AfterTrack, 0, 0, 0, 60},
        {"2023-10-29T00:10:00Z", K::InGap, 0, 0, 0, 19 * 60},
        {"2023-10-29T00:21:00Z", K::BetweenSegments, 0, 0, 0, 120},
        {"2023-10-29T00:23:00Z", K::Position, 4.5, 95.5, 45.0, 120},
        {"2023-10-29T00:25:30Z", K::Position, 5.0, -179.5, 50.0, 120},  // the short way round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // The second argument is the longest hole, in seconds, that may be interpolated. The 19
        // minutes from 00:01 to 00:20 are 1140 seconds and exceed it.
        const TrackMatch m = track.Locate(Utc(c.time), 300);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_DOUBLE_EQ(m.gapSeconds, c.gapSeconds);
        // Only a Position has coordinates to compare; the zeros in the other rows are fillers and
        // are not checked.
        if (c.kind != K::Position) continue;
        EXPECT_NEAR(m.latitude, c.lat, 1e-9);
        EXPECT_NEAR(m.longitude, c.lon, 1e-9);
        ASSERT_TRUE(m.elevation);
        EXPECT_NEAR(*m.elevation, c.elevation, 1e-9);
    }
    // A larger allowed gap interpolates across it, but never across segments.
    const TrackMatch wide = track.Locate(Utc("2023-10-29T00:10:00Z"), 3600);
    EXPECT_EQ(wide.kind, K::Position);
    // The time is 9 of 19 minutes past the point at latitude 1, on the way to latitude 3.
    EXPECT_NEAR(wide.latitude, 1.0 + 2.0 * 9 / 19, 1e-9);
    EXPECT_EQ(track.Locate(Utc("2023-10-29T00:21:00Z"), 3600).kind, K::BetweenSegments);
    EXPECT_EQ(Track({}).Locate(0, 300).kind, K::EmptyTrack);
}

// A change of segment number between two neighbours is not a break by itself. At 00:02:30 the
// neighbours belong to segments 0 and 1, but segment 1 runs from 00:01 to 00:03 and covers the
// moment, so the result is 2.5. At 00:04 no segment is running, and the answer is a break although
// the 180 seconds are within the limit.
TEST(Track, OverlappingSegmentsInterpolateBetweenTheirPoints) {
    // Two devices on one walk: their points interleave in time; only outside both is a break.
    const Track track({
        At("2023-01-01T00:00:00Z", 0.0, 0.0, 0),
        At("2023-01-01T00:02:00Z", 2.0, 0.0, 0),
        At("2023-01-01T00:01:00Z", 1.0, 0.0, 1),
        At("2023-01-01T00:03:00Z", 3.0, 0.0, 1),
        At("2023-01-01T00:06:00Z", 6.0, 0.0, 2),
    });
    EXPECT_NEAR(track.Locate(Utc("2023-01-01T00:00:30Z"), 300).latitude, 0.5, 1e-9);
    EXPECT_NEAR(track.Locate(Utc("2023-01-01T00:02:30Z"), 300).latitude, 2.5, 1e-9);
    EXPECT_EQ(track.Locate(Utc("2023-01-01T00:04:00Z"), 300).kind,
              TrackMatch::Kind::BetweenSegments);
}

TEST(Track, GapDistanceIsGreatCircle) {
    // One degree of latitude on the mean sphere, and across the antimeridian.
    EXPECT_NEAR(ipTrackNs::DistanceMetres(0, 0, 1, 0), 111195.1, 0.5);
    // The longitudes differ by 359 degrees as numbers but by one degree on the ground, so the
    // result must equal the line above.
    EXPECT_NEAR(ipTrackNs::DistanceMetres(0, 179.5, 0, -179.5), 111195.1, 0.5);
    const Track track({At("2023-01-01T00:00:00Z", 0, 0), At("2023-01-01T01:00:00Z", 1, 0)});
    // The hour between the points is over the limit, so no position is given, yet the match still
    // reports how far apart they lie.
    EXPECT_NEAR(track.Locate(Utc("2023-01-01T00:30:00Z"), 300).gapMetres, 111195.1, 0.5);
}

// ToUtc subtracts the offset that holds at the reading: 00:30 at +02:00 is 22:30 on the day
// before, and at -05:30 it is 06:00. For a named zone the offset itself depends on the reading,
// which is ambiguous or missing around a change; the two rows at 02:30 fix the choice for both
// cases.
TEST(ClockZone, OffsetsAndNamedZonesAcrossDaylightSaving) {
    std::string error;
    struct Case {
        const char* zone;
        const char* clock;
        const char* utc;
    };
    const Case cases[] = {
        {"+02:00", "2023-10-29T00:30:00", "2023-10-28T22:30:00Z"},
        {"-0530", "2023-10-29T00:30:00", "2023-10-29T06:00:00Z"},
        {"Z", "2023-10-29T00:30:00", "2023-10-29T00:30:00Z"},
        {"Europe/Paris", "2023-10-29T01:30:00", "2023-10-28T23:30:00Z"},  // summer time
        {"Europe/Paris", "2023-10-29T03:30:00", "2023-10-29T02:30:00Z"},  // winter time
        {"Europe/Paris", "2023-10-29T02:30:00", "2023-10-29T00:30:00Z"},  // twice: the first
        {"Europe/Paris", "2023-03-26T02:30:00", "2023-03-26T01:30:00Z"},  // never: offset before
        {"America/New_York", "2023-07-14T06:00:00", "2023-07-14T10:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.clock);
        const auto zone = ClockZone::Parse(c.zone, &error);
        ASSERT_TRUE(zone) << error;
        EXPECT_EQ(ipTrackNs::FormatUtc(
                      static_cast<double>(zone->ToUtc(*ipTrackNs::ParseClockReading(c.clock)))),
                  c.utc);
    }
    // A fixed offset needs its sign, so "02:00" is not taken as one. Each refusal must also leave
    // a message, hence the clearing before each call.
    for (const char* bad : {"", "+25:00", "+02:", "Mars/Olympus", "02:00", "+02:00:00:00"}) {
        error.clear();
        EXPECT_FALSE(ClockZone::Parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// The number of fields decides their meaning: one is seconds, two are hours and minutes, three add
// seconds. So "-45" is 45 seconds but "1:30" is 5400. The leading field may exceed a day, as 26
// hours do, while a minute field of 60 is refused.
TEST(ClockZone, SignedDurations) {
    struct Case {
        const char* text;
        std::optional<long> seconds;
    };
    const Case cases[] = {
        {"+01:00:30", 3630},  {"-00:02:00", -120},    {"1:30", 5400},
        {"-45", -45},         {"26:00:00", 93600},    {"", std::nullopt},
        {"+", std::nullopt},  {"1:60", std::nullopt}, {"1:2:3:4", std::nullopt},
        {"1h", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ipTrackNs::ParseSignedDuration(c.text), c.seconds) << c.text;
    // A camera reading has no zone of its own; one that carries a zone is refused here, because
    // the zone is supplied separately through ClockZone.
    EXPECT_FALSE(ipTrackNs::ParseClockReading("2023-10-29T00:30:00Z"));
}

// Seconds are required here, and a zone after them is accepted. The fields must name a real
// moment: 29 February passes in 2020 and fails in 2021, and the zero and blank dates fail as well.
TEST(ClockFields, ParsesRealMomentsOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"2021-06-15T14:30:45", true},
        {"2021:06:15 14:30:45", true},
        {"2021-06-15T14:30:45+02:00", true},
        {"2020-02-29T00:00:00", true},
        {"2021-02-29T00:00:00", false},
        {"2021-06-15T24:00:00", false},
        {"2021-13-01T00:00:00", false},
        {"0000-00-00T00:00:00", false},
        {"2021-06-15", false},
        {"2021-06-15T14:30", false},
        {"2021/06/15 14:30:45", false},
        {"    -  -  T  :  :  ", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(ParseClockFields(text).has_value(), valid) << text;
    const auto c = ParseClockFields("2021:06:15 14:30:45");
    ASSERT_TRUE(c);
    // Packing the fields into one decimal number checks three of them at once and shows the whole
    // date if it fails.
    EXPECT_EQ(c->year * 10000 + c->month * 100 + c->day, 20210615);
    EXPECT_EQ(c->hour * 10000 + c->minute * 100 + c->second, 143045);
}

}  // namespace
