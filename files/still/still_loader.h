// Loads a still image's metadata into a reference-host metadata object under the canonical
// paths, and keeps what a later write needs (the parsed JPEG, the original blocks).
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "exiv2/exif_io.h"
#include "jpeg/jpeg_file.h"
#include "meridel_host/reference_host.h"
#include "still/still_format.h"

namespace ipFilesNs {

struct LoadedStill {
    StillFormat format{};
    StillLayout layout;
    std::optional<JpegFile> jpeg;
    std::vector<std::uint8_t> exifTiff;  // JPEG: the EXIF block as stored
    std::vector<std::uint8_t> irb;       // JPEG: the Photoshop resource block
    std::optional<std::string> xmpPacket;
    // The maker note: Exiv2's group for its make; whether it answers the maker-note aliases.
    std::string makerGroup;
    bool makerNoteAnswersAlias = false;
    // Tags the metadata library holds as plain tags of the note's main group (others it splits
    // into arrays of their own); only these can be written.
    std::set<std::uint16_t> makerPlainTags;
    // Damage tolerated while reading, for the log.
    std::vector<std::string> notes;
};

// Fills metadata (made for format.code) from the whole file. Fails only when nothing at all
// could be read; partial damage is noted in out->notes.
Status LoadStill(std::span<const std::uint8_t> bytes, const StillFormat& format,
                 ipHostNs::MetadataObject* metadata, LoadedStill* out);

// The same for a JPEG already parsed (its header only, perhaps: the tail is attached before a
// write needs it).
void LoadParsedJpeg(JpegFile jpeg, const StillFormat& format, ipHostNs::MetadataObject* metadata,
                    LoadedStill* out);

// A TIFF-family file (or a block container's EXIF stream) read whole: the EXIF through the TIFF
// structure layer (a raw file's preview EXIF merged in where its IFD0 holds the raw tags), the
// IPTC of IFD0's IPTC-NAA tag or Photoshop resources, the XMP of its XMLPacket tag.
Status ReadTiffStream(std::span<const std::uint8_t> bytes, TiffFileData* out,
                      std::vector<std::string>* notes);

// Tags that hold positions in the file: a rewrite moves them, so they are compared by
// presence only.
bool IsPositionTag(std::string_view group, std::uint16_t tag);

// Tags of a TIFF-family file's IFD0 that describe its own image (size, samples, compression,
// strips, resolution): the metadata library keeps them from the image itself, so another
// file's values (a migration) are not written and the file keeps its own image structure.
bool IsImageStructureTag(std::string_view group, std::uint16_t tag);

// Nodes that describe image data rather than metadata (a JPEG frame, the segments that tell a
// decoder how to read the pixels): derived from the image, never written from the metadata.
bool IsImageStructureNode(const StillLayout& layout, std::u16string_view path);

}  // namespace ipFilesNs
