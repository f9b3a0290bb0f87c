/*
 * Writes a HEIF file again with its EXIF or XMP item set, removed or added, while the image items
 * keep their bytes. Plan sorts the edit into replaced, added and removed items, BuildMeta makes
 * the changed meta box from them, and LayOut puts new item data in an mdat at the end and moves
 * the locations to match. The box writer then streams the tree through RedactingOutput, which
 * zeroes the old metadata. The steps share the Writer's fields, so their order is fixed.
 * CheckImageItemsKept compares the image items before and after.
 */
#include "heif/heif_writer.h"

#include <algorithm>
#include <map>
#include <optional>

#include "common/checked.h"

namespace ipFilesNs::heif {
namespace {

// EXIF item data written for a new item: the offset to the TIFF header, then the APP1 marker
// text most readers expect before it.
const std::vector<std::uint8_t> kExifPrefix = {0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0};

Status Refuse(const HeifImage& image, const std::string& why) {
    return Status::Error((image.name.empty() ? "" : image.name + ": ") + "not written: " + why);
}

bool Contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The ranges are half-open, so neighbours do not overlap: 100 to 150 and 150 to 200 share nothing.
// An empty range overlaps nothing, even inside the other.
bool Overlap(const FileRange& a, const FileRange& b) {
    return a.length > 0 && b.length > 0 && a.offset < b.offset + b.length &&
           b.offset < a.offset + a.length;
}

// The idat ranges of an item stored by construction method 1.
std::vector<FileRange> IdatRanges(const HeifImage& image, std::uint32_t id) {
    std::vector<FileRange> out;
    const ItemLocation* loc = image.locations.Find(id);
    if (!loc || loc->ConstructionMethod() != 1 || loc->dataReferenceIndex != 0) return out;
    for (const auto& e : loc->extents) {
        const std::uint64_t start = loc->baseOffset + e.offset;
        out.push_back({start, e.length == 0 ? image.idatPayload.size() - start : e.length});
    }
    return out;
}

// Passes bytes on, writing zeros over the given ranges of the output.
class RedactingOutput final : public OutputFile {
  public:
    // The ranges are positions in the output, counted from the first byte written through this
    // object, not positions in the source.
    RedactingOutput(OutputFile& inner, std::vector<FileRange> ranges)
        : inner_(inner), ranges_(std::move(ranges)) {}
    // Ranges that touch the chunk are cleared in a copy, as the caller's bytes are const; a chunk
    // that none touches is passed on uncopied.
    bool Write(std::span<const std::uint8_t> bytes) override {
        const FileRange chunk{position_, bytes.size()};
        std::vector<std::uint8_t> copy;
        for (const auto& r : ranges_) {
            if (!Overlap(chunk, r)) continue;
            if (copy.empty()) copy.assign(bytes.begin(), bytes.end());
            // Cuts the range to this chunk: 50 bytes at position 100 against a range of 100 bytes
            // at 120 give from 20 and to 50. The rest of the range falls to the chunks that
            // follow.
            const std::uint64_t from = std::max(r.offset, position_) - position_;
            const std::uint64_t to =
                std::min(r.offset + r.length, position_ + bytes.size()) - position_;
            std::fill(copy.begin() + static_cast<std::ptrdiff_t>(from),
                      copy.begin() + static_cast<std::ptrdiff_t>(to), std::uint8_t{0});
        }
        position_ += bytes.size();
        return inner_.Write(copy.empty() ? bytes : std::span<const std::uint8_t>(copy));
    }
    std::uint64_t Size() const override { return inner_.Size(); }
    const std::string& Error() const override { return inner_.Error(); }

  private:
    OutputFile& inner_;
    std::vector<FileRange> ranges_;
    std::uint64_t position_ = 0;
};

struct NewData {
    std::uint32_t id = 0;
    std::vector<std::uint8_t> bytes;
};

// Serves one Run: the lists start empty and are not cleared afterwards. It holds references, so
// the image and the source must outlive it.
class Writer {
  public:
    Writer(const HeifImage& image, const bmff::ByteSource& source)
        : image_(image), source_(source) {}

