#include "heif/exif_orientation.h"

#include "common/byte_cursor.h"

namespace ipFilesNs::heif {

std::optional<std::uint16_t> ExifOrientation(std::span<const std::uint8_t> tiff) {
    ByteCursor c(tiff);
    const std::uint16_t order = c.U16BE();
    const bool little = order == 0x4949;
    if (!little && order != 0x4D4D) return std::nullopt;
    auto u16 = [&] { return little ? c.U16LE() : c.U16BE(); };
    auto u32 = [&] { return little ? c.U32LE() : c.U32BE(); };
    if (u16() != 42) return std::nullopt;
    c.Seek(u32());
    const std::uint16_t count = u16();
    for (std::uint16_t i = 0; i < count && !c.Failed(); ++i) {
        const std::uint16_t tag = u16();
        const std::uint16_t type = u16();
        const std::uint32_t n = u32();
        const std::uint16_t value = u16();
        c.Skip(2);
        if (tag == 0x0112 && type == 3 && n >= 1 && !c.Failed()) return value;
    }
    return std::nullopt;
}

}  // namespace ipFilesNs::heif
