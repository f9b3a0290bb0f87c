/*
 * Rebuilds a parsed TIFF stream in two passes, places first and bytes second. Compact parses the
 * stream and turns away what cannot be moved, then hands the structure to Layout. Its Run links
 * directories to their parents, checks pointers and block sizes, gives each piece an address in
 * Place, and lets Write copy the bytes and patch the offsets. As Place is done before Write
 * starts, an offset to a later directory is already known when it is written. Layout holds only a
 * view of the stream and a reference to the structure, so both must outlive it.
 */
#include "tiff/tiff_compactor.h"

#include <algorithm>
#include <map>
#include <string>

#include "common/checked.h"
#include "tiff/movable_note.h"
#include "tiff/tiff_structure.h"

namespace ipFilesNs::tiff {
namespace {

constexpr std::uint32_t kMaxBlocksPerEntry = 1u << 16;

Status Refuse(const std::string& why) {
    return Status::Error("cannot be compacted: " + why);
}

bool IsPointerTag(std::uint16_t tag) {
    return tag == kTagExifPointer || tag == kTagGpsPointer || tag == kTagInteropPointer ||
           tag == kTagSubIfds;
}

// The blocks one entry's offsets name, with the sizes its partner gives.
struct BlockSet {
    // Index of the offsets entry in its directory. The three lists run in step: block k is size[k]
    // bytes, copied from from[k] to to[k]. FindBlocks fills the first two, Place the third.
    int offsetsEntry = -1;
    std::vector<std::uint64_t> from, size, to;
};

// The offsets tag comes first, then the tag with the byte counts. A tag whose value is an offset
// has to be listed here or in IsPointerTag: other values are copied unchanged and would still name
// places in the old stream.
const std::pair<std::uint16_t, std::uint16_t> kBlockPairs[] = {
    {0x0111, 0x0117}, {0x0144, 0x0145}, {0x0201, 0x0202}};

class Layout {
  public:
    Layout(std::span<const std::uint8_t> in, const Structure& s, std::uint64_t maxSize)
        : in_(in), s_(s), maxSize_(std::min<std::uint64_t>(maxSize, kMaxAllocationFromFile)) {}

    Status Run(std::vector<std::uint8_t>* out) {
        const std::size_t n = s_.directories.size();
        if (n == 0 || s_.directories[0].path != "ifd0") return Refuse("no IFD0");
        next_.assign(n, -1);
        // Directory 0 is the root, so linking starts at 1. A negative parentEntry means the
        // directory was reached by its parent's chain link; otherwise it hangs from a pointer
        // entry, and pointerIndex tells which of that entry's offsets led to it.
        for (std::size_t c = 1; c < n; ++c) {
            const Directory& d = s_.directories[c];
            if (d.parent < 0) return Refuse(d.path + " has no parent");
            if (d.parentEntry < 0)
                next_[static_cast<std::size_t>(d.parent)] = static_cast<int>(c);
            else
                pointers_[{d.parent, d.parentEntry}][d.pointerIndex] = static_cast<int>(c);
        }
        Status checked = CheckPointers();
        if (!checked.ok()) return checked;
        blocks_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            Status b = FindBlocks(s_.directories[i], &blocks_[i]);
            if (!b.ok()) return b;
        }
        Place();
        if (end_ > maxSize_)
            return Refuse("laid out afresh it would still hold " + std::to_string(end_) +
                          " bytes, more than " + std::to_string(maxSize_));
        return Write(out);
    }

  private:
    std::uint64_t Number(std::uint64_t at, unsigned w) const {
        return ReadNumber(in_, at, w, s_.bigEndian);
    }
    void Put(std::vector<std::uint8_t>& out, std::uint64_t at, std::uint64_t v, unsigned w) const {
        for (unsigned i = 0; i < w; ++i)
            out[static_cast<std::size_t>(at + i)] =
                static_cast<std::uint8_t>(v >> (8 * (s_.bigEndian ? w - 1 - i : i)));
    }

