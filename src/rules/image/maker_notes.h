// Maker-note derived values: camera rotation, movie and maker-note version values, a frame-rate
// ratio, ISO sensitivity, focal-plane resolution, and the decode callbacks that write values
// back into the maker note and the EXIF directory.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// Group callbacks (operations 0x80000010, 0x80000032, 0x80000042, 0x8000004C).
[[nodiscard]] CipResult RuleMakerNoteTag04(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleMakerNoteTag11Item130(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                  CipBinaryRecord_i* record,
                                                  CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleMakerNoteTag34Value(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                CipBinaryRecord_i* record,
                                                CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleFocalPlaneResolution(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                 CipBinaryRecord_i* record,
                                                 CipVariant_i* value) noexcept;

// Source callbacks (operations 0x8000002F, 0x8000002E, 0x8000003F).
[[nodiscard]] CipResult RuleMovieVkcvValue(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleMakerNoteTag11Pair(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleIsoSpeedRatings(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept;

// Decode group callbacks (operations 0x8000000A, 0x80000019, 0x8000000F).
[[nodiscard]] CipResult RuleMakerNoteTag13Decode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                 CipBinaryRecord_i* record,
                                                 CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleMakerNoteTag01Decode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                 CipBinaryRecord_i* record,
                                                 CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleCustomRenderedDecode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                 CipBinaryRecord_i* record,
                                                 CipVariant_i* value) noexcept;

// Two 16-bit items (an array of variant type 3) as one 32-bit value, item 0 in the low half; a
// value that converts to 32 bits is converted as it is. 0x80100001 for fewer than two items,
// 0xC023C003 for an array of another type.
[[nodiscard]] CipResult JoinUInt16Pair(CipVariant_i* value) noexcept;

// Frame-rate style ratio of maker-note tag 0x0034: f / (a / b) x 1000 in single precision,
// truncated toward zero; saturates at the 32-bit limit.
std::uint32_t MakerNoteRatio(std::uint32_t a, std::uint32_t b, std::uint32_t f);

// Version code of a movie's VKCV box content: 0x4000 | version for "VarekAVC", 0x2000 |
// version for "VarekMP4"; 0xC023C003 for a shorter box or another tag.
[[nodiscard]] CipResult MovieVersionCode(const std::uint8_t* bytes, std::uint32_t count,
                                         std::uint16_t* code);

}  // namespace ipRulesNs
