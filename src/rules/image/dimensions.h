// Image, thumbnail and preview dimensions: the source callbacks that bring a width or height to
// 16 bits, the group callbacks that write a whole dimension or frame record, and the 60-byte
// image size summary of the size query.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// Source callbacks (mode 1 acts; 2 and 4 leave the record's default).
[[nodiscard]] CipResult RuleCoerceToUInt16(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleRelatedImageWidth(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleRelatedImageHeight(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept;

// Group callbacks that write the whole 12-byte dimension record.
[[nodiscard]] CipResult RuleZpxThumbnailSize(CipMetadataQuery_i* metadata, std::int32_t mode,
                                             CipBinaryRecord_i* record,
                                             CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleDeVarekPrivateSize(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept;

// Group callbacks that write the whole 16-byte frame information record.
[[nodiscard]] CipResult RuleJpegFrameInfo(CipMetadataQuery_i* metadata, std::int32_t mode,
                                          CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleThumbnailFrameInfo(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept;

// Chroma subsampling code of a three-component frame from the components' sampling bytes
// (horizontal factor in the high nibble, vertical in the low); 0 when not recognised.
std::uint16_t ChromaSubsamplingCode(std::uint8_t luma, std::uint8_t blue, std::uint8_t red);

// The 60-byte image size summary (query 0x40000014); acts whatever the mode.
[[nodiscard]] CipResult RuleImageSize(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
