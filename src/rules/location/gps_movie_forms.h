// The other forms of a movie's position: the user-data ISO 6709 text, the QuickTime location key
// and the 3GPP location box beside the one a list reads and writes, and the XMP GPS properties.
// A movie read through one form falls back to the text; a decoded position rewrites every other
// form the movie already holds; a GPS or privacy removal deletes the text and the XMP properties.
#pragma once

#include "rules/location/gps_properties.h"
#include "rules/location/gps_record.h"

namespace ipRulesNs {

// Position from the user-data text into the block; false when the text is absent or unreadable.
bool ReadUserDataPosition(GpsProperties& properties, GpsRecord* block);

// True when the movie has neither the location key nor the location box, so only the user-data
// text may tell its position.
bool HasNoLocationKeyOrBox(GpsProperties& properties);

// The form a list writes itself; the others are rewritten when the movie holds them.
enum class MoviePositionForm { LocationKey, LocationBox };

// Rewrites the user-data text and the form the list does not write, each only where the movie
// already holds it. A failing rewrite is returned.
[[nodiscard]] CipResult RewriteOtherPositionForms(GpsProperties& properties, const GpsRecord& block,
                                                  MoviePositionForm written);

// Deletes the user-data text and the XMP GPS properties; true when anything was there.
bool RemoveOtherPositionForms(GpsProperties& properties);

// The XMP GPS properties a movie's packet may hold, as removal paths.
extern const char16_t* const kXmpGpsPaths[];
extern const std::size_t kXmpGpsPathCount;

}  // namespace ipRulesNs
