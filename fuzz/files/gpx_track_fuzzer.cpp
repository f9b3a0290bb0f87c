// The GPX reader on arbitrary bytes: it reads them or refuses them with a message, reads the same
// bytes to the same points every time, keeps only points in range, and the track built from them
// gives positions in range between its points.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "meridel_track/gpx_reader.h"
#include "meridel_track/track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ipTrackNs::GpxRead a = ipTrackNs::ReadGpx(bytes);
    const ipTrackNs::GpxRead b = ipTrackNs::ReadGpx(bytes);
    if (a.ok != a.error.empty()) std::abort();
    if (a.ok != b.ok || a.points.size() != b.points.size()) std::abort();
    if (!a.ok) return 0;
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        const ipTrackNs::TrackPoint& p = a.points[i];
        if (p.time != b.points[i].time || !std::isfinite(p.time)) std::abort();
        if (!(p.latitude >= -90 && p.latitude <= 90 && p.longitude >= -180 && p.longitude <= 180))
            std::abort();
        if (p.segment >= a.segments) std::abort();
    }
    const ipTrackNs::Track track(a.points);
    for (std::size_t i = 0; i + 1 < track.size(); ++i) {
        const double mid = (track.points()[i].time + track.points()[i + 1].time) / 2;
        const ipTrackNs::TrackMatch m = track.Locate(mid, 1e18);
        if (m.kind == ipTrackNs::TrackMatch::Kind::Position &&
            !(m.latitude >= -90 && m.latitude <= 90 && m.longitude >= -180 && m.longitude <= 180))
            std::abort();
        if (i > 64) break;
    }
    return 0;
}
