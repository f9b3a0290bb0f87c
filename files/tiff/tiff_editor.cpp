/*
 * Applies tag, directory and thumbnail edits to a parsed TIFF stream while leaving unchanged
 * values at their old offsets. The constructor turns each parsed directory into a work list of
 * items; the editing methods change only these lists, the pending thumbnail and the set of touched
 * tags. Finish then turns the lists into a new stream: it chooses places, resolves links, zeroes
 * abandoned bytes, writes, and compares the result with the old bytes. New data that does not fit
 * its old place is appended at the end. Edits therefore have to come before Finish, which reads
 * the lists but does not alter them.
 */
#include "tiff/tiff_editor.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/checked.h"

namespace ipFilesNs::tiff {
namespace {

struct Range {
    std::uint64_t offset = 0, size = 0;
    // Ranges are half open and an empty one overlaps nothing: {8, 4} and {12, 2} only touch, since
    // 12 < 8 + 4 is false. Finish relies on the empty case, as inline values leave an empty range.
    bool Overlaps(const Range& o) const {
        return size != 0 && o.size != 0 && offset < o.offset + o.size && o.offset < offset + size;
    }
};

// Writes the low n bytes of v in the given byte order: 0x0112 in two bytes gives 01 12 big-endian
// and 12 01 little-endian. The buffer must already reach at + n.
void PutNumber(std::vector<std::uint8_t>& out, std::uint64_t at, std::uint64_t v, unsigned n,
               bool be) {
    for (unsigned i = 0; i < n; ++i)
        out[static_cast<std::size_t>(at + i)] =
            static_cast<std::uint8_t>(v >> (8 * (be ? n - 1 - i : i)));
}

// One entry as it will be written. Finish may still patch a pointer in raw after the entry is
// built, once the tables have their addresses.
struct Placed {
    std::uint8_t raw[12] = {};
    Range outOfLine;  // the value's bytes when they lie outside the entry
};

}  // namespace

Editor::Editor(std::span<const std::uint8_t> bytes, Structure structure)
    : bytes_(bytes), structure_(std::move(structure)) {
    // From here on work_[i] stands for structure_.directories[i]. Created directories are appended
    // behind the parsed ones and removed ones are only flagged, so indices, parents included, stay
    // valid. Each item keeps the index of the entry it came from, through which Finish finds the
    // stored bytes.
    for (const Directory& d : structure_.directories) {
        Work w;
        w.path = d.path;
        w.group = d.group;
        w.parent = d.parent;
        for (std::size_t i = 0; i < d.entries.size(); ++i) {
            Item item;
            item.tag = d.entries[i].tag;
            item.original = static_cast<int>(i);
            w.items.push_back(item);
        }
        work_.push_back(std::move(w));
    }
}

// Gives the first directory of the group that is not removed, so a group removed earlier counts as
// absent and Ensure can create it anew. An empty group name matches nothing.
int Editor::WorkOf(std::string_view group) const {
    if (group.empty()) return -1;
    for (std::size_t i = 0; i < work_.size(); ++i)
        if (work_[i].group == group && !work_[i].removed) return static_cast<int>(i);
    return -1;
}

bool Editor::HasDirectory(std::string_view group) const {
    return WorkOf(group) >= 0;
}

std::optional<std::uint16_t> Editor::TypeOf(std::string_view group, std::uint16_t tag) const {
    const int w = WorkOf(group);
    if (w < 0) return std::nullopt;
    for (const Item& item : work_[static_cast<std::size_t>(w)].items) {
        if (item.tag != tag) continue;
        // A pending value decides the type, so a caller that sets a tag twice sees the type of its
        // first edit, not the stored one.
        if (item.changed) return item.value.type;
        if (item.original >= 0 && static_cast<std::size_t>(w) < structure_.directories.size())
            return structure_.directories[static_cast<std::size_t>(w)]
                .entries[static_cast<std::size_t>(item.original)]
                .type;
    }
    return std::nullopt;
}

// Finds the group's directory or creates it, parent first: an Iop edit on a stream that has only
// IFD0 creates Photo and then Iop below it. Groups other than these three are not created, so the
// recursion ends at Image, which is either there or an error.
Status Editor::Ensure(std::string_view group, int* index) {
    *index = WorkOf(group);
    if (*index >= 0) return Status::Ok();
    std::string parentGroup;
    std::uint16_t pointer = 0;
    std::string name;
    if (group == "GPSInfo") {
        parentGroup = "Image", pointer = kTagGpsPointer, name = "gps";
    } else if (group == "Photo") {
        parentGroup = "Image", pointer = kTagExifPointer, name = "exif";
    } else if (group == "Iop") {
        parentGroup = "Photo", pointer = kTagInteropPointer, name = "interop";
    } else {
        return Status::Error("there is no " + std::string(group) + " directory to write to");
    }
    int parent = -1;
    Status made = Ensure(parentGroup, &parent);
    if (!made.ok()) return made;
    Work& p = work_[static_cast<std::size_t>(parent)];
    for (const Item& item : p.items)
        if (item.tag == pointer)
            return Status::Error(p.path + ": its pointer to the " + name +
                                 " directory is damaged; not written");
    Work w;
    w.created = true;
    w.parent = parent;
    w.pointerTag = pointer;
    w.path = p.path + "/" + name;
    w.group = std::string(group);
    // This may reallocate work_, so the reference p must not be used after it.
    work_.push_back(std::move(w));
    *index = static_cast<int>(work_.size() - 1);
    FieldValue link;
    link.type = 4;
    link.count = 1;
    link.bytes.assign(4, 0);  // set when the directory has its place
    // Set calls Ensure for the parent again, which now returns at once. It also marks the parent
    // as having gained an entry, so Finish gives the parent a new table with room for the pointer.
    Status linked = Set(parentGroup, pointer, link);
    if (!linked.ok()) return linked;
    return Status::Ok();
}

// Compares paths among the parsed directories only; an index behind them belongs to a created
// directory, which passes.
Status Editor::Unique(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= structure_.directories.size())
        return Status::Ok();
    const std::string& path = structure_.directories[static_cast<std::size_t>(index)].path;
    for (std::size_t i = 0; i < structure_.directories.size(); ++i)
        if (static_cast<int>(i) != index && structure_.directories[i].path == path)
            return Status::Error(path +
                                 ": reached by two pointers of one directory; an edit of one copy "
                                 "would leave the other as it was; not written");
    return Status::Ok();
}

