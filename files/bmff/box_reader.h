// Reads the box tree of an ISO base media file without ever reading outside a box's parent.
// Containers are parsed; a leaf is loaded only when it is a metadata box the movie host parses
// (and small), otherwise it stays a reference into the source, so media data is never loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bmff/box.h"
#include "bmff/byte_source.h"

namespace ipFilesNs::bmff {

// Real files nest about eight levels; anything deeper is refused.
inline constexpr int kMaxBoxDepth = 16;
// A leaf inside moov up to this size is loaded (the metadata boxes, small tables).
inline constexpr std::uint64_t kLoadLeafLimit = 1u << 20;

struct BoxTree {
    std::vector<Box> boxes;          // the top-level boxes in file order
    std::vector<std::uint8_t> tail;  // fewer than 8 bytes after the last box
    std::uint64_t sourceSize = 0;
    // The file ends inside a box: what could be read is there; the file is not written.
    bool truncated = false;

    Box* Find(FourCC type);
    const Box* Find(FourCC type) const;
    std::size_t Count(FourCC type) const;
};

// Reads the tree; a hostile box gives an error naming the box path ("/moov/udta/loci: …").
// A file that ends early is read as far as it goes (tree->truncated).
Status ReadBoxTree(const ByteSource& source, BoxTree* tree);

// The size a box takes when written (header included); nullopt past 2^64.
std::uint64_t BoxSize(const Box& box);
std::uint64_t HeaderSize(const Box& box, std::uint64_t contentSize);

// Writes the tree: loaded bytes as they are, references copied from the source in chunks.
Status WriteBoxTree(const BoxTree& tree, const ByteSource& source, OutputFile& out);
Status WriteBox(const Box& box, const ByteSource& source, OutputFile& out);

}  // namespace ipFilesNs::bmff
