/*
 * Applies a plan of tag edits to a TIFF stream, and separately checks that a rewritten stream
 * differs from its source only where the edit meant it to. The edit path parses the stream, feeds
 * each change to one Editor, and lets Finish produce the new bytes together with a record of what
 * was touched. When those bytes exceed the caller's bound, they are compacted and the record is
 * marked so. The check takes that same record as its list of expected differences, so it has to be
 * given the record of the very edit that produced the result.
 */
#include "tiff/tag_edits.h"

#include <algorithm>
#include <cstdio>

#include "common/checked.h"
#include "tiff/tiff_compactor.h"

namespace ipFilesNs::tiff {
namespace {

// Groups outside these names, such as a maker note's "Nikon3", make the whole plan unhandled. The
// length test only matters for chain directories like "Image2", since plain "Image" has already
// matched.
bool IsDirectoryGroup(std::string_view g) {
    return g == "Image" || g == "Photo" || g == "GPSInfo" || g == "Iop" || g == "Thumbnail" ||
           (g.starts_with("Image") && g.size() > 5) || g.starts_with("SubImage") ||
           g == "SubThumb1";
}

}  // namespace

// Has three outcomes: an error, Ok with handled false and a reason in why, or Ok with the finished
// bytes. A caller must therefore look at handled even when the status is Ok.
Status ApplyTagEdits(std::span<const std::uint8_t> stream, const TagEditPlan& plan,
                     std::uint64_t maxSize, TagEditResult* out) {
    *out = TagEditResult{};
    Structure s;
    Status parsed = Parse(stream, &s);
    if (!parsed.ok()) return Status::Error("EXIF not written: " + parsed.message);
    // 42 is the magic number of standard TIFF. Any other value gets through only when the plan
    // declares a raw variant.
    if (s.magic != 42 && !plan.rawVariant) {
        out->handled = false;
        out->why = "a raw variant of the TIFF header";
        return Status::Ok();
    }
    const bool be = s.bigEndian;
    // Taken from the parsed source before any edit, so it tells whether the source had a note even
    // if the plan removes it.
    out->makerNote = s.Group("Photo") && s.Group("Photo")->Find(kTagMakerNote);
    Editor editor(stream, s);
    // Gives up without an error. Edits already handed to the editor are dropped with it, because
    // Finish is not reached.
    auto notHandled = [&](std::string why) {
        out->handled = false;
        out->why = std::move(why);
        return Status::Ok();
    };
    for (const TagEdit& e : plan.tags) {
        if (!IsDirectoryGroup(e.group)) return notHandled("the " + e.group + " tags");
        const std::string name = e.group + " " + TagHex(e.tag);
        // An edit without a value is a removal. It is dealt with before the directory check below,
        // so removing a tag never counts as asking for a new directory.
        if (!e.value) {
            Status removed = editor.Remove(e.group, e.tag);
            if (!removed.ok()) return Status::Error("EXIF not written: " + removed.message);
            continue;
        }
        // Only the GPSInfo, Photo and Iop directories may be missing at this point; setting a tag
        // in another absent directory, say "Image2", leaves the plan unhandled.
        if (!editor.HasDirectory(e.group) && e.group != "GPSInfo" && e.group != "Photo" &&
            e.group != "Iop")
            return notHandled("a new " + e.group + " directory");
        auto stored = editor.TypeOf(e.group, e.tag);
        // Opaque bytes bypass conversion and encoding. The entry keeps its stored type if that
        // type has a known size, else takes the standard type, else 7 (UNDEFINED).
        if (e.opaque) {
            std::uint16_t type = stored && TypeSize(*stored) != 0 ? *stored : e.standardType;
            if (type == 0) type = 7;
            FieldValue field;
            field.type = type;
            field.bytes = e.value->bytes();
            // The count is in units of the type, so the bytes are zero-padded to a whole number of
            // them: 10 bytes stored as type 4 (LONG, 4 bytes wide) become 12, with a count of 3.
            const unsigned width = TypeSize(type);
            while (field.bytes.size() % width)
                field.bytes.push_back(0);
            field.count = static_cast<std::uint32_t>(field.bytes.size() / width);
            // Readers take the block's bytes as stored, whatever the entry's type says.
            Status set = editor.Set(e.group, e.tag, field);
            if (!set.ok()) return Status::Error("EXIF not written: " + set.message);
            continue;
        }
        std::uint16_t type = 0;
        // An existing tag keeps its type; a value that would lose something in that type is an
        // error, not a reason to change the type.
        if (stored && TypeSize(*stored) != 0) {
            if (!Converts(*e.value, *stored))
                return Status::Error("EXIF not written: the value for " + name + " (" +
                                     e.value->describe() +
                                     ") does not convert without loss to the tag's TIFF type " +
                                     std::to_string(*stored));
            type = *stored;
        } else {
            // With no usable stored type, the standard type is used if the value converts to it,
            // and the value's natural type otherwise.
            type = e.standardType != 0 && Converts(*e.value, e.standardType)
                       ? e.standardType
                       : NaturalType(*e.value);
        }
        FieldValue field;
        Status encoded = Encode(*e.value, type, be, &field);
        if (!encoded.ok())
            return Status::Error("EXIF not written: " + name + ": " + encoded.message);
        Status set = editor.Set(e.group, e.tag, field);
        if (!set.ok()) return Status::Error("EXIF not written: " + set.message);
    }
    // Runs after the tag edits, so removal wins over an edit of the same entry.
    if (plan.removeMakerNote) {
        Status removed = editor.Remove("Photo", kTagMakerNote);
        if (!removed.ok()) return Status::Error("EXIF not written: " + removed.message);
    }
    // Removal also wins over a replacement when the plan asks for both.
    if (plan.removeThumbnail) {
        Status removed = editor.RemoveDirectory("Thumbnail");
        if (!removed.ok()) return Status::Error("EXIF not written: " + removed.message);
    } else if (plan.thumbnail) {
        if (!editor.HasDirectory("Thumbnail")) return notHandled("a new IFD1 for the thumbnail");
        Status replaced = editor.ReplaceThumbnail(*plan.thumbnail);
        // Unlike the other editor failures here, this one makes the plan unhandled instead of
        // failing it.
        if (!replaced.ok()) return notHandled(replaced.message);
    }
    // A GPS or interoperability directory left empty goes, with its pointer.
    for (const char* group : {"GPSInfo", "Iop"}) {
        const Directory* d = s.Group(group);
        if (d == nullptr) continue;
        bool any = false;
        // Looks for a source entry that the editor still holds. If the plan removes the only GPS
        // tag and sets no other, both flags stay false and the directory goes.
        for (const Entry& e : d->entries)
            any = any || editor.TypeOf(group, e.tag).has_value();
        bool added = false;
        // Tags new to the directory are not among the source entries, so they are found through
        // the plan.
        for (const TagEdit& e : plan.tags)
            added = added || (e.group == group && e.value);
        if (!any && !added) {
            Status removed = editor.RemoveDirectory(group);
            if (!removed.ok()) return Status::Error("EXIF not written: " + removed.message);
        }
    }
    // Finished whole, unbounded: a stream past the bound is compacted from the complete edit.
    Status finished = editor.Finish(&out->bytes, &out->record);
    if (!finished.ok() || out->bytes.size() <= maxSize) return finished;
    // Past the bound: laid out afresh, where nothing holds offsets that the move would break.
    CompactResult compact;
    Status compacted = Compact(out->bytes, &compact, maxSize);
    if (!compacted.ok()) {
        // Set along with the error, so the caller can tell an oversized result from other
        // failures.
        out->tooLarge = true;
        const std::string bound = "EXIF not written: the edited block would pass the " +
                                  std::to_string(maxSize) + " bytes it may hold, and ";
        if (compact.makerNoteRefused)
            return Status::Error(bound + compacted.message + ", so it cannot be compacted");
        return Status::Error(bound + "it " + compacted.message);
    }
    out->bytes = std::move(compact.bytes);
    // Tells CompareStructures that offsets may differ, so it matches blocks by name.
    out->record.compacted = true;
    out->compacted = true;
    out->makerNoteForm = compact.makerNoteForm;
    return Status::Ok();
}

// Walks the source and looks for each part in the result, stopping at the first difference the
// record does not explain. Directories or entries found only in the result are not reported.
Status CompareStructures(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                         const EditRecord& record) {
    Structure a, b;
    Status pa = Parse(before, &a);
    if (!pa.ok()) return Status::Error("the original's TIFF structure: " + pa.message);
    Status pb = Parse(after, &b);
    if (!pb.ok()) return Status::Error("the result's TIFF structure: " + pb.message);
    // The slash keeps a removed "ifd1" from also covering "ifd10", while "ifd1" itself matches by
    // equality.
    auto removedBelow = [&](const std::string& path) {
        for (const auto& r : record.removedDirectories)
            if (path == r || path.starts_with(r + "/")) return true;
        return false;
    };
    // Once ifd1 is gone, later directories of the chain no longer keep their numbers, so only
    // paths under ifd0 can still be matched by name.
    const bool chainRenumbered = record.removedDirectories.count("ifd1") != 0;
    for (const Directory& d : a.directories) {
        if (removedBelow(d.path)) continue;
        if (chainRenumbered && !d.path.starts_with("ifd0")) continue;
        // A path reached twice (a pointer tag stored twice) is matched occurrence by occurrence.
        std::size_t occurrence = 0;
        for (const Directory* p = a.directories.data(); p != &d; ++p)
            occurrence += p->path == d.path;
        const Directory* found = nullptr;
        // The counter drops only on a matching path: for the second directory of a path it starts
        // at 1, passes over the first match and stops at the second.
        for (const Directory& x : b.directories)
            if (x.path == d.path && occurrence-- == 0) {
                found = &x;
                break;
            }
        if (found == nullptr) return Status::Error("the written file lost the directory " + d.path);
        // This position only moves forward, which is how reordering shows: if tags A, B became B,
        // A, matching A uses up the list and B is not found.
        std::size_t k = 0;
        for (const Entry& e : d.entries) {
            const std::string name = d.path + "/" + TagHex(e.tag);
            if (record.entries.count({d.path, e.tag})) continue;
            // Entries keep their order: the next one of this tag after the last one matched.
            while (k < found->entries.size() && found->entries[k].tag != e.tag)
                ++k;
            if (k == found->entries.size())
                return Status::Error("the written file lost or reordered the entry " + name);
            const Entry& f = found->entries[k++];
            if (f.type != e.type || f.count != e.count)
                return Status::Error("the written file changed the type or count of " + name);
            // Inline values are exempt because they sit in the entry itself and move with their
            // directory.
            if (!e.inlineValue && !record.compacted && f.valueOffset != e.valueOffset)
                return Status::Error("the written file moved the value of " + name);
            const bool pointer = e.tag == kTagExifPointer || e.tag == kTagGpsPointer ||
                                 e.tag == kTagInteropPointer || e.tag == kTagSubIfds;
            if (pointer) continue;  // a directory that moved is compared by its entries
            // Laid out afresh, block offsets differ; the blocks are compared below.
            const bool blockOffsets = e.tag == 0x0111 || e.tag == 0x0144 || e.tag == 0x0201;
            if (record.compacted && blockOffsets) continue;
            // Inline values are compared over the whole four-byte field, so the unused bytes after
            // a single SHORT must match too.
            auto x = e.inlineValue ? before.subspan(static_cast<std::size_t>(e.valueOffset), 4)
                                   : ValueBytes(before, e);
            auto y = f.inlineValue ? after.subspan(static_cast<std::size_t>(f.valueOffset), 4)
                                   : ValueBytes(after, f);
            if (!std::equal(x.begin(), x.end(), y.begin(), y.end()))
                return Status::Error("the written file changed the value of " + name);
        }
    }
    // Strips, tiles and thumbnails of the directories kept: the same bytes where they were.
    for (const Block& blk : a.blocks) {
        if (blk.what.ends_with("maker note")) continue;  // compared below
        // A block's name begins with its directory's path, up to the first space.
        const std::string dir = blk.what.substr(0, blk.what.find(' '));
        if (removedBelow(dir) || (blk.what.find(" thumbnail ") != std::string::npos &&
                                  record.entries.count({dir, 0x0201})))
            continue;
        std::uint64_t at = blk.offset;
        if (record.compacted) {
            // The block of that name in the result, wherever it lies.
            auto same = std::find_if(b.blocks.begin(), b.blocks.end(),
                                     [&](const Block& x) { return x.what == blk.what; });
            if (same == b.blocks.end() || same->size != blk.size)
                return Status::Error("the written file lost " + blk.what);
            at = same->offset;
        }
        // The range test has to come first, since the comparison would otherwise run past the end
        // of the result.
        if (!RangeFits(at, blk.size, after.size()) ||
            !std::equal(before.begin() + static_cast<std::ptrdiff_t>(blk.offset),
                        before.begin() + static_cast<std::ptrdiff_t>(blk.offset + blk.size),
                        after.begin() + static_cast<std::ptrdiff_t>(at)))
            return Status::Error("the written file changed the bytes of " + blk.what);
    }
    // Without compaction the note must keep its offset as well as its size; after compaction only
    // size and bytes count.
    if (a.makerNote && !record.makerNoteRemoved) {
        if (!b.makerNote || (!record.compacted && b.makerNote->offset != a.makerNote->offset) ||
            b.makerNote->size != a.makerNote->size)
            return Status::Error("the written file moved the maker note");
        auto x = before.subspan(static_cast<std::size_t>(a.makerNote->offset),
                                static_cast<std::size_t>(a.makerNote->size));
        auto y = after.subspan(static_cast<std::size_t>(b.makerNote->offset),
                               static_cast<std::size_t>(b.makerNote->size));
        if (!std::equal(x.begin(), x.end(), y.begin(), y.end()))
            return Status::Error("the written file changed the maker note's bytes");
    }
    return Status::Ok();
}

}  // namespace ipFilesNs::tiff