    // Every pointer to a directory must lead to one that was read: a pointer left unread
    // would name bytes that are no longer there.
    Status CheckPointers() const {
        for (std::size_t i = 0; i < s_.directories.size(); ++i) {
            const Directory& d = s_.directories[i];
            for (std::size_t j = 0; j < d.entries.size(); ++j) {
                const Entry& e = d.entries[j];
                if (!IsPointerTag(e.tag)) continue;
                // An entry with three offsets needs three children in the map. A count of 0 has no
                // map entry at all and is refused too.
                auto it = pointers_.find({static_cast<int>(i), static_cast<int>(j)});
                if (it == pointers_.end() || it->second.size() != e.count)
                    return Refuse(d.path + "/" + TagHex(e.tag) + " points at a directory not read");
            }
        }
        return Status::Ok();
    }

    // Pairs each offsets entry with its sizes entry and reads both lists. Both must hold 2- or
    // 4-byte numbers and have equal counts, or a block's length would be a guess. The range check
    // here is what lets Write copy blocks without one.
    Status FindBlocks(const Directory& d, std::vector<BlockSet>* out) const {
        for (const auto& [offsets, sizes] : kBlockPairs) {
            const Entry* o = d.Find(offsets);
            if (o == nullptr) continue;
            const Entry* z = d.Find(sizes);
            const std::string name = d.path + "/" + TagHex(offsets);
            const unsigned ow = TypeSize(o->type), zw = z ? TypeSize(z->type) : 0;
            if (z == nullptr || (ow != 2 && ow != 4) || (zw != 2 && zw != 4) ||
                o->count != z->count || o->count > kMaxBlocksPerEntry)
                return Refuse(name + " names bytes whose size is not known");
            for (const Entry& e : d.entries)
                if (e.tag == offsets && &e != o) return Refuse(name + " is stored twice");
            BlockSet b;
            b.offsetsEntry = static_cast<int>(o - d.entries.data());
            for (std::uint32_t k = 0; k < o->count; ++k) {
                const std::uint64_t from = Number(o->valueOffset + k * ow, ow);
                const std::uint64_t size = Number(z->valueOffset + k * zw, zw);
                if (!RangeFits(from, size, in_.size()))
                    return Refuse(name + " names bytes past the stream");
                b.from.push_back(from);
                b.size.push_back(size);
            }
            out->push_back(std::move(b));
        }
        return Status::Ok();
    }

    // Reserves size bytes and returns where they start; nothing is allocated yet. With end_ at 43,
    // a request for 10 bytes returns 44 and leaves end_ at 54.
    std::uint64_t Take(std::uint64_t size) {
        end_ += end_ & 1;  // new data on a word boundary
        const std::uint64_t at = end_;
        end_ += size;
        return at;
    }

    // The 8 header bytes come first, so IFD0's table lands at 8. With two entries it takes 2 + 24
    // + 4 = 30 bytes, and its first out-of-line value goes to 38. An inline value keeps the
    // placeholder 0 in value_.
    void Place() {
        end_ = 8;
        const std::size_t n = s_.directories.size();
        table_.resize(n);
        value_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Directory& d = s_.directories[i];
            table_[i] = Take(d.Size());
            value_[i].assign(d.entries.size(), 0);
            for (std::size_t j = 0; j < d.entries.size(); ++j)
                if (!d.entries[j].inlineValue) value_[i][j] = Take(d.entries[j].valueSize);
            for (BlockSet& b : blocks_[i])
                for (std::uint64_t size : b.size)
                    b.to.push_back(Take(size));
        }
    }

    // Where an entry's value lies in the result.
    std::uint64_t ValueAt(std::size_t dir, std::size_t entry) const {
        const Entry& e = s_.directories[dir].entries[entry];
        // An inline value sits in the last 4 bytes of its 12-byte entry: for entry 1 of a table at
        // 8, that is 8 + 2 + 12 + 8 = 30.
        return e.inlineValue ? table_[dir] + 2 + 12 * entry + 8 : value_[dir][entry];
    }

