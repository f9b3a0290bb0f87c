// A HEIF/HEIC/AVIF still image as its item layer: the meta box (handler pict) with its items,
// where their bytes lie, their references and properties, checked whole when read so that
// nothing later indexes past the file or follows a broken reference. Only the meta box and the
// metadata items are ever read, never the image data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bmff/box_reader.h"
#include "heif/image_grid.h"
#include "heif/item_info.h"
#include "heif/item_location.h"
#include "heif/item_property.h"
#include "heif/item_reference.h"

namespace ipFilesNs::heif {

inline constexpr bmff::FourCC kPitm = bmff::Fcc("pitm");
inline constexpr bmff::FourCC kIinf = bmff::Fcc("iinf");
inline constexpr bmff::FourCC kIloc = bmff::Fcc("iloc");
inline constexpr bmff::FourCC kIref = bmff::Fcc("iref");
inline constexpr bmff::FourCC kIprp = bmff::Fcc("iprp");
inline constexpr bmff::FourCC kIdat = bmff::Fcc("idat");

// The ftyp brands of still images this layer serves.
bool HasStillImageBrand(const bmff::BoxTree& tree);

// A byte range of the file an item's data occupies (construction method 0, this file).
struct FileRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

class HeifImage {
  public:
    HeifImage() = default;
    HeifImage(const HeifImage&) = delete;
    HeifImage& operator=(const HeifImage&) = delete;
    HeifImage(HeifImage&&) = default;
    HeifImage& operator=(HeifImage&&) = default;

    std::string name;  // for messages; empty when the caller names the file
    bmff::BoxTree tree;
    std::size_t metaIndex = 0;  // of the meta box among the top-level boxes
    std::uint64_t metaStart = 0;
    std::uint64_t metaEnd = 0;
    std::uint32_t primaryId = 0;
    ItemInfoTable info;
    ItemLocations locations;
    ItemReferences references;
    ItemProperties properties;
    std::optional<ImageGrid> primaryGrid;
    // Payloads of the meta children this layer parses (iprp's spans point into them).
    std::vector<std::uint8_t> iinfPayload, ilocPayload, irefPayload, iprpPayload, idatPayload;
    bool hasIdat = false;

    const bmff::Box& Meta() const { return tree.boxes[metaIndex]; }

    // The EXIF items and the XMP items, the one that describes the primary image first.
    std::vector<std::uint32_t> ExifItems() const;
    std::vector<std::uint32_t> XmpItems() const;
    bool IsMetadataItem(std::uint32_t id) const;

    // The file ranges of an item stored in this file by construction method 0 (length 0
    // resolved to the end of the file); empty for the other methods.
    std::vector<FileRange> FileRanges(std::uint32_t id) const;

    std::optional<ImageSize> PrimarySize() const;
    // What a viewer shows: the primary item's irot/imir as an orientation value.
    unsigned PrimaryOrientation() const;
};

// Reads and checks the item layer; a refusal names the file and the box.
Status ReadHeif(const bmff::ByteSource& source, const std::string& name, HeifImage* out);

// An item's bytes, its extents joined (methods 0 and 1; method 2 and other files are refused).
Status ReadItemData(const HeifImage& image, const bmff::ByteSource& source, std::uint32_t id,
                    std::vector<std::uint8_t>* out);

// The TIFF stream of the first EXIF item, after the 4-byte offset to its header; *found false
// when the file has no EXIF item.
Status ReadExif(const HeifImage& image, const bmff::ByteSource& source,
                std::vector<std::uint8_t>* tiff, bool* found);
// The XMP packet of the first XMP item.
Status ReadXmp(const HeifImage& image, const bmff::ByteSource& source, std::string* packet,
               bool* found);

// Splits EXIF item data into the part up to the TIFF header (the offset field and what it
// skips, "Exif\0\0" in most files) and the TIFF stream.
Status SplitExifItem(const std::vector<std::uint8_t>& data, std::size_t* tiffStart);

}  // namespace ipFilesNs::heif
