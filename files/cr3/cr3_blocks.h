// The metadata of a CR3 raw: the TIFF blocks CMT1 (IFD0), CMT2 (the EXIF directory), CMT3 (the
// maker note) and CMT4 (GPS) in the maker's uuid box under moov, joined into one TIFF stream
// (IFD0 pointing at the EXIF and GPS directories, the maker note as the EXIF directory's
// MakerNote tag with its offsets counted from the joined header), and the XMP packet of the
// top-level XMP uuid box.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs::cr3 {

struct Cr3Blocks {
    std::vector<std::uint8_t> tiff;  // empty when the file has no CMT1
    std::optional<std::string> xmp;
};

Status ReadCr3Blocks(std::span<const std::uint8_t> file, Cr3Blocks* out);

}  // namespace ipFilesNs::cr3