Status Editor::Set(std::string_view group, std::uint16_t tag, const FieldValue& value) {
    // Finish chooses between inline and out of line by the number of bytes but stores type and
    // count in the entry, so the three must agree: type 3 with count 3 needs exactly 6 bytes. The
    // bytes are stored as given, so they must already be in the stream's byte order.
    if (TypeSize(value.type) == 0 ||
        value.bytes.size() != static_cast<std::uint64_t>(value.count) * TypeSize(value.type))
        return Status::Error("a value whose size does not match its type and count");
    int index = -1;
    Status found = Ensure(group, &index);
    if (!found.ok()) return found;
    if (Status unique = Unique(index); !unique.ok()) return unique;
    Work& w = work_[static_cast<std::size_t>(index)];
    touched_.insert({w.path, tag});
    for (Item& item : w.items)
        if (item.tag == tag) {
            item.changed = true;
            item.value = value;
            return Status::Ok();
        }
    Item item;
    item.tag = tag;
    item.changed = true;
    item.value = value;
    // After the last smaller tag: stored order stays, whatever the order of the rest.
    std::size_t at = 0;
    // The last smaller tag wins, even in an unsorted table: with 0x0100, 0x0110, 0x0103 stored, a
    // new 0x0105 goes behind 0x0103, at position 3.
    for (std::size_t i = 0; i < w.items.size(); ++i)
        if (w.items[i].tag < tag) at = i + 1;
    w.items.insert(w.items.begin() + static_cast<std::ptrdiff_t>(at), item);
    // Replacing a value keeps the table's length, but an added item needs 12 more bytes. This flag
    // makes Finish move the table, and it stays set even if the item is removed again.
    w.gained = true;
    return Status::Ok();
}

