// Thumbnail, preview and packet data (operations 0x80000008, 0x80000009, 0x80000054): a node
// given as bytes or as a host object that saves itself into a stream is handed to the binary
// record as bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "meridel/host.h"
#include "rules/common/allocation_limit.h"

namespace ipRulesNs {

// Makes sure the value holds bytes (an array of CipVT_Undefined): bytes stay as they are, a host
// object is saved into a memory stream and replaced by what it wrote. 0xC0230010 (value left
// empty) when the object cannot be saved or saves nothing; 0xC0230085 for any other type.
[[nodiscard]] CipResult MakeBytesOfValue(CipVariant_i* value);

// 4-byte pixels after an 8-byte header to 3-byte pixels, width x height of them, without the
// header. 0xC0230081 when the data is shorter than its header or its first word is 0;
// 0xC0230084 when the data holds fewer than width x height pixels or the output would not fit a
// 32-bit count; 0xC0230040 when the output would pass maxBytes.
[[nodiscard]] CipResult ConvertFourSamplePixels(
    const std::uint8_t* data, std::uint32_t size, std::uint64_t width, std::uint64_t height,
    std::vector<std::uint8_t>* out, std::uint64_t maxBytes = kMaxAllocationFromMetadata);

[[nodiscard]] CipResult RuleImageDataEncode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleImageDataDecode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept;
// Bytes of the IFD0 image; an uncompressed 4-sample image becomes 3-byte RGB triples.
[[nodiscard]] CipResult RuleThumbnailFromIfd0(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
