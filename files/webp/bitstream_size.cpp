#include "webp/bitstream_size.h"

#include "common/byte_cursor.h"

namespace ipFilesNs {

std::optional<WebpBitstreamSize> Vp8BitstreamSize(std::span<const std::uint8_t> payload) {
    ByteCursor c(payload);
    const std::uint32_t frameTag = c.U24BE();
    const std::uint32_t startCode = c.U24BE();
    const std::uint16_t width = c.U16LE();
    const std::uint16_t height = c.U16LE();
    // Bit 0 of the frame tag (little-endian) is 0 for a key frame.
    if (c.Failed() || (frameTag >> 16 & 1) != 0 || startCode != 0x9D012A) return std::nullopt;
    // The top two bits of each are the upscaling mode, not the size.
    const WebpBitstreamSize size{width & 0x3FFFu, height & 0x3FFFu, false};
    if (size.width == 0 || size.height == 0) return std::nullopt;
    return size;
}

std::optional<WebpBitstreamSize> Vp8lBitstreamSize(std::span<const std::uint8_t> payload) {
    ByteCursor c(payload);
    const std::uint8_t signature = c.U8();
    const std::uint32_t bits = c.U32LE();
    if (c.Failed() || signature != 0x2F) return std::nullopt;
    // 14 bits width - 1, 14 bits height - 1, the alpha hint, 3 bits version (0).
    if ((bits >> 29) != 0) return std::nullopt;
    return WebpBitstreamSize{(bits & 0x3FFFu) + 1, (bits >> 14 & 0x3FFFu) + 1,
                             (bits >> 28 & 1) != 0};
}

}  // namespace ipFilesNs