Status Editor::Remove(std::string_view group, std::uint16_t tag) {
    const int index = WorkOf(group);
    if (index < 0) return Status::Ok();
    if (Status unique = Unique(index); !unique.ok()) return unique;
    Work& w = work_[static_cast<std::size_t>(index)];
    if (tag == kTagExifPointer || tag == kTagGpsPointer || tag == kTagInteropPointer ||
        tag == kTagSubIfds)
        return Status::Error(w.path + ": a directory pointer is removed with its directory");
    const auto before = w.items.size();
    // Erases each item with this tag, duplicates included. The tag is recorded only when something
    // went, so removing an absent tag leaves no trace in the edit record.
    std::erase_if(w.items, [&](const Item& item) { return item.tag == tag; });
    if (w.items.size() != before) touched_.insert({w.path, tag});
    return Status::Ok();
}

// Flags the directories that hang from this one by a pointer, and theirs in turn. Parsed
// directories reached by a chain link have a negative parentEntry and survive: removing IFD1 takes
// its SubIFDs but not the IFD that follows it.
void Editor::RemoveBelow(int index) {
    for (std::size_t i = 0; i < work_.size(); ++i)
        if (work_[i].parent == index && !work_[i].removed &&
            (i >= structure_.directories.size() || structure_.directories[i].parentEntry >= 0)) {
            work_[i].removed = true;
            RemoveBelow(static_cast<int>(i));
        }
}

Status Editor::RemoveDirectory(std::string_view group) {
    const int index = WorkOf(group);
    if (index < 0) return Status::Ok();
    if (Status unique = Unique(index); !unique.ok()) return unique;
    Work& w = work_[static_cast<std::size_t>(index)];
    const bool original = static_cast<std::size_t>(index) < structure_.directories.size();
    if (original) {
        const Directory& d = structure_.directories[static_cast<std::size_t>(index)];
        if (d.parent < 0) return Status::Error(d.path + ": IFD0 cannot be removed");
        if (d.parentEntry >= 0) {
            const Directory& p = structure_.directories[static_cast<std::size_t>(d.parent)];
            const Entry& pointer = p.entries[static_cast<std::size_t>(d.parentEntry)];
            // The whole pointer entry is erased below, which would cut off the sibling directories
            // as well.
            if (pointer.count != 1)
                return Status::Error(p.path + ": one of several SubIFDs cannot be removed");
            Work& pw = work_[static_cast<std::size_t>(d.parent)];
            std::erase_if(pw.items,
                          [&](const Item& item) { return item.original == d.parentEntry; });
            touched_.insert({p.path, pointer.tag});
        } else if (d.path != "ifd1") {
            return Status::Error(d.path + ": only IFD1 of the chain can be removed");
        }
    } else {
        Work& pw = work_[static_cast<std::size_t>(w.parent)];
        // A created directory has no parsed pointer entry to match by index, so its pointer is
        // found by tag.
        std::erase_if(pw.items, [&](const Item& item) { return item.tag == w.pointerTag; });
    }
    work_[static_cast<std::size_t>(index)].removed = true;
    RemoveBelow(index);
    return Status::Ok();
}

Status Editor::ReplaceThumbnail(std::span<const std::uint8_t> jpeg) {
    const int index = WorkOf("Thumbnail");
    if (index < 0 || static_cast<std::size_t>(index) >= structure_.directories.size())
        return Status::Error("there is no IFD1 to hold a thumbnail");
    const Directory& d = structure_.directories[static_cast<std::size_t>(index)];
    // Finish rewrites these two entries and adds none, so both must exist already. This method
    // only keeps a copy of the image and notes the tags.
    if (d.Find(0x0201) == nullptr || d.Find(0x0202) == nullptr)
        return Status::Error("IFD1 holds no JPEG thumbnail to replace");
    thumbnail_.assign(jpeg.begin(), jpeg.end());
    replaceThumbnail_ = true;
    touched_.insert({d.path, 0x0201});
    touched_.insert({d.path, 0x0202});
    return Status::Ok();
}

