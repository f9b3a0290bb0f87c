// Maker-note forms whose offsets count from the note itself (or from a TIFF header inside it),
// so that the note can move as one block of unchanged bytes when a JPEG's EXIF block is laid
// out afresh. A form is listed only where moving a real note of it left a reader's decoding
// unchanged; notes whose offsets count from the main TIFF header (Canon, Sony, Panasonic, ...)
// are not movable.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "meridel_files/file_host.h"

namespace ipFilesNs::tiff {

// Whether the note can move: it starts with the signature of a listed form, and its directory
// (and the sub-directories and data blocks of that form) lie inside it with every value they
// point at. *form names the form found ("Nikon3", "Fujifilm", ...), empty for none. Fails saying
// why not, naming the entry that points outside.
Status CheckNoteMovable(std::span<const std::uint8_t> note, bool mainBigEndian, std::string* form);

}  // namespace ipFilesNs::tiff