    Status Run(const HeifEdit& edit, OutputFile& out) {
        if (image_.tree.truncated) return Refuse(image_, "the file ends inside a box");
        // Movie boxes hold file offsets of their own, which LayOut does not adjust.
        if (image_.tree.Find(bmff::kMoov) || image_.tree.Find(bmff::kMoof))
            return Refuse(image_, "image sequences (a moov box) are not written");
        // Counted in 64 bits, so that an item with ID 0xFFFFFFFF gives 0x100000000 instead of
        // wrapping to 0; Plan refuses that value for a new item. With 52 as the highest ID, a new
        // EXIF item gets 53 and a new XMP item 54.
        nextId_ = 1;
        for (const auto& item : image_.info.items)
            nextId_ = std::max<std::uint64_t>(nextId_, std::uint64_t{item.id} + 1);
        // Both plans come before the sharing check, because two changed items may share bytes and
        // Changed must know of both.
        Status s = Plan(edit.exif, image_.ExifItems(), true);
        if (s.ok()) s = Plan(edit.xmp, image_.XmpItems(), false);
        if (!s.ok()) return s;
        // An edit that changes nothing writes the original tree, with no new meta layout and no
        // zeroing.
        if (replaced_.empty() && removed_.empty() && added_.empty())
            return bmff::WriteBoxTree(image_.tree, source_, out);
        if (!(s = CheckNotShared()).ok()) return s;
        if (!(s = BuildMeta()).ok()) return s;
        if (!(s = LayOut()).ok()) return s;
        RedactingOutput redacting(out, zeroed_);
        return bmff::WriteBoxTree(tree_, source_, redacting);
    }

  private:
    // Sorts one change into the lists: Remove takes the items of the kind together, while a set
    // value replaces the first item or, with none present, adds one. Further items of the kind
    // then stay as they are.
    Status Plan(const ItemChange& change, const std::vector<std::uint32_t>& items, bool exif) {
        if (change.kind == ItemChange::Keep) return Status::Ok();
        // Only metadata that describes the image changes: an item the image is built from (the
        // primary itself, a tile, a thumbnail's source) is kept.
        for (auto id : items) {
            if (id == image_.primaryId)
                return Refuse(image_,
                              "metadata item " + std::to_string(id) + " is the primary item");
            // A describes reference to the item is no bar; another type, such as dimg, makes it
            // part of an image.
            for (const auto& r : image_.references.references)
                if (r.type != kRefDescribes && Contains(r.to, id))
                    return Refuse(image_, "metadata item " + std::to_string(id) +
                                              " is named by a " + bmff::FourCCText(r.type) +
                                              " reference");
        }
        if (change.kind == ItemChange::Remove) {
            removed_.insert(removed_.end(), items.begin(), items.end());
            return Status::Ok();
        }
        std::vector<std::uint8_t> data;
        if (!items.empty()) {
            std::vector<std::uint8_t> old;
            Status s = ReadItemData(image_, source_, items.front(), &old);
            if (!s.ok()) return Refuse(image_, s.message);
            if (exif) {
                // Keep the item's own header (its offset and what it skips).
                std::size_t start = 0;
                // Without a usable offset field there is no header to carry over, so the item gets
                // the one a new item would.
                if (SplitExifItem(old, &start).ok())
                    data.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(start));
                else
                    data = kExifPrefix;
            }
            data.insert(data.end(), change.bytes.begin(), change.bytes.end());
            if (data == old) return Status::Ok();  // unchanged: the item stays where it is
            replaced_.push_back({items.front(), std::move(data)});
            return Status::Ok();
        }
        if (exif) data = kExifPrefix;
        data.insert(data.end(), change.bytes.begin(), change.bytes.end());
        if (nextId_ > 0xFFFFFFFFu) return Refuse(image_, "no item ID left for a new item");
        const auto id = static_cast<std::uint32_t>(nextId_++);
        added_.push_back({id, std::move(data)});
        addedInfe_.push_back(ItemInfoEntry(id, exif ? kItemExif : kItemMime,
                                           exif ? std::string() : std::string(kXmpContentType)));
        return Status::Ok();
    }

