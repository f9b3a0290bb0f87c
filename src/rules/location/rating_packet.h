// The rating inside an XMP packet: patching the rating text of a packet in place (the packet
// keeps its size, the padding absorbs the difference), fetching and storing the file's packet
// through the tree view, and the minimal packet written into a file that has no XMP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "meridel/host.h"

namespace ipRulesNs {

// The fixed parts of the minimal packet: everything before the rating text, the closing
// elements after it and the closing processing instruction.
extern const std::string_view kXmpRatingPacketPrefix;   // 237 bytes
extern const std::string_view kXmpRatingPacketClosing;  // 53 bytes
extern const std::string_view kXmpPacketTrailer;        // 19 bytes

// Size of the minimal packet for a file format, 0 when the format has none.
std::size_t MinimalXmpPacketSize(std::uint32_t format);

// The padding byte at 1-based position k of a packet's padding: a line feed every 101 bytes.
constexpr std::uint8_t XmpPaddingByte(std::size_t k) {
    return k % 101 == 0 ? '\n' : ' ';
}

// Rewrites the rating text of a packet that has the minimal packet's prefix and trailer, never
// touching a byte outside [packet, packet + size). 0xC0230005 for a packet not in that form or
// with too little padding.
[[nodiscard]] CipResult PatchXmpRating(std::uint8_t* packet, std::size_t size,
                                       std::int32_t rating) noexcept;

// Fetches the file's packet ("/$(XMP)") through its packet writer into a memory stream, patches
// the rating and stores the packet bytes back at "/$(XMP)". 0 or the failing code.
[[nodiscard]] CipResult UpdateXmpPacketRating(CipMetadataTree_i* tree, CipVariant_i* value,
                                              std::int32_t rating) noexcept;

// The minimal packet of packetSize bytes holding the rating. 0xC0230010 when the size cannot
// hold the fixed parts and the rating text.
[[nodiscard]] CipResult BuildMinimalXmpPacket(std::size_t packetSize, std::int32_t rating,
                                              std::vector<std::uint8_t>* packet) noexcept;

}  // namespace ipRulesNs
