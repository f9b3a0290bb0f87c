/*
 * Walks the size and type headers of an ISO base media file and builds a tree of boxes from them.
 * ReadBoxTree empties the tree and runs one Reader over it: Run steps through the top-level boxes,
 * while ReadBox parses one header, checks its size and calls itself for the children of a
 * container. The file ending inside a box is not an error: the tree is marked truncated, stop_
 * ends the walk and what was read stays. A malformed size or count fails the read with the box
 * path in the Status.
 */
#include "bmff/box_reader.h"

#include <algorithm>

#include "common/byte_cursor.h"
#include "common/checked.h"

namespace ipFilesNs::bmff {
namespace {

// Types whose children start right after the header. A type with version or count fields before
// its children must not be added, since those fields would be read as a box header; meta is
// handled apart for that reason.
bool IsPlainContainer(FourCC type) {
    static constexpr FourCC kTypes[] = {
        kMoov,       kTrak, kMdia,       kMinf,       kStbl,       kUdta, Fcc("edts"), Fcc("dinf"),
        Fcc("mvex"), kMoof, Fcc("traf"), Fcc("mfra"), Fcc("tref"), kIlst, Fcc("VKTH"), Fcc("VKOP"),
    };
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// A uuid box under moov whose user type begins with a maker box name holds boxes.
bool IsMakerUuid(const UserType& user) {
    static constexpr FourCC kNames[] = {Fcc("VKTH"), Fcc("VKOP")};
    FourCC head = (FourCC{user[0]} << 24) | (FourCC{user[1]} << 16) | (FourCC{user[2]} << 8) |
                  FourCC{user[3]};
    return std::find(std::begin(kNames), std::end(kNames), head) != std::end(kNames);
}

// Serves a single read: Run does not reset stop_.
class Reader {
  public:
    Reader(const ByteSource& source, BoxTree* tree) : source_(source), tree_(tree) {}

    Status Run() {
        tree_->sourceSize = source_.Size();
        std::uint64_t offset = 0;
        const std::uint64_t end = source_.Size();
        while (offset < end) {
            // Too short for a box header, so the bytes are kept as the tree's tail and written
            // back from there.
            if (end - offset < 8) {
                Status s = source_.Read(offset, end - offset, &tree_->tail);
                return s;
            }
            Box box;
            std::uint64_t next = 0;
            // With no parent limit, a top-level box that claims more than the file holds counts as
            // cut off, not as damaged.
            Status s = ReadBox(offset, end, /*parentEnd=*/UINT64_MAX, /*depth=*/0,
                               /*topLevel=*/true, FourCC{0}, "", &box, &next);
            if (!s.ok()) return s;
            tree_->boxes.push_back(std::move(box));
            if (stop_) break;
            offset = next;
        }
        return Status::Ok();
    }

  private:
    static Status Refuse(const std::string& path, const std::string& why) {
        const std::string where = path.empty() ? std::string("/") : path;
        Status refused = Status::Error(ErrorCode::Damaged, "box " + where + ": " + why);
        refused.where = where;
        return refused;
    }

    // Reads one box at offset inside [.., parentEnd); the file holds bytes up to fileEnd.
    Status ReadBox(std::uint64_t offset, std::uint64_t fileEnd, std::uint64_t parentEnd, int depth,
                   bool topLevel, FourCC parentType, const std::string& parentPath, Box* box,
                   std::uint64_t* next) {
        std::vector<std::uint8_t> head;
        // 32 bytes cover the longest header: 8 for size and type, 8 for a 64-bit size, 16 for a
        // user type. Near the end of the file fewer are read, and the cursor's Failed() shows it.
        std::uint64_t avail = std::min<std::uint64_t>(32, fileEnd - offset);
        Status s = source_.Read(offset, avail, &head);
        if (!s.ok()) return s;
        ByteCursor c(head);
        std::uint64_t size = c.U32BE();
        box->type = c.U32BE();
        box->sourceOffset = offset;
        std::string path = parentPath + "/" + FourCCText(box->type);
        std::uint64_t headerSize = 8;
        if (size == 1) {
            size = c.U64BE();
            headerSize = 16;
            if (c.Failed()) return Truncated(box, offset, fileEnd, next);
            box->sizeForm = SizeForm::Large;
        } else if (size == 0) {
            if (!topLevel) return Refuse(path, "size 0 (to the end) inside a container");
            size = fileEnd - offset;
            box->sizeForm = SizeForm::ToEnd;
        } else if (size < 8) {
            return Refuse(path, "size " + std::to_string(size) + " is below the box header");
        }
        if (box->type == kUuid) headerSize += 16;
        // The smallest header depends on the form: a uuid box with a 32-bit size needs 24 bytes,
        // so size 20 is refused here although it passed the test against 8. This also means that
        // the next offset always moves forward.
        if (size < headerSize)
            return Refuse(path, "size " + std::to_string(size) + " is below its header");
        if (box->type == kUuid) {
            for (auto& b : box->userType)
                b = c.U8();
            if (c.Failed()) return Truncated(box, offset, fileEnd, next);
        }
        // A 64-bit size can overflow the sum: offset 100 with size 2^64-1 would wrap to 99 and
        // pass the parent test.
        auto claimed = CheckedAdd(offset, size);
        if (!claimed || *claimed > parentEnd) return Refuse(path, "runs past its parent");
        const std::uint64_t claimedEnd = *claimed;
        const bool cut = claimedEnd > fileEnd;  // the file ends inside this box
        // Two ends are kept. Content is clipped to boxEnd, but children are checked against
        // claimedEnd, so a child cut by the same end of file is not refused for leaving its
        // parent.
        const std::uint64_t boxEnd = cut ? fileEnd : claimedEnd;
        if (cut) {
            tree_->truncated = true;
            stop_ = true;
        }
        box->sourceSize = boxEnd - offset;
        const std::uint64_t contentOffset = offset + headerSize;
        // Can be true only for a cut box, as size is at least headerSize.
        if (contentOffset > boxEnd) return Truncated(box, offset, fileEnd, next);
        const std::uint64_t contentSize = boxEnd - contentOffset;
        *next = boxEnd;

        // Children of ilst are containers whatever their type, because the item types are not a
        // fixed list.
        bool container = IsPlainContainer(box->type) || parentType == kIlst || box->type == kMeta ||
                         (box->type == kUuid && parentType == kMoov && IsMakerUuid(box->userType));
        if (box->type == kUdta && parentType == 0) container = false;  // stray top-level udta
        if (container) {
            // Bounds the recursion. Top-level boxes have depth 0, so a container at depth 15 is
            // accepted and one at depth 16 is refused, while a leaf may still lie at 16.
            if (depth + 1 > kMaxBoxDepth) return Refuse(path, "boxes nested too deeply");
            box->container = true;
            std::uint64_t childOffset = contentOffset;
            if (box->type == kMeta) {
                Status m = MetaPrefix(contentOffset, contentSize, box);
                if (!m.ok()) return m;
                childOffset += box->prefix.size();
            }
            while (childOffset < boxEnd) {
                // Up to 7 left-over bytes, such as a four-byte zero terminator in udta, become the
                // tail. Eight zero bytes would instead be read as a child of size 0 and refused.
                if (claimedEnd - childOffset < 8) {
                    if (cut) break;
                    Status t = source_.Read(childOffset, boxEnd - childOffset, &box->tail);
                    if (!t.ok()) return t;
                    break;
                }
                Box child;
                std::uint64_t childNext = 0;
                const bool outerStop = stop_;
                // Cleared so that the flag afterwards tells whether this child hit the end of the
                // file. In a cut container it is already set, and without the reset the loop would
                // stop after the first child. Example: moov at 40 claims 200 bytes of a 100-byte
                // file; a child at 48 of size 20 is complete, so the next one at 68 is read too.
                stop_ = false;
                Status r = ReadBox(childOffset, fileEnd, claimedEnd, depth + 1, false, box->type,
                                   path, &child, &childNext);
                const bool childStopped = stop_;
                stop_ = outerStop || childStopped;
                if (!r.ok()) return r;
                box->children.push_back(std::move(child));
                if (childStopped) break;
                childOffset = childNext;
            }
            return Status::Ok();
        }

        box->payloadOffset = contentOffset;
        box->payloadSize = contentSize;
        // A cut leaf stays a reference to the bytes that exist, so its missing entries are not
        // reported as a bad count.
        if (ShouldLoad(*box, parentType, topLevel) && !cut) {
            Status l = source_.Read(contentOffset, contentSize, &box->payload);
            if (!l.ok()) return l;
            box->loaded = true;
            Status v = CheckCounts(*box, parentType, path);
            if (!v.ok()) return v;
        }
        return Status::Ok();
    }

    // Returns Ok so that the callers still add this box to the tree before they stop.
    Status Truncated(Box* box, std::uint64_t offset, std::uint64_t fileEnd, std::uint64_t* next) {
        // A header cut by the end of the file: keep the bytes as an opaque leaf.
        tree_->truncated = true;
        stop_ = true;
        box->sourceSize = fileEnd - offset;
        box->payloadOffset = offset;
        box->payloadSize = 0;
        *next = fileEnd;
        return Status::Ok();
    }

    // The QuickTime form of meta has hdlr right after the header; the ISO form has a version
    // and flags first.
    Status MetaPrefix(std::uint64_t contentOffset, std::uint64_t contentSize, Box* box) {
        // Too short to tell the forms apart, so no prefix is taken and the content goes to the
        // child loop as it is.
        if (contentSize < 12) return Status::Ok();
        std::vector<std::uint8_t> b;
        Status s = source_.Read(contentOffset, 12, &b);
        if (!s.ok()) return s;
        ByteCursor c(b);
        const std::uint32_t first = c.U32BE();
        const std::uint32_t second = c.U32BE();
        const std::uint32_t third = c.U32BE();
        if (second == kHdlr) return Status::Ok();  // QuickTime form
        // In the ISO form the words are version and flags, the size of hdlr, then its type. A
        // first word of 0 is enough when another box comes first, since a child cannot have size
        // 0. The four bytes go into prefix so that the writer can put them back.
        if (first == 0 || third == kHdlr) box->prefix.assign(b.begin(), b.begin() + 4);
        return Status::Ok();
    }

    // A leaf above its limit is not an error: it stays a reference, and CheckCounts does not run
    // on it.
    bool ShouldLoad(const Box& box, FourCC parentType, bool topLevel) const {
        if (box.type == kMdat) return false;
        if (topLevel) {
            if (box.type == kFtyp) return box.payloadSize <= kLoadLeafLimit;
            if (box.type == kUuid && box.userType == kXmpUserType)
                return box.payloadSize <= kMaxAllocationFromFile;
            return false;
        }
        if (box.type == kStco || box.type == kCo64 || box.type == kXmpBox ||
            (box.type == kUuid && box.userType == kXmpUserType))
            return box.payloadSize <= kMaxAllocationFromFile;
        (void)parentType;
        // Inside a container the other types are loaded on size alone, up to and including 1 MiB.
        return box.payloadSize <= kLoadLeafLimit;
    }

    // Checks the counts of a loaded payload against its length, so that later parsing can rely on
    // them.
    static Status CheckCounts(const Box& box, FourCC parentType, const std::string& path) {
        ByteCursor c(box.payload);
        if (box.type == kStco || box.type == kCo64) {
            c.Skip(4);
            std::uint32_t count = c.U32BE();
            if (c.Failed()) return Refuse(path, "chunk offset table shorter than its header");
            // After the 8 bytes of version, flags and count, a 20-byte stco payload has 12 left: a
            // count of 3 fits, 4 does not.
            if (!CountFits(count, box.type == kStco ? 4 : 8, c.Remaining()))
                return Refuse(
                    path, "chunk offset count " + std::to_string(count) + " does not fit the box");
        } else if (box.type == kKeys && parentType == kMeta) {
            c.Skip(4);
            std::uint32_t count = c.U32BE();
            if (c.Failed()) return Refuse(path, "keys box shorter than its header");
            // 8 bytes is the least a key can take, so this bounds the loop before the real sizes
            // are walked.
            if (!CountFits(count, 8, c.Remaining()))
                return Refuse(path, "key count " + std::to_string(count) + " does not fit the box");
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t size = c.U32BE();
                // The size includes its own four bytes, already read: a key of size 24 has 20 left
                // to skip. Testing for less than 8 first keeps size - 4 from wrapping.
                if (size < 8 || size - 4 > c.Remaining())
                    return Refuse(
                        path, "key " + std::to_string(i + 1) + " has size " + std::to_string(size));
                c.Skip(size - 4);
            }
        } else if (box.type == kData && box.payload.size() < 8) {
            return Refuse(path, "data atom shorter than its header");
        }
        return Status::Ok();
    }

    const ByteSource& source_;
    BoxTree* tree_;
    // Set when the file ends inside a box; Run then reads no further.
    bool stop_ = false;
};

}  // namespace

// Searches the top level only and gives the first match. The pointer goes into boxes, so adding or
// removing boxes can invalidate it.
Box* BoxTree::Find(FourCC type) {
    for (auto& b : boxes)
        if (b.type == type) return &b;
    return nullptr;
}
const Box* BoxTree::Find(FourCC type) const {
    return const_cast<BoxTree*>(this)->Find(type);
}
std::size_t BoxTree::Count(FourCC type) const {
    return static_cast<std::size_t>(
        std::count_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.type == type; }));
}

// On an error the tree still holds the top-level boxes completed before it, so callers must check
// the Status first.
Status ReadBoxTree(const ByteSource& source, BoxTree* tree) {
    *tree = {};
    Reader reader(source, tree);
    return reader.Run();
}

}  // namespace ipFilesNs::bmff