    // Added items are not counted, since they have no old bytes to clear.
    bool Changed(std::uint32_t id) const {
        if (Contains(removed_, id)) return true;
        for (const auto& r : replaced_)
            if (r.id == id) return true;
        return false;
    }

    std::vector<std::uint32_t> ChangedIds() const {
        std::vector<std::uint32_t> ids = removed_;
        for (const auto& r : replaced_)
            ids.push_back(r.id);
        return ids;
    }

    // A changed item's bytes may belong to no other item: they are zeroed or dropped.
    Status CheckNotShared() {
        for (auto id : ChangedIds()) {
            const ItemLocation* loc = image_.locations.Find(id);
            if (!loc) continue;
            if (loc->dataReferenceIndex != 0 || loc->ConstructionMethod() == 2)
                return Refuse(image_, "metadata item " + std::to_string(id) +
                                          " is not stored in this file's data");
            for (const auto& other : image_.locations.items) {
                // Two items that both change may share bytes, since neither needs the old ones.
                if (Changed(other.itemId)) continue;
                // File and idat offsets count from different starts, so the two kinds of range are
                // compared separately.
                for (const auto& a : image_.FileRanges(id))
                    for (const auto& b : image_.FileRanges(other.itemId))
                        if (Overlap(a, b))
                            return Refuse(image_, "metadata item " + std::to_string(id) +
                                                      " shares its data with item " +
                                                      std::to_string(other.itemId));
                for (const auto& a : IdatRanges(image_, id))
                    for (const auto& b : IdatRanges(image_, other.itemId))
                        if (Overlap(a, b))
                            return Refuse(image_, "metadata item " + std::to_string(id) +
                                                      " shares its data with item " +
                                                      std::to_string(other.itemId));
            }
        }
        return Status::Ok();
    }

    // Works on a copy of the meta box and leaves iloc to LayOut, because the offsets in it depend
    // on the final size of what is built here.
    Status BuildMeta() {
        meta_ = image_.Meta();
        // The result points into meta_.children, so it does not outlast an insert there; the steps
        // below ask again for what they need.
        auto child = [&](bmff::FourCC type) { return meta_.Child(type); };
        const auto changed = ChangedIds();

        child(kIinf)->payload =
            RewriteItemInfoTable(image_.iinfPayload, image_.info, removed_, addedInfe_);
        // A large child may have been left unloaded by the reader; the mark says that its payload
        // is now in memory.
        child(kIinf)->loaded = true;

        ItemReferences refs = image_.references;
        std::vector<ItemReference> kept;
        for (auto& r : refs.references) {
            // A removed item's own references go, and it is struck from the targets of others. A
            // reference left without targets is dropped whole.
            if (Contains(removed_, r.from)) continue;
            std::erase_if(r.to, [&](std::uint32_t to) { return Contains(removed_, to); });
            if (!r.to.empty()) kept.push_back(std::move(r));
        }
        refs.references = std::move(kept);
        for (const auto& a : added_)
            refs.references.push_back({kRefDescribes, a.id, {image_.primaryId}});
        // An iref box stays even when no reference is left in it; a missing one is made just when
        // there is something to hold.
        if (bmff::Box* iref = child(kIref)) {
            iref->payload = SerialiseItemReferences(refs);
            iref->loaded = true;
        } else if (!refs.references.empty()) {
            // ReadHeif requires iinf, so the search finds it and at + 1 is a valid place to
            // insert.
            auto at = std::find_if(meta_.children.begin(), meta_.children.end(),
                                   [](const bmff::Box& b) { return b.type == kIinf; });
            meta_.children.insert(at + 1, bmff::Box::Leaf(kIref, SerialiseItemReferences(refs)));
        }

        bool associated = false;
        for (auto id : removed_)
            associated = associated || image_.properties.HasAssociations(id);
        // iprp is rewritten just for removed items that have associations; otherwise its bytes
        // stay as they were.
        if (associated) {
            child(kIprp)->payload =
                RemoveAssociations(image_.iprpPayload, image_.properties, removed_);
            child(kIprp)->loaded = true;
        }

        if (image_.hasIdat) {
            std::vector<std::uint8_t> idat = image_.idatPayload;
            bool touched = false;
            for (auto id : changed)
                for (const auto& r : IdatRanges(image_, id)) {
                    // Bytes are cleared, not cut out, so idat keeps its length and the other
                    // items' offsets into it hold. A replaced item moves to the new mdat, so its
                    // old place is cleared too.
                    std::fill_n(idat.begin() + static_cast<std::ptrdiff_t>(r.offset), r.length,
                                std::uint8_t{0});
                    touched = true;
                }
            if (touched) {
                child(kIdat)->payload = std::move(idat);
                child(kIdat)->loaded = true;
            }
        }
        return Status::Ok();
    }

