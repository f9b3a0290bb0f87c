// The maker notes whose layout is known, decoded into the make's group: a directory after the
// make's header, at the offset and byte order the header gives, whose offsets count from the
// TIFF header or from the note's start. A note of another make, or one that does not read as
// its make's layout, gives nothing and stays the bytes of the MakerNote entry.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tiff/exif_block.h"
#include "tiff/tiff_structure.h"

namespace ipFilesNs::tiff {

// Decodes the note (structure.makerNote) of a camera of `make` (IFD0's Make) into out's
// entries and out->makerNote; false when the layout is not known or does not read.
bool DecodeMakerNote(std::span<const std::uint8_t> stream, const Structure& structure,
                     std::string_view make, ExifBlock* out);

}  // namespace ipFilesNs::tiff
