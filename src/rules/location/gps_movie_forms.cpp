/*
 * Keeps the several copies of a movie's position in step, using a successful read as the test that
 * a copy exists. Text copies pass through ParseIso6709 on the way in and FormatIso6709 on the way
 * out, while the location box is written field by field. A rewrite changes only copies already
 * there and stops at the first failure. Removal carries on past failures and reports whether
 * anything was deleted.
 */
#include "rules/location/gps_movie_forms.h"

#include <iterator>
#include <string>

#include "rules/common/guard.h"
#include "rules/location/gps_exif.h"
#include "rules/location/gps_location_text.h"
#include "rules/location/gps_loci.h"
#include "rules/location/gps_paths.h"
#include "rules/location/gps_text.h"

namespace ipRulesNs {

namespace P = gps_paths;

// Every GPS property of the XMP exif namespace: the position and altitude the movie rules write,
// and the time, direction, speed, destination and quality fields a camera may add beside them.
const char16_t* const kXmpGpsPaths[] = {
    u"/$(XMP)/exif:GPSVersionID",         u"/$(XMP)/exif:GPSLatitude",
    u"/$(XMP)/exif:GPSLongitude",         u"/$(XMP)/exif:GPSAltitudeRef",
    u"/$(XMP)/exif:GPSAltitude",          u"/$(XMP)/exif:GPSTimeStamp",
    u"/$(XMP)/exif:GPSSatellites",        u"/$(XMP)/exif:GPSStatus",
    u"/$(XMP)/exif:GPSMeasureMode",       u"/$(XMP)/exif:GPSDOP",
    u"/$(XMP)/exif:GPSSpeedRef",          u"/$(XMP)/exif:GPSSpeed",
    u"/$(XMP)/exif:GPSTrackRef",          u"/$(XMP)/exif:GPSTrack",
    u"/$(XMP)/exif:GPSImgDirectionRef",   u"/$(XMP)/exif:GPSImgDirection",
    u"/$(XMP)/exif:GPSMapDatum",          u"/$(XMP)/exif:GPSDestLatitude",
    u"/$(XMP)/exif:GPSDestLongitude",     u"/$(XMP)/exif:GPSDestBearingRef",
    u"/$(XMP)/exif:GPSDestBearing",       u"/$(XMP)/exif:GPSDestDistanceRef",
    u"/$(XMP)/exif:GPSDestDistance",      u"/$(XMP)/exif:GPSProcessingMethod",
    u"/$(XMP)/exif:GPSAreaInformation",   u"/$(XMP)/exif:GPSDifferential",
    u"/$(XMP)/exif:GPSHPositioningError",
};
// Exported because the header declares the array without a bound, so its users cannot take the
// size themselves.
const std::size_t kXmpGpsPathCount = std::size(kXmpGpsPaths);

namespace {

// Empty text counts as present; a value whose string getter fails counts as absent.
bool HasText(GpsProperties& properties, const char16_t* path, std::u16string* text) {
    return CipSucceeded(properties.readString(path, text));
}

// The latitude stands for the whole box, so a box whose latitude cannot be read counts as absent.
bool HasLocationBox(GpsProperties& properties) {
    std::uint32_t latitude = 0;
    return CipSucceeded(properties.readUInt32(P::kLociLatitude, &latitude));
}

[[nodiscard]] CipResult WriteText(GpsProperties& properties, const char16_t* path,
                                  const GpsRecord& block) {
    std::string text;
    Check(FormatIso6709(block, &text));
    return properties.writeString(path, FromAnsi(text));
}

}  // namespace

// Without text the parser is not reached and the block keeps its contents.
bool ReadUserDataPosition(GpsProperties& properties, GpsRecord* block) {
    std::u16string text;
    if (!HasText(properties, P::kUserDataPosition, &text)) return false;
    return CipSucceeded(ParseIso6709(ToAnsi(text), block));
}

// Only presence is tested: a location key with unparsable text still makes this false.
bool HasNoLocationKeyOrBox(GpsProperties& properties) {
    std::u16string text;
    return !HasText(properties, P::kQuickTimeLocation, &text) && !HasLocationBox(properties);
}

CipResult RewriteOtherPositionForms(GpsProperties& properties, const GpsRecord& block,
                                    MoviePositionForm written) {
    std::u16string text;
    // Not tied to the written form, since neither enum value stands for the user-data text.
    if (HasText(properties, P::kUserDataPosition, &text))
        Check(WriteText(properties, P::kUserDataPosition, block));
    if (written == MoviePositionForm::LocationKey && HasLocationBox(properties)) {
        Check(WriteBoxPosition(properties, block));
        // A block without an altitude causes no altitude write.
        if (HasAltitude(block)) Check(WriteBoxAltitude(properties, block));
    }
    if (written == MoviePositionForm::LocationBox &&
        HasText(properties, P::kQuickTimeLocation, &text))
        Check(WriteText(properties, P::kQuickTimeLocation, block));
    return cip::kOk;
}

bool RemoveOtherPositionForms(GpsProperties& properties) {
    bool removed = CipSucceeded(properties.remove(P::kUserDataPosition));
    // The removal stands before the || on purpose: with the flag first, the first success would
    // short-circuit the remaining removals.
    for (const char16_t* path : kXmpGpsPaths)
        removed = CipSucceeded(properties.remove(path)) || removed;
    return removed;
}

}  // namespace ipRulesNs
