// The EXIF GPS directory, field by field: readers that fill one field of a GPS block from its
// property and writers that store one field back. The EXIF callbacks and the completion step of
// the movie encoders share them.
#pragma once

#include <array>
#include <cstdint>

#include "rules/location/gps_properties.h"
#include "rules/location/gps_record.h"

namespace ipRulesNs {

// Readers return the code of the get; the field changes only when it succeeds.

// The low 8 bits of the first character of a reference string.
[[nodiscard]] CipResult ReadExifReference(GpsProperties& properties, const char16_t* path,
                                          std::uint8_t* ref);
// Three rationals with their fractions carried down: kRuleMalformed for another count,
// kRuleZeroDmsDenominator for a zero denominator.
[[nodiscard]] CipResult ReadExifDms(GpsProperties& properties, const char16_t* path,
                                    std::array<std::uint64_t, 3>* dms);
[[nodiscard]] CipResult ReadExifAltitudeRef(GpsProperties& properties, std::uint32_t* ref);
[[nodiscard]] CipResult ReadExifAltitude(GpsProperties& properties, std::uint64_t* altitude);
[[nodiscard]] CipResult ReadExifDate(GpsProperties& properties, std::array<std::uint32_t, 3>* date);
[[nodiscard]] CipResult ReadExifTime(GpsProperties& properties, std::array<std::uint64_t, 3>* time);
// The direction brought into [0, 360) degrees.
[[nodiscard]] CipResult ReadExifDirection(GpsProperties& properties, std::uint64_t* direction);
[[nodiscard]] CipResult ReadExifMapDatum(GpsProperties& properties, GpsRecord* block);
// Exactly four version bytes.
[[nodiscard]] CipResult ReadExifVersion(GpsProperties& properties,
                                        std::array<std::uint32_t, 4>* version);
// 'A' gives 1, 'V' gives 2, anything else leaves the status.
[[nodiscard]] CipResult ReadExifStatus(GpsProperties& properties, std::uint32_t* status);

// Fills what the movie's own location left empty from the EXIF directory: references and
// components of the position, the altitude (with its reference), the direction and its reference
// and the map datum. Only a zero denominator while carrying fractions fails.
[[nodiscard]] CipResult CompleteFromExif(GpsProperties& properties, GpsRecordExtended* block);

// Writers. Those that return a code stop their callback when it fails.
[[nodiscard]] CipResult WriteExifReference(GpsProperties& properties, const char16_t* path,
                                           std::uint8_t ref);
// References and components of latitude and longitude.
[[nodiscard]] CipResult WriteExifPosition(GpsProperties& properties, const GpsRecord& block);
// Altitude reference and altitude; a failing setter skips its write, results are ignored.
void WriteExifAltitude(GpsProperties& properties, const GpsRecord& block);
// The date stamp text, unless it does not print as 10 characters; the result is ignored.
void WriteExifDate(GpsProperties& properties, const std::array<std::uint32_t, 3>& date);
void WriteExifTime(GpsProperties& properties, const std::array<std::uint64_t, 3>& time);
// Reference (its failure is returned), then direction (its result ignored).
[[nodiscard]] CipResult WriteExifDirection(GpsProperties& properties, const GpsRecord& block);
void WriteExifMapDatum(GpsProperties& properties, const GpsRecord& block);
// Status 1 or 2 is written ("A", "V"), any other status removed.
[[nodiscard]] CipResult WriteOrRemoveExifStatus(GpsProperties& properties, std::uint32_t status);
// Any non-zero version integer writes the four, each cut to a byte; otherwise it is removed.
[[nodiscard]] CipResult WriteOrRemoveExifVersion(GpsProperties& properties,
                                                 const std::array<std::uint32_t, 4>& version);

bool HasAltitude(const GpsRecord& block);
bool HasDirection(const GpsRecord& block);

}  // namespace ipRulesNs