    // The trailing mdat is dropped when it holds exactly the changed items' data (the mdat a
    // previous write added), so that writing again gives the same file.
    std::optional<std::size_t> DroppedMdat() const {
        const auto& boxes = image_.tree.boxes;
        if (boxes.empty() || !image_.tree.tail.empty()) return std::nullopt;
        const std::size_t last = boxes.size() - 1;
        const bmff::Box& box = boxes[last];
        if (box.type != bmff::kMdat || last == image_.metaIndex || box.payloadSize == 0)
            return std::nullopt;
        const FileRange payload{box.payloadOffset, box.payloadSize};
        // One kept item with a byte in this box is enough to keep it.
        for (const auto& loc : image_.locations.items)
            if (!Changed(loc.itemId))
                for (const auto& r : image_.FileRanges(loc.itemId))
                    if (Overlap(r, payload)) return std::nullopt;
        std::vector<FileRange> ranges;
        for (auto id : ChangedIds())
            for (const auto& r : image_.FileRanges(id))
                if (Overlap(r, payload)) ranges.push_back(r);
        // Sorted by start, the ranges can be swept once. For a payload from 1000 to 1100, ranges
        // 1000 to 1060 and 1060 to 1100 carry covered to 1100 and the box goes. If the second
        // began at 1061, the gap would keep the box, as it holds a byte that no changed item
        // claims.
        std::sort(ranges.begin(), ranges.end(),
                  [](const FileRange& a, const FileRange& b) { return a.offset < b.offset; });
        std::uint64_t covered = payload.offset;
        for (const auto& r : ranges) {
            if (r.offset > covered) return std::nullopt;
            covered = std::max(covered, r.offset + r.length);
        }
        if (covered < payload.offset + payload.length) return std::nullopt;
        return last;
    }

    // The top-level box an original file offset lies in, and how far its contents move.
    struct Move {
        std::size_t box = 0;
        // New position minus old, so it is negative when the contents move towards the start of
        // the file.
        std::int64_t shift = 0;
        bool headerRewritten = false;  // its size is written in another form
    };
    // Gives nothing for the meta box, which is rebuilt, or for a dropped mdat: neither has an
    // entry in shifts_. Testing the distance from the box's start avoids a sum that could
    // overflow.
    std::optional<Move> MoveOf(std::uint64_t offset) const {
        for (const auto& move : shifts_) {
            const bmff::Box& b = image_.tree.boxes[move.box];
            if (offset >= b.sourceOffset && offset - b.sourceOffset < b.sourceSize) return move;
        }
        return std::nullopt;
    }
    // Where a box's contents begin in the source (for a container, at most a large header).
    std::uint64_t ContentStart(const bmff::Box& b) const {
        return b.container ? b.sourceOffset + 32 : b.payloadOffset;
    }

