/*
 * Decodes the fixed fields of a grid item in stored order; the cursor is checked once after the
 * last read, so on an error `out` has already been written to.
 */
#include "heif/image_grid.h"

#include "common/byte_cursor.h"

namespace ipFilesNs::heif {

Status ParseImageGrid(std::span<const std::uint8_t> data, ImageGrid* out) {
    ByteCursor c(data);
    const std::uint8_t version = c.U8();
    const std::uint8_t flags = c.U8();
    // Stored as count minus one: 0 means one row, 255 means 256.
    out->rows = c.U8() + 1u;
    out->columns = c.U8() + 1u;
    if (flags & 1) {
        out->width = c.U32BE();
        out->height = c.U32BE();
    } else {
        out->width = c.U16BE();
        out->height = c.U16BE();
    }
    if (c.Failed()) return Status::Error("grid data shorter than its fields");
    if (version != 0) return Status::Error("grid version " + std::to_string(version));
    return Status::Ok();
}

}  // namespace ipFilesNs::heif
