// GPMF, the key-length-value metadata some action cameras write into a JPEG's APP6 segment
// after "GoPro\0" (and into their movies' metadata track). Each item: a 4-character key, a
// 1-byte type, a 1-byte structure size and a 16-bit big-endian repeat count, then
// size x repeat bytes of payload padded with zeros to a multiple of 4. Type 0 is a container
// whose payload is more items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ipFilesNs {

inline constexpr std::string_view kGpmfSegmentPrefix{"GoPro\0", 6};
// Containers nest a few levels in practice (device, stream); deeper nesting is refused.
inline constexpr int kGpmfMaxDepth = 16;

// A copy of a GPMF block without the items of the given keys, at any depth: each container
// around a removed item gets its size rebuilt, everything else is copied byte for byte (so a
// block without such items comes back unchanged). nullopt when the block does not parse: an
// item claims more bytes than its container holds, a container nests deeper than
// kGpmfMaxDepth, a level ends in a few bytes that are neither an item nor zero fill, or a
// rebuilt size cannot be written. Keys are 4 characters.
std::optional<std::vector<std::uint8_t>> GpmfWithoutKeys(std::span<const std::uint8_t> block,
                                                         std::span<const std::string_view> keys);

}  // namespace ipFilesNs