    // The offsets in iloc depend on the size of the meta box, and that size depends on how wide
    // iloc writes its offsets. So the layout is repeated until iloc comes out at the size it was
    // laid out with. With one item added and nothing removed, iloc outgrows its first size and a
    // second round follows.
    Status LayOut() {
        const auto dropped = DroppedMdat();
        // Data of changed items stays behind only where it is zeroed.
        std::vector<FileRange> oldRanges;
        for (auto id : ChangedIds())
            for (const auto& r : image_.FileRanges(id))
                oldRanges.push_back(r);

        std::vector<std::uint8_t> mdatPayload;
        std::vector<std::pair<std::uint32_t, FileRange>> placed;  // in the new mdat
        for (const auto* list : {&replaced_, &added_})
            for (const auto& d : *list) {
                // Ranges count from the start of the new payload: 120 bytes of EXIF and 300 of XMP
                // give offset 0 with length 120, then offset 120 with length 300. mdatStart is
                // added once it is known.
                placed.push_back({d.id, {mdatPayload.size(), d.bytes.size()}});
                mdatPayload.insert(mdatPayload.end(), d.bytes.begin(), d.bytes.end());
            }

        ItemLocations widths = image_.locations;  // field sizes only ever widen
        std::vector<std::uint8_t> ilocPayload = image_.ilocPayload;
        for (int round = 0; round < 4; ++round) {
            meta_.Child(kIloc)->payload = ilocPayload;
            meta_.Child(kIloc)->loaded = true;
            // Where each kept top-level box lands.
            tree_ = {};
            tree_.tail = image_.tree.tail;
            shifts_.clear();
            std::uint64_t position = 0;
            for (std::size_t i = 0; i < image_.tree.boxes.size(); ++i) {
                if (dropped && *dropped == i) continue;
                const bmff::Box& original = image_.tree.boxes[i];
                const bmff::Box& box = i == image_.metaIndex ? meta_ : original;
                tree_.boxes.push_back(box);
                if (i != image_.metaIndex) {
                    Move move{i, 0, false};
                    // A box read "to the end" gets its size written once the new mdat follows.
                    move.headerRewritten =
                        box.sizeForm == bmff::SizeForm::ToEnd && !mdatPayload.empty();
                    // A container is measured by the start of its box, a leaf by the start of its
                    // payload, since its header may change length. A leaf placed at 500 with an
                    // 8-byte header, its payload once at 468, shifts by 508 - 468 = 40.
                    if (box.container) {
                        move.shift = static_cast<std::int64_t>(position) -
                                     static_cast<std::int64_t>(box.sourceOffset);
                    } else {
                        const std::uint64_t header = bmff::HeaderSize(box, box.LeafPayloadSize());
                        move.shift = static_cast<std::int64_t>(position + header) -
                                     static_cast<std::int64_t>(box.payloadOffset);
                        move.headerRewritten =
                            move.headerRewritten || header != box.payloadOffset - box.sourceOffset;
                    }
                    shifts_.push_back(move);
                }
                // Counts the meta box too, at the size it has with this round's iloc.
                position += bmff::BoxSize(box);
            }
            std::uint64_t mdatStart = 0;
            if (!mdatPayload.empty()) {
                bmff::Box mdat = bmff::Box::Leaf(bmff::kMdat, mdatPayload);
                mdatStart = position + bmff::HeaderSize(mdat, mdatPayload.size());
                tree_.boxes.push_back(std::move(mdat));
            }

            // Starts from the original locations in each round, or the shifts would add up. Just
            // the field sizes carry over, which keeps the size from swinging back and forth.
            ItemLocations locations = image_.locations;
            locations.version = widths.version;
            locations.offsetSize = widths.offsetSize;
            locations.lengthSize = widths.lengthSize;
            locations.baseOffsetSize = widths.baseOffsetSize;
            locations.indexSize = widths.indexSize;
            std::erase_if(locations.items,
                          [&](const ItemLocation& l) { return Contains(removed_, l.itemId); });
            for (auto& loc : locations.items) {
                if (Changed(loc.itemId)) continue;
                Status s = ShiftItem(&loc);
                if (!s.ok()) return s;
            }
            for (const auto& [id, range] : placed) {
                ItemLocation* loc = locations.Find(id);
                // An added item has no entry yet; a replaced one has, as Plan read its old data
                // through it.
                if (!loc) {
                    locations.items.push_back({});
                    loc = &locations.items.back();
                    loc->itemId = id;
                }
                // The data now lies in the file as one extent with an absolute offset, even if the
                // old item was in idat, so method, data reference and base are reset.
                loc->SetConstructionMethod(0);
                loc->dataReferenceIndex = 0;
                loc->baseOffset = 0;
                loc->extents = {{0, mdatStart + range.offset, range.length}};
                // Version 0 of iloc has no construction method field, so the word is cleared.
                if (locations.version == 0 && loc->methodWord != 0) loc->methodWord = 0;
            }
            Status s = FitItemLocations(&locations);
            if (!s.ok()) return Refuse(image_, "iloc: " + s.message);
            widths = locations;
            auto next = SerialiseItemLocations(locations);
            // Equal size is enough: the boxes were placed with an iloc of this length, so the
            // offsets just computed hold even where the bytes differ.
            const bool stable = next.size() == ilocPayload.size();
            ilocPayload = std::move(next);
            if (stable) {
                meta_.Child(kIloc)->payload = ilocPayload;
                // The tree was filled with the earlier iloc, so its meta box is swapped for the
                // final one, which has the same size.
                tree_.boxes[MetaPosition(dropped)] = meta_;
                // Zero what the changed items left in the boxes that are kept.
                for (const auto& r : oldRanges) {
                    // Turns the old range into an output position, as RedactingOutput needs: 200
                    // in a box that moves by 40 is cleared at 240.
                    auto move = MoveOf(r.offset);
                    if (!move) continue;  // in the dropped mdat
                    zeroed_.push_back({static_cast<std::uint64_t>(
                                           static_cast<std::int64_t>(r.offset) + move->shift),
                                       r.length});
                }
                return Status::Ok();
            }
        }
        return Refuse(image_, "the item locations do not settle");
    }

