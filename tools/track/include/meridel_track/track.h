// The points of one or more GPX files in time order, and the position they give for a moment:
// linear interpolation in time between the two points around it, no further apart than the
// largest gap allowed, and not across the break between two segments (a moment that no segment's
// time span covers). Segments that overlap in time, as the tracks of two devices do, interpolate
// between their neighbouring points.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "meridel_track/gpx_reader.h"

namespace ipTrackNs {

struct TrackMatch {
    enum class Kind { Position, BeforeTrack, AfterTrack, InGap, BetweenSegments, EmptyTrack };
    Kind kind = Kind::EmptyTrack;
    double latitude = 0;
    double longitude = 0;
    std::optional<double> elevation;
    // The two points around the moment (equal for an exact match or outside the track): their
    // time apart and great-circle distance. Outside the track, gapSeconds is the time to the
    // nearest end.
    double gapSeconds = 0;
    double gapMetres = 0;
};

class Track {
  public:
    // Takes the points in any order; keeps them sorted by time (stable, so that points of equal
    // time keep their file order).
    explicit Track(std::vector<TrackPoint> points);

    std::size_t size() const { return points_.size(); }
    const std::vector<TrackPoint>& points() const { return points_; }

    TrackMatch Locate(double time, double maxGapSeconds) const;

  private:
    bool Covered(double time) const;

    std::vector<TrackPoint> points_;
    struct Span {
        double first, last;
    };
    std::vector<Span> spans_;  // each segment's time span, by segment number
};

// Great-circle distance in metres on a sphere of the mean Earth radius.
double DistanceMetres(double lat1, double lon1, double lat2, double lon2);

}  // namespace ipTrackNs
