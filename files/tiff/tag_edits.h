// Tag edits of an EXIF block or a TIFF-family file written through the structure layer: each
// value takes the type its entry has (a new entry the tag's standard type), and what the layer
// does not write (a maker note's own tags, a new IFD1) is reported as not handled, so the
// caller can choose another way or refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"
#include "meridel_host/value.h"
#include "tiff/tiff_editor.h"

namespace ipFilesNs::tiff {

struct TagEdit {
    std::string group;  // "Image", "Photo", "GPSInfo", "Iop", "Thumbnail", "Image2", ...
    std::uint16_t tag = 0;
    std::optional<ipHostNs::Value> value;  // nullopt removes the tag
    std::uint16_t standardType = 0;        // for a new entry; 0: the value's own type
    // A block stored as a tag (an XMP packet, an IPTC block): the value's bytes go into the
    // entry's type as they are, padded to its width.
    bool opaque = false;
};

struct TagEditPlan {
    std::vector<TagEdit> tags;
    bool removeMakerNote = false;
    bool removeThumbnail = false;
    std::optional<std::vector<std::uint8_t>> thumbnail;  // a new JPEG thumbnail for IFD1
    // The caller knows the raw variant's layout (its header magic is not 42) and edits it.
    bool rawVariant = false;
};

struct TagEditResult {
    std::vector<std::uint8_t> bytes;
    EditRecord record;
    bool handled = true;  // false: the plan needs what the layer does not write (see why)
    std::string why;
    bool tooLarge = false;   // the result would pass maxSize
    bool makerNote = false;  // the stream holds a maker note
    // Laid out afresh to fit maxSize (a JPEG segment), with the form of the maker note it moved.
    bool compacted = false;
    std::string makerNoteForm;
};

// Applies the plan to the stream. A value that does not convert to its entry's type, damage an
// edit would have to touch, or a result past maxSize fails with a message naming the entry. A
// result past maxSize is compacted first (tiff_compactor.h) where that is safe; tooLarge says
// it was not.
Status ApplyTagEdits(std::span<const std::uint8_t> stream, const TagEditPlan& plan,
                     std::uint64_t maxSize, TagEditResult* out);

// Compares a written stream with the original: every entry of every directory the edit did not
// mean to change must be there with the same type, count, value and (out of line) offset, and
// the maker note the same bytes at the same offset (a compacted result: the same bytes, wherever
// they lie). Fails naming the first entry that differs.
Status CompareStructures(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                         const EditRecord& record);

}  // namespace ipFilesNs::tiff
