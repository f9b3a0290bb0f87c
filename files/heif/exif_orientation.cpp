/*
 * Walks a TIFF byte stream far enough to fetch one number: the byte-order mark, the magic 42, then
 * IFD0 and, when asked, the EXIF directory it points to. A malformed stream and a missing tag give
 * the same nullopt.
 */
#include "heif/exif_orientation.h"

#include "common/byte_cursor.h"

namespace ipFilesNs::heif {

std::optional<std::uint32_t> TiffNumber(std::span<const std::uint8_t> tiff, bool inExif,
                                        std::uint16_t tag) {
    ByteCursor c(tiff);
    const std::uint16_t order = c.U16BE();
    const bool little = order == 0x4949;
    if (!little && order != 0x4D4D) return std::nullopt;
    auto u16 = [&] { return little ? c.U16LE() : c.U16BE(); };
    auto u32 = [&] { return little ? c.U32LE() : c.U32BE(); };
    if (u16() != 42) return std::nullopt;
    c.Seek(u32());
    // IFD0 first; with inExif, the directory its EXIF pointer names.
    for (int level = 0; level < (inExif ? 2 : 1); ++level) {
        const std::uint16_t count = u16();
        const std::uint16_t wanted = level + 1 < (inExif ? 2 : 1) ? 0x8769 : tag;
        std::optional<std::uint32_t> found;
        for (std::uint16_t i = 0; i < count && !c.Failed() && !found; ++i) {
            const std::uint16_t entryTag = u16();
            const std::uint16_t type = u16();
            const std::uint32_t n = u32();
            const std::size_t valueAt = c.Position();
            // A SHORT fills just the first two bytes of the four-byte value field in either byte
            // order, so it is read at its own width; the seek to valueAt + 4 reaches the next
            // entry both ways.
            const std::uint32_t value = type == 3 ? u16() : u32();
            c.Seek(valueAt + 4);
            if (entryTag == wanted && (type == 3 || type == 4) && n >= 1 && !c.Failed())
                found = value;
        }
        if (!found || c.Failed()) return std::nullopt;
        if (wanted == tag) return found;
        c.Seek(*found);
    }
    return std::nullopt;
}

}  // namespace ipFilesNs::heif
