// Laying out an edited movie so that its media data stays where the chunk offset tables (stco,
// co64) say it is. In order of preference:
//   in place  nothing the tables point at moved (the size is unchanged, or every chunk lies
//             before moov);
//   absorbed  a free/skip box inside moov, or right after it, shrinks or grows by what moov
//             grew or shrank;
//   shifted   every chunk offset is moved by how far its box moved; a stco table becomes co64
//             when an offset would pass 2^32-1.
#pragma once

#include "bmff/box_reader.h"

namespace ipFilesNs::bmff {

enum class Layout { Unchanged, InPlace, Absorbed, Shifted };
const char* LayoutName(Layout layout);

struct LayoutResult {
    Layout layout = Layout::Unchanged;
    bool widened = false;  // a stco table became co64
};

// original: the tree as read; edited: a copy with the edits applied (its top-level boxes keep
// the source offsets they were read from).
Status LayOut(const BoxTree& original, BoxTree* edited, LayoutResult* result);

// Every chunk offset table below a box, depth first.
void CollectChunkTables(Box& box, std::vector<Box*>* out);
void CollectChunkTables(const Box& box, std::vector<const Box*>* out);
// The offsets of a loaded stco or co64 table (empty when it is not loaded).
std::vector<std::uint64_t> ChunkOffsets(const Box& table);

}  // namespace ipFilesNs::bmff
