// Reads the track points of a GPX file (versions 1.0 and 1.1): every point of every segment of
// every track, with its time and elevation. Routes and waypoints are not part of a track and are
// ignored. Points without a time or with coordinates out of range cannot place anything and are
// counted, not kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ipTrackNs {

struct TrackPoint {
    double time = 0;  // seconds since 1970-01-01T00:00:00Z
    double latitude = 0;
    double longitude = 0;
    std::optional<double> elevation;  // metres
    std::size_t segment = 0;          // points of one segment share the number
};

struct GpxRead {
    bool ok = false;
    std::string error;               // why the bytes are not a GPX file ("line 3: mismatched tag")
    std::vector<TrackPoint> points;  // in file order
    std::size_t segments = 0;
    std::size_t untimed = 0;  // points without a readable time
    std::size_t invalid = 0;  // points with missing or out-of-range coordinates
};

// Segment numbers start at firstSegment, so that the points of several files stay apart.
GpxRead ReadGpx(std::string_view bytes, std::size_t firstSegment = 0);

// "YYYY-MM-DDTHH:MM:SS[.fff][Z|+HH:MM|-HH:MM]" as seconds since the epoch (no zone: UTC, as GPX
// times are); nullopt when the text is not such a time.
std::optional<double> ParseIsoTime(std::string_view text);
// Seconds since the epoch as "YYYY-MM-DDTHH:MM:SSZ" (fractions dropped).
std::string FormatUtc(double time);

}  // namespace ipTrackNs
