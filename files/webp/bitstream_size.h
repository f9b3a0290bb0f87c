// The picture size a WebP image chunk's bitstream header gives: the key-frame header of a lossy
// (VP8) bitstream, the header of a lossless (VP8L) one. A simple file has no canvas of its own,
// so a VP8X chunk made for it takes its canvas from here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ipFilesNs {

struct WebpBitstreamSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The lossless header's hint that the picture uses its alpha channel.
    bool alpha = false;
};

// nullopt when the payload does not start with a key-frame header (VP8: frame tag, start code
// 9D 01 2A) or the lossless signature byte 0x2F (VP8L).
std::optional<WebpBitstreamSize> Vp8BitstreamSize(std::span<const std::uint8_t> payload);
std::optional<WebpBitstreamSize> Vp8lBitstreamSize(std::span<const std::uint8_t> payload);

}  // namespace ipFilesNs
