// Edits a TIFF stream so that nothing that is not changed moves:
// - a changed value that fits its old place (the entry's own four bytes, or its old slot) is
//   written there; a larger one goes to the end of the stream and only its entry changes;
// - a directory that gains an entry is written again, whole, at the end of the stream, its
//   entries in their stored order (the new one after the last smaller tag), and only the one
//   pointer to it (the header, the parent's entry, the previous directory's link) changes;
// - a directory that loses an entry shrinks in place;
// - everything else (maker notes, strips, tiles, thumbnails, unknown directories, entries of
//   unknown types) keeps its offset and bytes;
// - a removed value, a directory no longer referenced and a removed thumbnail are zeroed, so
//   no readable copy remains (unless another live entry shares the bytes).
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "meridel_files/file_host.h"
#include "tiff/tiff_structure.h"
#include "tiff/tiff_value.h"

namespace ipFilesNs::tiff {

// What a write meant to change, for the read-back comparison: entries by directory path and
// tag, and directories by path.
struct EditRecord {
    std::set<std::pair<std::string, std::uint16_t>> entries;
    std::set<std::string> removedDirectories;
    std::set<std::string> newDirectories;
    bool makerNoteRemoved = false;
    // The stream was laid out afresh (tiff_compactor.h): values and blocks are compared by their
    // bytes, not by where they lie.
    bool compacted = false;
};

class Editor {
  public:
    // bytes is the stream the structure was parsed from; it must outlive the editor.
    Editor(std::span<const std::uint8_t> bytes, Structure structure);

    const Structure& Original() const { return structure_; }
    // The stored type of an entry (nullopt when the directory or entry does not exist).
    std::optional<std::uint16_t> TypeOf(std::string_view group, std::uint16_t tag) const;
    bool HasDirectory(std::string_view group) const;

    // Sets an entry of the directory of that group ("Image", "Photo", "GPSInfo", "Iop",
    // "Thumbnail", ...). The EXIF, GPS and interoperability directories are made when missing.
    Status Set(std::string_view group, std::uint16_t tag, const FieldValue& value);
    // Removes every entry of that tag (no-op when there is none).
    Status Remove(std::string_view group, std::uint16_t tag);
    // Removes a directory, the pointer to it and everything below it (the thumbnail with IFD1).
    Status RemoveDirectory(std::string_view group);
    // Replaces IFD1's JPEG thumbnail (the directory must exist and hold one).
    Status ReplaceThumbnail(std::span<const std::uint8_t> jpeg);

    // The edited stream. maxSize bounds the result (a JPEG segment); past it the edit fails.
    Status Finish(std::vector<std::uint8_t>* out, EditRecord* record,
                  std::uint64_t maxSize = 0xFFFFFFFFull) const;

  private:
    struct Item {
        std::uint16_t tag = 0;
        int original = -1;  // index in the original directory, -1 for a new entry
        bool changed = false;
        FieldValue value;         // when changed
        bool appendOnly = false;  // the value must go to the end (a new thumbnail)
    };
    struct Work {
        std::vector<Item> items;
        bool removed = false;
        bool created = false;
        bool gained = false;
        int parent = -1;               // created directories: the parent work index
        std::uint16_t pointerTag = 0;  // created directories: the parent's pointer tag
        std::string path, group;
    };
    int WorkOf(std::string_view group) const;
    // Fails when another directory has the same path (a pointer tag stored twice).
    Status Unique(int index) const;
    Status Ensure(std::string_view group, int* index);
    void RemoveBelow(int index);

    std::span<const std::uint8_t> bytes_;
    Structure structure_;
    std::vector<Work> work_;  // one per original directory, then the created ones
    std::set<std::pair<std::string, std::uint16_t>> touched_;
    std::vector<std::uint8_t> thumbnail_;
    bool replaceThumbnail_ = false;
};

}  // namespace ipFilesNs::tiff
