// Colour space (operations 0x80000013, 0x8000004A, 0x8000004B): one 16-bit code in a 10-byte
// record, worked out from the EXIF colour space, the Adobe RGB calibration tags and the maker
// note, and for 0x80000013 written back into all the tags that express it.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// Colour space codes of the record; any other value is a maker-note code passed through.
inline constexpr std::uint16_t kColorSpaceSrgb = 1;
inline constexpr std::uint16_t kColorSpaceAdobeRgb = 2;
inline constexpr std::uint16_t kColorSpaceUnknown = 0xFFFF;

// The two ways of working the code out. The second serves the newer maker-note layout.
enum class ColorSpaceMethod { kFirst, kSecond };

// The code by one method (what the record would hold); failing host steps throw their code.
std::uint16_t ColorSpaceCode(CipMetadataQuery_i* metadata, CipVariant_i* value,
                             ColorSpaceMethod method);

// Writes the colour space code back into the file's tags (decode of 0x80000013).
[[nodiscard]] CipResult DecodeColorSpace(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                         CipVariant_i* value);

// Group callback of operation 0x80000013: encode and decode.
[[nodiscard]] CipResult RuleColorSpaceRecord(CipMetadataQuery_i* metadata, std::int32_t mode,
                                             CipBinaryRecord_i* record,
                                             CipVariant_i* value) noexcept;
// Group callback of operations 0x8000004A and 0x8000004B: encode only.
[[nodiscard]] CipResult RuleColorSpaceQuery(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