    std::size_t MetaPosition(std::optional<std::size_t> dropped) const {
        return image_.metaIndex - (dropped && *dropped < image_.metaIndex ? 1 : 0);
    }

    // Moves an item's extents with the box they lie in; length 0 (to the end of the file) is
    // written out, since the file's end moves.
    Status ShiftItem(ItemLocation* loc) const {
        // Offsets into idat count from its payload, so they hold wherever the meta box lands.
        if (loc->ConstructionMethod() != 0 || loc->dataReferenceIndex != 0) return Status::Ok();
        std::optional<std::int64_t> common;
        bool same = true;
        std::vector<std::int64_t> shifts;
        for (auto& e : loc->extents) {
            const std::uint64_t start = loc->baseOffset + e.offset;
            if (e.length == 0) e.length = image_.tree.sourceSize - start;
            // "To the end" of nothing: written out it would take in what follows.
            if (e.length == 0)
                return Refuse(image_, "item " + std::to_string(loc->itemId) +
                                          " has an empty extent at the end of the file");
            auto first = MoveOf(start);
            // The length is above zero here, so the last byte exists. Both ends must lie in one
            // box, because two boxes may move by different amounts.
            auto last = MoveOf(start + e.length - 1);
            if (!first || !last || first->box != last->box)
                return Refuse(image_, "item " + std::to_string(loc->itemId) +
                                          " has an extent outside one box");
            if (first->headerRewritten && start < ContentStart(image_.tree.boxes[first->box]))
                return Refuse(image_, "item " + std::to_string(loc->itemId) +
                                          " covers the header of a box whose size is rewritten");
            shifts.push_back(first->shift);
            if (common && *common != first->shift) same = false;
            common = first->shift;
        }
        if (!common || std::all_of(shifts.begin(), shifts.end(), [](auto v) { return v == 0; }))
            return Status::Ok();
        // Leaves the value as it was when the move would go before the start of the file. A base
        // offset that cannot take the move then falls through to the extents.
        auto add = [](std::uint64_t value, std::int64_t shift, std::uint64_t* out) {
            const auto moved = static_cast<std::int64_t>(value) + shift;
            if (moved < 0) return false;
            *out = static_cast<std::uint64_t>(moved);
            return true;
        };
        // A common move goes into the base offset where there is one, so the layout stays.
        if (same && image_.locations.baseOffsetSize > 0 && loc->baseOffset != 0 &&
            add(loc->baseOffset, *common, &loc->baseOffset))
            return Status::Ok();
        // The base offset stays and the extents take their own shifts: offsets 0 and 500 with
        // shifts 40 and 24 become 40 and 524.
        for (std::size_t i = 0; i < loc->extents.size(); ++i)
            if (!add(loc->extents[i].offset, shifts[i], &loc->extents[i].offset))
                return Refuse(image_, "item " + std::to_string(loc->itemId) +
                                          " cannot be moved with its box");
        return Status::Ok();
    }

