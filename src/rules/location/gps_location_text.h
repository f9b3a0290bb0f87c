// The three location texts of QuickTime movies, on their 8-bit form: the ISO 6709 location
// ("+353930.960+1394443.440+40.00/"), the UTC date and time of the fix
// ("2020-06-01T12:30:45Z") and the facing direction ("+123.45T"). Readers fill fields of a GPS
// block; writers render them. Every reader stops at the text's first NUL and reads nothing past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "meridel/types.h"
#include "rules/location/gps_record.h"

namespace ipRulesNs {

// The longest location or direction text read or written.
inline constexpr std::size_t kMaxLocationText = 127;
// The length of a date text.
inline constexpr std::size_t kLocationDateLength = 20;

// Splits a field of '.', '/' and digits into count rationals: a fixed width takes that many
// characters (NUL past the field's end), GpsLimits::kVariableWidth takes the run of digits; a
// following '.' adds its digits as the decimal fraction. kLocationTextMalformed when a whole
// number does not fit 32 bits; fraction digits that do not fit are dropped.
[[nodiscard]] CipResult ParseDecimalComponents(std::string_view field, const int* widths,
                                               std::size_t count, std::uint64_t* out);

// Position, altitude and map datum from a location text; the block changes only on success.
// kLocationTextTooLong above 127 characters, kLocationTextMalformed for a text that breaks the
// grammar.
[[nodiscard]] CipResult ParseIso6709(std::string_view text, GpsRecord* block);
// The location text of the block's position, altitude and map datum. Fractions of degrees and
// minutes are carried down, so a decimal-degree or degree-minute position is written as the
// same place; seconds are rounded to thousandths.
[[nodiscard]] CipResult FormatIso6709(const GpsRecord& block, std::string* out);

// Date and time of a date text; invalid dates or times are stored as zero. A failing time part
// leaves the date it follows stored.
[[nodiscard]] CipResult ParseLocationDate(std::string_view text, GpsRecord* block);
[[nodiscard]] CipResult FormatLocationDate(const GpsRecord& block, std::string* out);

// Direction (brought into [0, 360) degrees) and its reference; a missing reference letter fails
// after the direction is stored.
[[nodiscard]] CipResult ParseDirectionFacing(std::string_view text, GpsRecord* block);
[[nodiscard]] CipResult FormatDirectionFacing(const GpsRecord& block, std::string* out);

}  // namespace ipRulesNs
