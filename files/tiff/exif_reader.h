// EXIF read through the TIFF structure layer into plain entries: every entry of every directory
// reached from the header (IFD chain, SubIFDs, EXIF, GPS, interoperability), and the maker note
// decoded into its make's group where its layout is one of the known ones (else kept as bytes).
#pragma once

#include <cstdint>
#include <span>

#include "meridel_files/file_host.h"
#include "tiff/exif_block.h"
#include "tiff/tiff_structure.h"

namespace ipFilesNs::tiff {

// Reads a TIFF stream (a JPEG's EXIF block, a TIFF-family file, a block container's EXIF).
// Fails only when the structure cannot be trusted at all (see Parse); a damaged sub-directory
// or value is left out. structure, when given, receives the parsed structure.
Status ReadExif(std::span<const std::uint8_t> stream, ExifBlock* out,
                Structure* structure = nullptr);

}  // namespace ipFilesNs::tiff