    const HeifImage& image_;
    const bmff::ByteSource& source_;
    std::uint64_t nextId_ = 1;
    std::vector<NewData> replaced_;
    std::vector<NewData> added_;
    std::vector<std::vector<std::uint8_t>> addedInfe_;
    std::vector<std::uint32_t> removed_;
    bmff::Box meta_;
    bmff::BoxTree tree_;
    std::vector<Move> shifts_;
    // Output ranges to clear, filled once the layout settles.
    std::vector<FileRange> zeroed_;
};

}  // namespace

// A refusal from the checks or the layout comes before the first byte goes to out; an error from
// the box writer may leave it partly filled.
Status WriteHeif(const HeifImage& image, const bmff::ByteSource& source, const HeifEdit& edit,
                 OutputFile& out) {
    Writer writer(image, source);
    return writer.Run(edit, out);
}

// Looks items up by ID, which the writer keeps, and compares their bytes wherever they now lie.
// Items found just in the second image are not looked at.
Status CheckImageItemsKept(const HeifImage& before, const bmff::ByteSource& beforeSource,
                           const HeifImage& after, const bmff::ByteSource& afterSource) {
    for (const auto& item : before.info.items) {
        if (before.IsMetadataItem(item.id)) continue;
        const std::string what = after.name + ": item " + std::to_string(item.id);
        const ItemInfo* other = after.info.Find(item.id);
        if (!other || other->type != item.type) return Status::Error(what + " is missing");
        const ItemLocation* loc = before.locations.Find(item.id);
        if (!loc) continue;
        // ReadItemData refuses these items, so the number of extents is compared in place of the
        // bytes.
        if (loc->dataReferenceIndex != 0 || loc->ConstructionMethod() == 2) {
            const ItemLocation* moved = after.locations.Find(item.id);
            if (!moved || moved->extents.size() != loc->extents.size())
                return Status::Error(what + " lost its location");
            continue;
        }
        std::vector<std::uint8_t> a, b;
        Status s = ReadItemData(before, beforeSource, item.id, &a);
        if (s.ok()) s = ReadItemData(after, afterSource, item.id, &b);
        if (!s.ok()) return s;
        if (a != b) return Status::Error(what + " changed");
    }
    return Status::Ok();
}

}  // namespace ipFilesNs::heif