    Status Write(std::vector<std::uint8_t>* out) const {
        out->assign(static_cast<std::size_t>(end_), 0);
        std::copy(in_.begin(), in_.begin() + 4, out->begin());
        Put(*out, 4, table_[0], 4);
        for (std::size_t i = 0; i < s_.directories.size(); ++i) {
            const Directory& d = s_.directories[i];
            Put(*out, table_[i], d.entries.size(), 2);
            for (std::size_t j = 0; j < d.entries.size(); ++j) {
                const Entry& e = d.entries[j];
                const std::uint64_t at = table_[i] + 2 + 12 * j;
                std::copy_n(in_.begin() + static_cast<std::ptrdiff_t>(e.entryOffset), 12,
                            out->begin() + static_cast<std::ptrdiff_t>(at));
                if (e.inlineValue) continue;
                Put(*out, at + 8, value_[i][j], 4);
                auto value = ValueBytes(in_, e);
                std::copy(value.begin(), value.end(),
                          out->begin() + static_cast<std::ptrdiff_t>(value_[i][j]));
            }
            Put(*out, table_[i] + 2 + 12 * d.entries.size(),
                next_[i] >= 0 ? table_[static_cast<std::size_t>(next_[i])] : 0, 4);
            // Must run after the entries' values are copied, since that copy brings the old
            // offsets along and would undo these. A 2-byte offset reaches only 65535; the entry's
            // type is never widened, so a block placed beyond that fails the whole result.
            for (const BlockSet& b : blocks_[i]) {
                const Entry& o = d.entries[static_cast<std::size_t>(b.offsetsEntry)];
                const unsigned w = TypeSize(o.type);
                const std::uint64_t at = ValueAt(i, static_cast<std::size_t>(b.offsetsEntry));
                for (std::size_t k = 0; k < b.from.size(); ++k) {
                    if (w == 2 && b.to[k] > 0xFFFF)
                        return Refuse(d.path + "/" + TagHex(o.tag) + " cannot hold the new offset");
                    Put(*out, at + k * w, b.to[k], w);
                    std::copy_n(in_.begin() + static_cast<std::ptrdiff_t>(b.from[k]),
                                static_cast<std::ptrdiff_t>(b.size[k]),
                                out->begin() + static_cast<std::ptrdiff_t>(b.to[k]));
                }
            }
        }
        // Patched last for the same reason as the blocks. k is the position within the entry, so
        // the third offset of a 4-byte list goes to at + 8.
        for (const auto& [where, children] : pointers_) {
            const auto dir = static_cast<std::size_t>(where.first);
            const auto entry = static_cast<std::size_t>(where.second);
            const Entry& e = s_.directories[dir].entries[entry];
            const unsigned w = TypeSize(e.type);
            const std::uint64_t at = ValueAt(dir, entry);
            for (const auto& [k, child] : children) {
                const std::uint64_t to = table_[static_cast<std::size_t>(child)];
                if (w == 2 && to > 0xFFFF)
                    return Refuse(s_.directories[dir].path + "/" + TagHex(e.tag) +
                                  " cannot hold the new offset");
                Put(*out, at + std::uint64_t{k} * w, to, w);
            }
        }
        return Status::Ok();
    }

    std::span<const std::uint8_t> in_;
    const Structure& s_;
    const std::uint64_t maxSize_;
    // Chain successor of each directory, or -1 where the chain ends and Write stores 0.
    std::vector<int> next_;
    std::map<std::pair<int, int>, std::map<std::uint32_t, int>> pointers_;
    std::vector<std::vector<BlockSet>> blocks_;
    std::vector<std::uint64_t> table_;
    std::vector<std::vector<std::uint64_t>> value_;
    // First byte not yet taken; after Place, the size of the whole result.
    std::uint64_t end_ = 0;
};

}  // namespace

Status Compact(std::span<const std::uint8_t> stream, CompactResult* out, std::uint64_t maxSize) {
    *out = CompactResult{};
    Structure s;
    Status parsed = Parse(stream, &s);
    if (!parsed.ok()) return Refuse(parsed.message);
    if (s.magic != 42) return Refuse("a raw variant of the TIFF header");
    // Parse can succeed and still list damage, so its status alone is not enough to go on.
    if (!s.damage.empty()) return Refuse(s.damage.front());
    if (!s.pastEnd.empty()) return Refuse(s.pastEnd.front().what + " lies past the stream");
    if (s.makerNote) {
        const auto note = stream.subspan(static_cast<std::size_t>(s.makerNote->offset),
                                         static_cast<std::size_t>(s.makerNote->size));
        Status movable = CheckNoteMovable(note, s.bigEndian, &out->makerNoteForm);
        if (!movable.ok()) {
            // Lets the caller tell an immovable note from a stream that cannot be laid out; the
            // note's message goes back without the prefix Refuse adds.
            out->makerNoteRefused = true;
            return movable;
        }
    }
    Layout layout(stream, s, maxSize);
    return layout.Run(&out->bytes);
}

}  // namespace ipFilesNs::tiff
