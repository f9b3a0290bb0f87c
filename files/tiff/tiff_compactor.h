// Lays a TIFF stream out afresh, with no gaps: the header, then each directory in the order it
// was reached, followed by its out-of-line values and the blocks it points at (strips, tiles,
// the JPEG thumbnail). Every entry is kept in its order with its type, count and value bytes
// (entries of unknown or invalid types as stored); only offsets change: directory pointers,
// chain links, where values lie, and the strip, tile and thumbnail offsets. A maker note moves
// as one block of unchanged bytes, which is allowed only for a form whose offsets count from
// the note itself (movable_note.h). Used when an edited JPEG EXIF block would pass one segment.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs::tiff {

struct CompactResult {
    std::vector<std::uint8_t> bytes;
    std::string makerNoteForm;      // the form of the note moved, empty without one
    bool makerNoteRefused = false;  // the failure was the note's
};

// Fails, saying why, for a stream whose structure is damaged (whatever cannot be read cannot be
// placed), a BigTIFF or raw variant, a maker note that is not safe to move, or a result that
// would pass maxSize (checked before anything is allocated: values shared by several entries
// are copied for each).
Status Compact(std::span<const std::uint8_t> stream, CompactResult* out,
               std::uint64_t maxSize = 0xFFFFFFFFull);

}  // namespace ipFilesNs::tiff
