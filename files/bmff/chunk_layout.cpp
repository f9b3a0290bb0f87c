/*
 * Repairs chunk offsets after an edit has changed where boxes will be written. LayOut takes the
 * offsets from the tables in moov, finds the source boxes they point into, and compares each box's
 * new position with the one it was read from. If one moved, it tries to absorb the change in free
 * space, restoring the edited tree after each failed try, and rewrites the tables only as a last
 * step. The source offset is the key that links a box in the original tree to the same box in the
 * edited one.
 */
#include "bmff/chunk_layout.h"

#include <algorithm>
#include <limits>
#include <map>

#include "common/byte_cursor.h"
#include "common/checked.h"

namespace ipFilesNs::bmff {
namespace {

bool IsFree(const Box& b) {
    return (b.type == kFree || b.type == kSkip) && !b.container;
}

// New offset of every top-level box that came from the source, keyed by its source offset.
std::map<std::uint64_t, std::int64_t> Deltas(const BoxTree& edited) {
    std::map<std::uint64_t, std::int64_t> deltas;
    std::uint64_t at = 0;
    for (const auto& b : edited.boxes) {
        // A box without a source size gets no entry but still pushes back the boxes after it. The
        // unsigned difference may wrap and the cast makes it negative: read at 1000 and now at 900
        // gives -100.
        if (b.sourceSize > 0)
            deltas[b.sourceOffset] = static_cast<std::int64_t>(at - b.sourceOffset);
        at += BoxSize(b);
    }
    return deltas;
}

// The source box holding a file offset, as its source offset; nullopt when none does.
std::optional<std::uint64_t> Holder(const BoxTree& original, std::uint64_t offset) {
    // The range is half open: a box at 1000 with size 500 holds 1000 to 1499. Subtracting after
    // the first test avoids an overflowing sum.
    for (const auto& b : original.boxes)
        if (offset >= b.sourceOffset && offset - b.sourceOffset < b.sourceSize)
            return b.sourceOffset;
    return std::nullopt;
}

// Two values give 16 bytes for stco and 24 for co64. A stco entry keeps only the low 32 bits, so
// the caller must change the type before passing larger values.
std::vector<std::uint8_t> TablePayload(FourCC type, const std::vector<std::uint8_t>& head,
                                       const std::vector<std::uint64_t>& values) {
    std::vector<std::uint8_t> out(head.begin(), head.begin() + 4);  // version and flags
    const std::size_t width = type == kStco ? 4 : 8;
    const auto count = static_cast<std::uint32_t>(values.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(count >> (24 - 8 * i)));
    for (std::uint64_t v : values)
        for (std::size_t i = 0; i < width; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * (width - 1 - i))));
    return out;
}

// Resizes a free box by change bytes (negative: shrink); false when it cannot.
bool ResizeFree(Box& free, std::int64_t change) {
    // Only the payload can give way, the header stays: a payload of 100 can lose at most 100
    // bytes. A refusal leaves the box untouched.
    const std::uint64_t size = free.LeafPayloadSize();
    if (change < 0) {
        auto cut = static_cast<std::uint64_t>(-change);
        if (cut > size) return false;
        if (free.loaded) {
            free.payload.resize(static_cast<std::size_t>(size - cut));
        } else {
            // The bytes that remain are still copied from the same source position.
            free.payloadSize -= cut;
        }
        return true;
    }
    // A grown box is held in memory as zeros, hence the cap on its size.
    if (static_cast<std::uint64_t>(change) + size > kLoadLeafLimit) return false;
    free.loaded = true;
    free.payload.assign(static_cast<std::size_t>(size + static_cast<std::uint64_t>(change)), 0);
    return true;
}

}  // namespace

const char* LayoutName(Layout layout) {
    switch (layout) {
        case Layout::Unchanged:
            return "unchanged";
        case Layout::InPlace:
            return "in place";
        case Layout::Absorbed:
            return "absorbed by free space";
        case Layout::Shifted:
            return "chunk offsets shifted";
    }
    return "?";
}