// Works on its own copy of the lists. Nothing may be written into a table before all places are
// known, because a link can name a directory placed later. The comparisons come last, since they
// judge the bytes as finally written. A failure can leave out half built, so its content counts
// only when the status is Ok; record may be null.
Status Editor::Finish(std::vector<std::uint8_t>* out, EditRecord* record,
                      std::uint64_t maxSize) const {
    const bool be = structure_.bigEndian;
    const std::size_t originals = structure_.directories.size();
    std::vector<Work> work = work_;
    out->assign(bytes_.begin(), bytes_.end());
    // With 101 bytes in the buffer, a zero is added and the new range starts at 102. The buffer
    // may be reallocated, so only offsets into it are kept across calls.
    auto alloc = [&](std::uint64_t size) -> std::uint64_t {
        if (out->size() % 2) out->push_back(0);  // values and directories start on a word
        const std::uint64_t at = out->size();
        out->resize(static_cast<std::size_t>(at + size), 0);
        return at;
    };
    auto dirOf = [&](std::size_t i) -> const Directory* {
        return i < originals ? &structure_.directories[i] : nullptr;
    };
    // Ranges the edit gives up. They are only collected at first: entries can share bytes, so
    // zeroing has to wait until the live ranges are known.
    std::vector<Range> freed;

    if (replaceThumbnail_) {
        const int t = WorkOf("Thumbnail");
        const std::uint64_t at = alloc(thumbnail_.size());
        std::copy(thumbnail_.begin(), thumbnail_.end(),
                  out->begin() + static_cast<std::ptrdiff_t>(at));
        for (const Block& b : structure_.blocks)
            if (b.what.starts_with(work[static_cast<std::size_t>(t)].path + " thumbnail"))
                freed.push_back({b.offset, b.size});
        // Whatever type the two tags had, each becomes a single 4-byte number: the new offset in
        // 0x0201, the new length in 0x0202. Such a value lies in its entry, so neither needs space
        // elsewhere.
        for (Item& item : work[static_cast<std::size_t>(t)].items) {
            if (item.tag != 0x0201 && item.tag != 0x0202) continue;
            item.changed = true;
            item.value.type = 4;
            item.value.count = 1;
            item.value.bytes.clear();
            const std::uint64_t v = item.tag == 0x0201 ? at : thumbnail_.size();
            for (unsigned i = 0; i < 4; ++i)
                item.value.bytes.push_back(static_cast<std::uint8_t>(v >> (8 * (be ? 3 - i : i))));
        }
    }

    // Where each live directory's table goes.
    std::vector<std::uint64_t> table(work.size(), 0);
    std::vector<bool> moved(work.size(), false);
    for (std::size_t i = 0; i < work.size(); ++i) {
        const Work& w = work[i];
        const Directory* d = dirOf(i);
        // A maker note of four bytes or fewer lies in its entry: kept, it would move with the
        // table.
        if (d != nullptr && !w.removed && w.gained)
            for (const Item& item : w.items)
                if (item.tag == kTagMakerNote && !item.changed && item.original >= 0 &&
                    d->entries[static_cast<std::size_t>(item.original)].inlineValue &&
                    structure_.makerNote &&
                    structure_.makerNote->offset ==
                        d->entries[static_cast<std::size_t>(item.original)].valueOffset)
                    return Status::Error(d->path +
                                         "/0x927c: the maker note lies inside the directory's "
                                         "table, which the edit must move; not written");
        if (w.removed) {
            if (d != nullptr) {
                freed.push_back({d->offset, d->Size()});
                for (const Entry& e : d->entries)
                    if (!e.inlineValue && e.valueInStream)
                        freed.push_back({e.valueOffset, e.valueSize});
                // The space after the path matters: without it a removed ifd1 would also match the
                // blocks of an ifd10 or of a directory below it.
                for (const Block& b : structure_.blocks)
                    if (b.what.starts_with(d->path + " ")) freed.push_back({b.offset, b.size});
            }
            continue;
        }
        const std::uint64_t size = 2 + 12ull * w.items.size() + 4;
        // A longer table could run into whatever follows it, so it goes to the end of the stream.
        // One that only lost entries stays where it is: from 12 entries to 11 it shrinks from 150
        // to 138 bytes, and the last 12 are given up.
        if (d == nullptr || w.gained) {
            table[i] = alloc(size);
            moved[i] = true;
            if (d != nullptr) freed.push_back({d->offset, d->Size()});
        } else {
            table[i] = d->offset;
            if (size < d->Size()) freed.push_back({d->offset + size, d->Size() - size});
        }
    }

    // The entries: unchanged ones as stored, changed ones in their old place when they fit.
    std::vector<std::vector<Placed>> placed(work.size());
    // Holds pointers to bytes owned by the local work list, so its items must not change until the
    // queue has been written.
    std::vector<std::pair<std::uint64_t, const std::vector<std::uint8_t>*>> writes;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const Work& w = work[i];
        if (w.removed) continue;
        const Directory* d = dirOf(i);
        // Values of removed entries.
        if (d != nullptr)
            for (std::size_t k = 0; k < d->entries.size(); ++k) {
                const Entry& e = d->entries[k];
                // Matches by entry index and not by tag, so duplicates are told apart. A changed
                // item still counts as kept here; its old value is dealt with in the loop below.
                const bool kept = std::any_of(w.items.begin(), w.items.end(), [&](const Item& it) {
                    return it.original == static_cast<int>(k);
                });
                if (!kept && !e.inlineValue && e.valueInStream)
                    freed.push_back({e.valueOffset, e.valueSize});
            }
        for (const Item& item : w.items) {
            Placed p;
            const Entry* e = item.original >= 0 && d != nullptr
                                 ? &d->entries[static_cast<std::size_t>(item.original)]
                                 : nullptr;
            // An unchanged item always comes from a parsed entry, so e is set. Copying the raw 12
            // bytes also preserves entries whose type is unknown.
            if (!item.changed) {
                std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(e->entryOffset), 12,
                            p.raw);
                if (!e->inlineValue && e->valueInStream)
                    p.outOfLine = {e->valueOffset, e->valueSize};
                placed[i].push_back(p);
                continue;
            }
            const std::uint64_t size = item.value.bytes.size();
            const bool oldSlot = e != nullptr && !e->inlineValue && e->valueInStream;
            std::uint64_t at = 0;
            // Three cases. Up to 4 bytes go into the entry. A longer value takes the old place if
            // it fits: 12 bytes over an old 20 at offset 200 stay at 200, and the 8 bytes from 212
            // are given up. Otherwise it is appended and the old place is given up whole: 24 bytes
            // would not fit those 20.
            bool inlineValue = size <= 4;
            if (inlineValue) {
                if (oldSlot) freed.push_back({e->valueOffset, e->valueSize});
            } else if (oldSlot && size <= e->valueSize) {
                at = e->valueOffset;
                if (size < e->valueSize) freed.push_back({at + size, e->valueSize - size});
            } else {
                at = alloc(size);
                if (oldSlot) freed.push_back({e->valueOffset, e->valueSize});
            }
            std::vector<std::uint8_t> raw(12, 0);
            PutNumber(raw, 0, item.tag, 2, be);
            PutNumber(raw, 2, item.value.type, 2, be);
            PutNumber(raw, 4, item.value.count, 4, be);
            if (inlineValue) {
                // A short value fills the field from its first byte in either byte order, with
                // zeros behind it: big-endian 5 in two bytes gives 00 05 00 00.
                std::copy(item.value.bytes.begin(), item.value.bytes.end(), raw.begin() + 8);
            } else {
                PutNumber(raw, 8, at, 4, be);
                p.outOfLine = {at, size};
                writes.push_back({at, &item.value.bytes});
            }
            std::copy(raw.begin(), raw.end(), p.raw);
            placed[i].push_back(p);
        }
    }

    // Pointers to directories that moved, and the chain's links.
    std::vector<std::uint64_t> next(work.size(), 0);
    for (std::size_t i = 0; i < work.size(); ++i)
        if (const Directory* d = dirOf(i)) next[i] = d->next;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pointerWrites;  // in-place SubIFD slots
    auto placeOf = [&](std::size_t dir, auto match) -> Placed* {
        for (std::size_t k = 0; k < work[dir].items.size(); ++k)
            if (match(work[dir].items[k])) return &placed[dir][k];
        return nullptr;
    };
    std::uint64_t header = ReadNumber(bytes_, 4, 4, be);
    for (std::size_t i = 0; i < work.size(); ++i) {
        const Work& w = work[i];
        const Directory* d = dirOf(i);
        if (d != nullptr && d->parentEntry < 0) {
            // In a chain: the previous directory's link (or the header) names the first live one.
            std::size_t target = i;
            // Skips removed directories to find the one the previous link must name. With ifd0,
            // ifd1 and ifd2 in a chain and ifd1 removed, the walk for ifd1 moves target on to
            // ifd2, and ifd0's link becomes ifd2's table. A live directory is its own target, so
            // the loop does not run.
            while (target < originals && work[target].removed) {
                const std::uint32_t after = structure_.directories[target].next;
                std::size_t found = work.size();
                for (std::size_t k = 0; k < originals; ++k)
                    if (structure_.directories[k].parent == static_cast<int>(target) &&
                        structure_.directories[k].parentEntry < 0)
                        found = k;
                if (found == work.size()) {
                    // The chain ends, or goes on into what was not read: keep its link.
                    target = work.size();
                    if (d->parent < 0)
                        header = after;
                    else
                        next[static_cast<std::size_t>(d->parent)] = after;
                    break;
                }
                target = found;
            }
            if (w.removed && target == work.size()) continue;
            // A live directory that kept its place needs nothing here, because the stored link to
            // it is still right.
            if (w.removed || moved[target]) {
                if (d->parent < 0)
                    header = table[target];
                else
                    next[static_cast<std::size_t>(d->parent)] = table[target];
            }
            continue;
        }
        if (w.removed || !moved[i] || w.parent < 0) continue;
        const auto parent = static_cast<std::size_t>(w.parent);
        if (d == nullptr) {
            // Fills in the four zero bytes that Ensure left in the pointer entry.
            Placed* p = placeOf(parent, [&](const Item& it) { return it.tag == w.pointerTag; });
            if (p != nullptr)
                for (unsigned b = 0; b < 4; ++b)
                    p->raw[8 + b] = static_cast<std::uint8_t>(table[i] >> (8 * (be ? 3 - b : b)));
            continue;
        }
        const Entry& pointer =
            structure_.directories[parent].entries[static_cast<std::size_t>(d->parentEntry)];
        Placed* p = placeOf(parent, [&](const Item& it) { return it.original == d->parentEntry; });
        if (p == nullptr) continue;
        const unsigned width = TypeSize(pointer.type);
        // Several short offsets can share one entry's value field: with 2-byte offsets,
        // pointerIndex 1 gives 2 + 2 = 4, which still fits, and lands in raw[10] and raw[11].
        if (pointer.inlineValue && d->pointerIndex * width + width <= 4) {
            if (width == 2 && table[i] > 0xFFFF)
                return Status::Error(structure_.directories[parent].path +
                                     ": a 16-bit pointer cannot reach the rewritten " + d->path);
            for (unsigned b = 0; b < width; ++b)
                p->raw[8 + d->pointerIndex * width + b] =
                    static_cast<std::uint8_t>(table[i] >> (8 * (be ? width - 1 - b : b)));
        } else if (width == 4) {
            pointerWrites.push_back({pointer.valueOffset + 4ull * d->pointerIndex,
                                     static_cast<std::uint32_t>(table[i])});
        } else {
            return Status::Error(structure_.directories[parent].path +
                                 ": 16-bit SubIFD pointers cannot be rewritten");
        }
    }

    // Bytes appended where a claim past the old end lies would be read as that block.
    for (const Block& claim : structure_.pastEnd)
        if (out->size() > bytes_.size() && claim.offset < out->size() &&
            claim.offset + claim.size > bytes_.size())
            return Status::Error(claim.what +
                                 " points past the end of the stream, where the edit "
                                 "would append; a reader would take the new bytes for it");
    if (out->size() > maxSize)
        return Status::Error("the edited TIFF stream would be " + std::to_string(out->size()) +
                             " bytes, more than the " + std::to_string(maxSize) + " it may hold");
    // Offsets are 32-bit numbers here, so this limit holds even when maxSize allows more.
    if (out->size() > 0xFFFFFFFFull)
        return Status::Error("the edited TIFF stream would pass 4 GiB");

    // Zero what is no longer referenced, except bytes a live entry, directory or block shares.
    std::vector<Range> live{{0, 8}};
    // Collects what the result still uses: the header, the tables at their final places, the
    // out-of-line values, and the blocks of remaining directories. A replaced thumbnail is left
    // out, so its old bytes can be cleared.
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (work[i].removed) continue;
        live.push_back({table[i], 2 + 12ull * work[i].items.size() + 4});
        for (const Placed& p : placed[i])
            live.push_back(p.outOfLine);
        if (const Directory* d = dirOf(i))
            for (const Block& b : structure_.blocks)
                // The maker note lives while its entry does (its value range, above).
                if (b.what.starts_with(d->path + " ") && !b.what.ends_with("maker note") &&
                    !(replaceThumbnail_ && b.what.starts_with(d->path + " thumbnail")))
                    live.push_back({b.offset, b.size});
    }
    for (const Range& f : freed) {
        if (f.size == 0 || !RangeFits(f.offset, f.size, bytes_.size())) continue;
        // One shared byte spares the whole freed range, not just the shared part. Old bytes may
        // therefore stay behind unreferenced, but nothing live is cleared.
        if (std::any_of(live.begin(), live.end(), [&](const Range& l) { return l.Overlaps(f); }))
            continue;
        std::fill_n(out->begin() + static_cast<std::ptrdiff_t>(f.offset), f.size, 0);
    }

    // Write: values, then the tables with their links, then the header.
    for (const auto& [at, bytes] : writes)
        std::copy(bytes->begin(), bytes->end(), out->begin() + static_cast<std::ptrdiff_t>(at));
    for (const auto& [at, v] : pointerWrites)
        PutNumber(*out, at, v, 4, be);
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (work[i].removed) continue;
        const std::uint64_t at = table[i];
        PutNumber(*out, at, work[i].items.size(), 2, be);
        for (std::size_t k = 0; k < placed[i].size(); ++k)
            std::copy_n(placed[i][k].raw, 12,
                        out->begin() + static_cast<std::ptrdiff_t>(at + 2 + 12 * k));
        PutNumber(*out, at + 2 + 12ull * work[i].items.size(), next[i], 4, be);
    }
    PutNumber(*out, 4, header, 4, be);

    // A directory that could not be read (it overlapped another, or ran past the stream) must
    // stay unreadable: were its bytes changed, or a table it overlapped freed, a reader could
    // take it for a directory.
    for (const Block& u : structure_.unread) {
        if (!RangeFits(u.offset, 2, out->size())) continue;
        // The count is read from the new stream because the edit may have changed it: a count of 3
        // gives 2 + 36 + 4 = 42 bytes to examine. A table that would run past the new end remains
        // unreadable and needs no further check.
        const Range now{u.offset, 2 + 12 * ReadNumber(*out, u.offset, 2, be) + 4};
        if (!RangeFits(now.offset, now.size, out->size())) continue;
        bool exposed = false;
        for (std::uint64_t k = now.offset; k < now.offset + now.size && k < bytes_.size(); ++k)
            exposed = exposed || bytes_[static_cast<std::size_t>(k)] != (*out)[k];
        for (std::size_t i = 0; i < originals && !exposed; ++i) {
            const Directory& d = structure_.directories[i];
            // Bytes can be equal and the danger still there: a directory may have been unreadable
            // only because it overlapped a parsed table. If that table was removed, moved or
            // shortened, the overlap that kept it out is gone.
            const bool stays =
                !work[i].removed && !moved[i] && 2 + 12ull * work[i].items.size() + 4 == d.Size();
            exposed = !stays && now.Overlaps({d.offset, d.Size()});
        }
        if (exposed)
            return Status::Error(u.what +
                                 ": a damaged directory the edit would make readable; not written");
    }

    // A value that shares bytes with what the edit wrote (a damaged offset into a directory's
    // table, say) would change with it: refused, naming the entry.
    for (std::size_t i = 0; i < work.size() && i < originals; ++i) {
        if (work[i].removed) continue;
        const Directory& d = structure_.directories[i];
        for (const Item& item : work[i].items) {
            // Only values the edit meant to keep are compared; a changed or new item is expected
            // to differ. Inline values are passed over because they belong to the table, not to a
            // range of their own.
            if (item.changed || item.original < 0) continue;
            const Entry& e = d.entries[static_cast<std::size_t>(item.original)];
            if (e.inlineValue || !e.valueInStream) continue;
            const auto from = static_cast<std::ptrdiff_t>(e.valueOffset);
            const auto to = static_cast<std::ptrdiff_t>(e.valueOffset + e.valueSize);
            if (!std::equal(bytes_.begin() + from, bytes_.begin() + to, out->begin() + from)) {
                char tag[8];
                std::snprintf(tag, sizeof tag, "0x%04x", e.tag);
                return Status::Error(d.path + "/" + tag +
                                     ": its value shares bytes the edit changes; not written");
            }
        }
    }

    for (const Block& b : structure_.blocks) {
        // A block's description starts with its directory's path and a space, so the text before
        // the first space leads back to the directory. Blocks of removed directories need not
        // survive and are skipped.
        const std::string dir = b.what.substr(0, b.what.find(' '));
        const int w = [&] {
            for (std::size_t i = 0; i < originals; ++i)
                if (structure_.directories[i].path == dir) return static_cast<int>(i);
            return -1;
        }();
        if (w < 0 || work[static_cast<std::size_t>(w)].removed) continue;
        if (replaceThumbnail_ && b.what.find(" thumbnail ") != std::string::npos) continue;
        if (b.what.ends_with("maker note")) continue;  // its entry's value, above
        const auto from = static_cast<std::ptrdiff_t>(b.offset);
        const auto to = static_cast<std::ptrdiff_t>(b.offset + b.size);
        if (!std::equal(bytes_.begin() + from, bytes_.begin() + to, out->begin() + from))
            return Status::Error(b.what + " shares bytes the edit changes; not written");
    }

    if (record != nullptr) {
        *record = EditRecord{};
        record->entries = touched_;
        for (std::size_t i = 0; i < work.size(); ++i) {
            if (work[i].removed && i < originals) record->removedDirectories.insert(work[i].path);
            if (i >= originals && !work[i].removed) record->newDirectories.insert(work[i].path);
            // Moving a directory also changes the pointer entry in its parent, though no caller
            // named that tag. It is added to the record so that CompareStructures can take the
            // difference as intended. A directory reached by a chain link has no such entry.
            if (!work[i].removed && moved[i] && work[i].parent >= 0 && i < originals &&
                structure_.directories[i].parentEntry >= 0) {
                const auto& pd = structure_.directories[static_cast<std::size_t>(work[i].parent)];
                record->entries.insert(
                    {pd.path,
                     pd.entries[static_cast<std::size_t>(structure_.directories[i].parentEntry)]
                         .tag});
            }
        }
        if (structure_.makerNote)
            for (const auto& [path, tag] : touched_)
                if (tag == kTagMakerNote && path.ends_with("exif")) record->makerNoteRemoved = true;
    }
    return Status::Ok();
}

}  // namespace ipFilesNs::tiff
