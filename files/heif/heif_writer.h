// Writing the metadata items of a HEIF image, and nothing else: every image item's bytes stay
// as they are. New item data goes into a new mdat at the end of the file; the iloc entries are
// rewritten, and when the meta box grows or shrinks before data it points at, every offset past
// it moves by as much. A file without an EXIF or XMP item gets one (infe, iloc and a cdsc
// reference to the primary item). The bytes of replaced and removed items are overwritten with
// zeros, or dropped with the trailing mdat that held only them, so that no old metadata stays
// behind. Writing the same edit twice gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "heif/heif_image.h"
#include "meridel_files/output_file.h"

namespace ipFilesNs::heif {

struct ItemChange {
    enum Kind { Keep, Set, Remove } kind = Keep;
    std::vector<std::uint8_t> bytes;  // Set: the TIFF stream (EXIF) or the packet (XMP)

    static ItemChange SetTo(std::vector<std::uint8_t> value) { return {Set, std::move(value)}; }
    static ItemChange Removed() { return {Remove, {}}; }
};

struct HeifEdit {
    ItemChange exif;
    ItemChange xmp;
};

// Writes the edited file; a refusal names the file and says why (image sequences, data shared
// with an image item, metadata built from other items, extents that span boxes).
Status WriteHeif(const HeifImage& image, const bmff::ByteSource& source, const HeifEdit& edit,
                 OutputFile& out);

// Whether every item other than the EXIF and XMP items has the same bytes in both files: the
// check of a written file before it replaces the original.
Status CheckImageItemsKept(const HeifImage& before, const bmff::ByteSource& beforeSource,
                           const HeifImage& after, const bmff::ByteSource& afterSource);

}  // namespace ipFilesNs::heif
