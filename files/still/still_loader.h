// Loads a still image's metadata into a reference-host metadata object under the canonical
// paths, and keeps what a later write needs (the parsed JPEG, the original blocks).
#pragma once

#include <memory>
#include <optional>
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
    // Damage tolerated while reading, for the log.
    std::vector<std::string> notes;
};

// Fills metadata (made for format.code) from the whole file. Fails only when nothing at all
// could be read; partial damage is noted in out->notes.
Status LoadStill(std::span<const std::uint8_t> bytes, const StillFormat& format,
                 ipHostNs::MetadataObject* metadata, LoadedStill* out);

// Tags that hold positions in the file: a rewrite moves them, so they are compared by
// presence only.
bool IsPositionTag(std::string_view group, std::uint16_t tag);

}  // namespace ipFilesNs