// The pointers lead into the children vectors, so they go stale once the tree is reassigned or
// boxes are inserted or erased.
void CollectChunkTables(Box& box, std::vector<Box*>* out) {
    for (auto& c : box.children) {
        if (c.type == kStco || c.type == kCo64) out->push_back(&c);
        if (c.container) CollectChunkTables(c, out);
    }
}

void CollectChunkTables(const Box& box, std::vector<const Box*>* out) {
    for (const auto& c : box.children) {
        if (c.type == kStco || c.type == kCo64) out->push_back(&c);
        if (c.container) CollectChunkTables(c, out);
    }
}

std::vector<std::uint64_t> ChunkOffsets(const Box& table) {
    std::vector<std::uint64_t> values;
    if (!table.loaded) return values;
    ByteCursor c(table.payload);
    c.Skip(4);
    std::uint32_t count = c.U32BE();
    const std::size_t width = table.type == kStco ? 4 : 8;
    // Checked before reserving, so a false count cannot drive the allocation: 3 entries of co64
    // need 24 remaining bytes.
    if (c.Failed() || !CountFits(count, width, c.Remaining())) return values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        values.push_back(width == 4 ? c.U32BE() : c.U64BE());
    return values;
}

Status LayOut(const BoxTree& original, BoxTree* edited, LayoutResult* result) {
    *result = {};
    Box* moov = edited->Find(kMoov);
    if (!moov) return Status::Ok();
    std::vector<Box*> tables;
    CollectChunkTables(*moov, &tables);
    // Runs parallel to tables by index and keeps the offsets as read, which the shifting below
    // starts from in every round.
    std::vector<std::vector<std::uint64_t>> values;
    for (Box* t : tables) {
        if (!t->loaded) return Status::Error("a chunk offset table is too large to rewrite");
        values.push_back(ChunkOffsets(*t));
    }
    // Which source boxes hold chunks.
    std::vector<std::uint64_t> holders;
    // Many chunks in one box give one holder; an offset inside no source box is left out and
    // cannot count as moved.
    for (const auto& list : values)
        for (std::uint64_t v : list)
            if (auto h = Holder(original, v);
                h && std::find(holders.begin(), holders.end(), *h) == holders.end())
                holders.push_back(*h);
    // Recomputes the positions from the edited tree on each call, so it can judge every trial
    // change.
    auto moved = [&]() {
        auto deltas = Deltas(*edited);
        return std::any_of(holders.begin(), holders.end(), [&](std::uint64_t h) {
            auto it = deltas.find(h);
            return it != deltas.end() && it->second != 0;
        });
    };
    if (!moved()) {
        // Also the result when there are no tables or no holders.
        result->layout = Layout::InPlace;
        return Status::Ok();
    }

    // How much moov grew, as the box after it moved.
    const Box* original_moov = original.Find(kMoov);
    const std::int64_t growth =
        static_cast<std::int64_t>(BoxSize(*moov)) -
        static_cast<std::int64_t>(original_moov ? original_moov->sourceSize : 0);
    if (growth != 0) {
        // The free box changes by the opposite of growth: moov 100 bytes larger needs it 100
        // smaller. A failed try overwrites the whole edited tree, so pointers into it must be
        // fetched again.
        auto attempt = [&](Box& free, BoxTree snapshot) {
            if (ResizeFree(free, -growth) && !moved()) return true;
            *edited = std::move(snapshot);
            return false;
        };
        // A free box inside moov, then one right after it.
        for (std::size_t i = 0; i < moov->children.size(); ++i) {
            // One free box has to take the whole change; it is not spread over several.
            if (!IsFree(moov->children[i])) continue;
            BoxTree keep = *edited;
            if (attempt(edited->Find(kMoov)->children[i], std::move(keep))) {
                result->layout = Layout::Absorbed;
                return Status::Ok();
            }
            moov = edited->Find(kMoov);
        }
        for (std::size_t i = 0; i + 1 < edited->boxes.size(); ++i) {
            if (edited->boxes[i].type != kMoov || !IsFree(edited->boxes[i + 1])) continue;
            Box& free = edited->boxes[i + 1];
            const std::uint64_t whole = BoxSize(free);
            // An exact match removes the box, header included, which shrinking cannot do. With a
            // free box of 108 bytes and an 8-byte header, growth up to 100 shrinks it and 108
            // erases it, while 101 to 107 fits neither way.
            if (growth > 0 && static_cast<std::uint64_t>(growth) == whole) {
                BoxTree keep = *edited;
                edited->boxes.erase(edited->boxes.begin() + static_cast<std::ptrdiff_t>(i + 1));
                if (!moved()) {
                    result->layout = Layout::Absorbed;
                    return Status::Ok();
                }
                *edited = std::move(keep);
            } else {
                BoxTree keep = *edited;
                if (attempt(edited->boxes[i + 1], std::move(keep))) {
                    result->layout = Layout::Absorbed;
                    return Status::Ok();
                }
            }
            break;
        }
        // A free box needs 8 bytes for its header, so a loss of 20 becomes a header and 12 zeros,
        // and a loss under 8 cannot be filled.
        if (growth <= -8) {
            // moov shrank: a new free box after it takes the place.
            BoxTree keep = *edited;
            for (std::size_t i = 0; i < edited->boxes.size(); ++i) {
                if (edited->boxes[i].type != kMoov) continue;
                Box free = Box::Leaf(
                    kFree, std::vector<std::uint8_t>(static_cast<std::size_t>(-growth - 8), 0));
                edited->boxes.insert(edited->boxes.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                     std::move(free));
                break;
            }
            // Still tested, as other edits may have moved the holders as well.
            if (!moved()) {
                result->layout = Layout::Absorbed;
                return Status::Ok();
            }
            *edited = std::move(keep);
        }
        // The tries may have replaced the tree. Collecting in the same depth-first order keeps
        // each table paired with its values.
        moov = edited->Find(kMoov);
        tables.clear();
        CollectChunkTables(*moov, &tables);
    }

    // Shift: each offset moves with its box. Widening a table grows moov, so repeat until no
    // table needs widening (at most once per table).
    for (std::size_t round = 0; round <= tables.size() + 1; ++round) {
        // Taken anew each round: widening a stco table of 1000 entries adds 4000 bytes to moov,
        // which makes the previous deltas wrong.
        auto deltas = Deltas(*edited);
        bool widenedNow = false;
        for (std::size_t t = 0; t < tables.size(); ++t) {
            std::vector<std::uint64_t> shifted;
            shifted.reserve(values[t].size());
            bool overflow = false;
            for (std::uint64_t v : values[t]) {
                std::int64_t delta = 0;
                if (auto h = Holder(original, v)) delta = deltas.count(*h) ? deltas[*h] : 0;
                // Adding a negative delta works by wraparound, 5000 with -100 gives 4900; the next
                // test refuses a result below zero.
                std::uint64_t n = v + static_cast<std::uint64_t>(delta);
                if (delta < 0 && static_cast<std::uint64_t>(-delta) > v)
                    return Status::Error("a chunk offset would fall before the file start");
                if (n > std::numeric_limits<std::uint32_t>::max()) overflow = true;
                shifted.push_back(n);
            }
            Box& table = *tables[t];
            // The type changes before the payload is built so that the entries get 8 bytes. A
            // widened table is not narrowed again, so the rounds come to an end.
            if (table.type == kStco && overflow) {
                table.type = kCo64;
                widenedNow = true;
                result->widened = true;
            }
            table.payload = TablePayload(table.type, table.payload, shifted);
        }
        // The offsets just written hold only if no table changed width after the deltas were
        // taken.
        if (!widenedNow) {
            result->layout = Layout::Shifted;
            return Status::Ok();
        }
    }
    return Status::Error("chunk offsets could not be laid out");
}

}  // namespace ipFilesNs::bmff
