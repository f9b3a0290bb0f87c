// The EXIF of a TIFF stream as plain entries, grouped the way the host's paths name the
// directories: what a reader gives the metadata model and a writer starts from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meridel_host/value.h"

namespace ipFilesNs {

// One tag of a directory, by group ("Image", "Photo", "GPSInfo", "Iop", "Thumbnail", "Image2",
// "SubImage1", a maker note's group ...).
struct ExifEntry {
    std::string group;
    std::uint16_t tag = 0;
    std::uint16_t tiffType = 0;  // 1 BYTE ... 12 DOUBLE, 13 IFD
    ipHostNs::Value value;
    bool makerGroup = false;  // the group is one of a maker note's
};

// Where the maker note lies in the TIFF block.
struct MakerNoteLocation {
    std::string group;         // the make's main group; empty without a decoded note
    std::uint64_t offset = 0;  // from the start of the TIFF block
    bool bigEndian = false;
    bool present = false;
};

struct ExifBlock {
    std::vector<ExifEntry> entries;
    MakerNoteLocation makerNote;
    bool bigEndian = false;
};

}  // namespace ipFilesNs
