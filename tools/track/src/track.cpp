/*
 * Sorts track points by time once, at construction, then answers where the track was at a given
 * moment. The constructor also records the first and last time of each segment. Locate
 * binary-searches the sorted points and returns an exact point, a linear interpolation between two
 * neighbours, or the reason there is no position. It consults the segment spans only when the
 * neighbours belong to different segments.
 */
#include "meridel_track/track.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ipTrackNs {
namespace {

constexpr double kEarthRadiusMetres = 6371008.8;
constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees) {
    return degrees * kPi / 180.0;
}

}  // namespace

double DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
    // Haversine: well conditioned for the short distances between track points.
    const double dLat = Radians(lat2 - lat1);
    const double dLon = Radians(lon2 - lon1);
    const double a =
        std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(Radians(lat1)) * std::cos(Radians(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push the root just above 1 for near-antipodal points, where asin would return
    // NaN.
    return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

Track::Track(std::vector<TrackPoint> points) : points_(std::move(points)) {
    // Stable, so points with equal times keep their input order and Locate's exact match returns
    // the earliest given.
    std::stable_sort(points_.begin(), points_.end(),
                     [](const TrackPoint& a, const TrackPoint& b) { return a.time < b.time; });
    std::map<std::size_t, Span> spans;
    for (const TrackPoint& p : points_) {
        auto [it, added] = spans.try_emplace(p.segment, Span{p.time, p.time});
        if (!added) it->second.last = p.time;  // points are in time order
    }
    for (const auto& [segment, span] : spans)
        spans_.push_back(span);
}

bool Track::Covered(double time) const {
    // Strict bounds: a segment holding a single point covers nothing.
    return std::any_of(spans_.begin(), spans_.end(),
                       [&](const Span& s) { return s.first < time && time < s.last; });
}

TrackMatch Track::Locate(double time, double maxGapSeconds) const {
    TrackMatch match;
    if (points_.empty()) return match;
    const auto next = std::lower_bound(points_.begin(), points_.end(), time,
                                       [](const TrackPoint& p, double t) { return p.time < t; });
    auto place = [&](const TrackPoint& p) {
        match.kind = TrackMatch::Kind::Position;
        match.latitude = p.latitude;
        match.longitude = p.longitude;
        match.elevation = p.elevation;
    };
    if (next != points_.end() && next->time == time) {
        place(*next);
        return match;
    }
    if (next == points_.begin()) {
        match.kind = TrackMatch::Kind::BeforeTrack;
        match.gapSeconds = next->time - time;
        return match;
    }
    if (next == points_.end()) {
        match.kind = TrackMatch::Kind::AfterTrack;
        match.gapSeconds = time - points_.back().time;
        return match;
    }
    const TrackPoint& a = *(next - 1);
    const TrackPoint& b = *next;
    match.gapSeconds = b.time - a.time;
    match.gapMetres = DistanceMetres(a.latitude, a.longitude, b.latitude, b.longitude);
    // Segments may overlap in time. With segment 0 at 0 s and 100 s and segment 1 starting at 40
    // s, time 20 has neighbours from both, yet segment 0 covers it, so it is not between segments.
    if (a.segment != b.segment && !Covered(time)) {
        match.kind = TrackMatch::Kind::BetweenSegments;
        return match;
    }
    if (match.gapSeconds > maxGapSeconds) {
        match.kind = TrackMatch::Kind::InGap;
        return match;
    }
    // The divisor is positive, since a.time < time < b.time here.
    const double f = (time - a.time) / match.gapSeconds;
    match.kind = TrackMatch::Kind::Position;
    match.latitude = a.latitude + f * (b.latitude - a.latitude);
    // Across the antimeridian, the short way round.
    double dLon = b.longitude - a.longitude;
    // From 179 to -179, dLon goes from -358 to 2; f = 0.75 gives 180.5, wrapped below to -179.5.
    if (dLon > 180) dLon -= 360;
    if (dLon < -180) dLon += 360;
    double lon = a.longitude + f * dLon;
    if (lon > 180) lon -= 360;
    if (lon < -180) lon += 360;
    match.longitude = lon;
    if (a.elevation && b.elevation)
        match.elevation = *a.elevation + f * (*b.elevation - *a.elevation);
    return match;
}

}  // namespace ipTrackNs
