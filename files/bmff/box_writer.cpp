// Serialising a box tree: sizes are computed from the content, each box keeps the size form it
// was read with (a 64-bit size stays 64-bit; a box that grows past 4 GiB becomes one).
#include <limits>

#include "bmff/box_reader.h"

namespace ipFilesNs::bmff {
namespace {

std::uint64_t ContentSize(const Box& box) {
    if (!box.container) return box.LeafPayloadSize();
    std::uint64_t size = box.prefix.size() + box.tail.size();
    for (const auto& child : box.children)
        size += BoxSize(child);
    return size;
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::uint64_t HeaderSize(const Box& box, std::uint64_t contentSize) {
    std::uint64_t header = box.type == kUuid ? 24 : 8;
    bool large = box.sizeForm == SizeForm::Large ||
                 contentSize + header > std::numeric_limits<std::uint32_t>::max();
    return large ? header + 8 : header;
}

std::uint64_t BoxSize(const Box& box) {
    std::uint64_t content = ContentSize(box);
    return content + HeaderSize(box, content);
}

namespace {

// lastInFile: nothing follows the box. A box read with size 0 ("to the end") keeps that form only
// then; once another box follows it (a new XMP box after moov), its size is written out, or the
// reader would take the boxes after it for its contents.
Status WriteOne(const Box& box, const ByteSource& source, OutputFile& out, bool lastInFile) {
    const std::uint64_t content = ContentSize(box);
    const std::uint64_t header = HeaderSize(box, content);
    const std::uint64_t total = content + header;
    std::uint8_t bytes[32] = {};
    std::size_t n = 0;
    const bool large = header == 16 || header == 32;
    if (box.sizeForm == SizeForm::ToEnd && !large && lastInFile) {
        Put32(bytes, 0);
    } else {
        Put32(bytes, large ? 1 : static_cast<std::uint32_t>(total));
    }
    Put32(bytes + 4, box.type);
    n = 8;
    if (large) {
        Put32(bytes + 8, static_cast<std::uint32_t>(total >> 32));
        Put32(bytes + 12, static_cast<std::uint32_t>(total));
        n = 16;
    }
    if (box.type == kUuid) {
        for (std::size_t i = 0; i < 16; ++i)
            bytes[n + i] = box.userType[i];
        n += 16;
    }
    if (!out.Write({bytes, n})) return Status::Error(out.Error());
    if (!box.container) {
        if (box.loaded) {
            if (!out.Write(box.payload)) return Status::Error(out.Error());
            return Status::Ok();
        }
        return source.CopyTo(out, box.payloadOffset, box.payloadSize);
    }
    if (!box.prefix.empty() && !out.Write(box.prefix)) return Status::Error(out.Error());
    for (const auto& child : box.children) {
        Status s = WriteOne(child, source, out, false);
        if (!s.ok()) return s;
    }
    if (!box.tail.empty() && !out.Write(box.tail)) return Status::Error(out.Error());
    return Status::Ok();
}

}  // namespace

Status WriteBox(const Box& box, const ByteSource& source, OutputFile& out) {
    return WriteOne(box, source, out, true);
}

Status WriteBoxTree(const BoxTree& tree, const ByteSource& source, OutputFile& out) {
    for (std::size_t i = 0; i < tree.boxes.size(); ++i) {
        const bool last = i + 1 == tree.boxes.size() && tree.tail.empty();
        Status s = WriteOne(tree.boxes[i], source, out, last);
        if (!s.ok()) return s;
    }
    if (!tree.tail.empty() && !out.Write(tree.tail)) return Status::Error(out.Error());
    return Status::Ok();
}

}  // namespace ipFilesNs::bmff
