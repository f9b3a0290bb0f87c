// Edits of an RW2 raw file. Its metadata lies in two TIFF streams: the raw IFD0 (the raw
// format's own tags, the file's XMP and IPTC, and EXIF and GPS directories below it) and the
// EXIF block of the JPEG preview the raw IFD0 embeds (0x002E), which holds the camera's EXIF,
// its maker note and the thumbnail. Each stream is edited by the TIFF structure layer, so that
// nothing that is not changed moves: the raw data, the strips, the maker note and unknown
// entries keep their bytes and offsets. A preview whose new bytes fit its old place is written
// there; a larger one goes to the end of the file and only the 0x002E entry changes (the old
// bytes zeroed).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "meridel_files/file_host.h"
#include "tiff/tag_edits.h"

namespace ipFilesNs {

inline constexpr std::uint16_t kRw2TagPreview = 0x002E;    // JpgFromRaw
inline constexpr std::uint16_t kRw2TagRawOffset = 0x0118;  // RawDataOffset

// Tags of the raw IFD0 that describe the raw image (the sensor, levels, compression, where the
// raw data and the preview lie): its image structure, kept as the file has it (another raw
// file's, which a migration brings, would spoil the decoding). Only the tags both IFD0s share
// are metadata there.
bool IsRw2StructureTag(std::uint16_t tag);

// IFD0 tags an RW2 may hold in both IFD0s with the same meaning: both copies take an edit.
bool IsRw2SharedTag(std::uint16_t tag);

struct Rw2EditResult {
    std::vector<std::uint8_t> bytes;
    tiff::EditRecord raw;  // what the raw stream's edit meant to change
    // What each EXIF block of the preview meant to change, in segment order.
    std::vector<tiff::EditRecord> preview;
};

// Applies the plan. Its groups are the model's: "PanasonicRaw" for the raw IFD0, "Image",
// "Photo", "GPSInfo", "Iop", "Thumbnail", ... for the preview's EXIF. The file's XMP and IPTC
// (opaque entries of "Image") go to the raw IFD0; an EXIF, GPS or interoperability tag goes
// to the preview and also to the raw stream where it has that directory (a new GPS directory
// is made in both, where readers of either look); a removal leaves no copy in either.
Status EditRw2(std::span<const std::uint8_t> file, const tiff::TagEditPlan& plan,
               Rw2EditResult* out);

// The read-back comparison of a written RW2 beyond its raw stream's entries: every EXIF block
// of the preview compared entry by entry (the maker note the same bytes at the same offset
// inside the preview's stream), and the raw data the same bytes at the same offset.
Status CompareRw2(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                  const Rw2EditResult& edit);

}  // namespace ipFilesNs
