/*
 * Walks the directory tables of a TIFF stream and records where each table, entry, value and image
 * block lies, copying no value bytes. Parse starts at the header and follows the IFD chain; below
 * each directory it descends into the EXIF, GPS, interoperability and SubIFD pointers before it
 * takes the next link. Tables read this way go through ReadDirectory, whose shared record of
 * visited offsets and claimed ranges turns a loop or an overlap into an error. Lesser faults are
 * collected as damage and the walk goes on. The free functions after the reader look up entries
 * and values, or answer a quick question without a full parse.
 */
#include "tiff/tiff_structure.h"

#include <algorithm>
#include <set>

#include "common/byte_cursor.h"
#include "common/checked.h"

namespace ipFilesNs::tiff {
namespace {

// Far above what any camera writes; a claim past these is damage, not data.
constexpr std::size_t kMaxDirectories = 512;
// The largest table accepted has 4096 entries and takes 2 + 12 * 4096 + 4 = 49158 bytes.
constexpr std::uint32_t kMaxEntries = 4096;
// Pointers after the 32nd in one SubIFD entry are not followed.
constexpr std::uint32_t kMaxSubIfds = 32;

// A loop or an overlap means no directory can be trusted to be where it says.
bool Fatal(const Status& s) {
    // The decision rests on the message text, so these two phrases must stay the same as in
    // ReadDirectory; a reworded message there would turn a fatal error into mere damage.
    return s.message.find(": a loop") != std::string::npos ||
           s.message.find(": overlaps") != std::string::npos;
}

// Good for one run: the visited offsets and claimed ranges build up and are not reset. be_ must be
// set before Number or ReadDirectory is used, which Run does from the header and One from its
// argument.
class Reader {
  public:
    Reader(std::span<const std::uint8_t> bytes, Structure* out) : bytes_(bytes), out_(out) {}

    Status Run() {
        ByteCursor c(bytes_);
        auto order = c.Text(2);
        if (order == "II")
            be_ = false;
        else if (order == "MM")
            be_ = true;
        else
            return Status::Error("not a TIFF stream: no byte-order mark");
        out_->bigEndian = be_;
        const std::uint16_t magic = be_ ? c.U16BE() : c.U16LE();
        if (magic == 43) return Status::Error("BigTIFF (64-bit offsets) is not supported");
        // IsTiffHeader repeats this list; change both together, or a stream accepted by one would
        // be refused by the other.
        if (magic != 42 && magic != 0x55 && magic != 0x4F52 && magic != 0x5352)
            return Status::Error("not a TIFF stream: magic number " + std::to_string(magic));
        out_->magic = magic;
        const std::uint32_t first = be_ ? c.U32BE() : c.U32LE();
        if (c.Failed()) return Status::Error("not a TIFF stream: the header is cut short");
        out_->streamSize = bytes_.size();
        // Claiming the first eight bytes makes a directory offset of 1 to 7 an overlap, instead of
        // reading header bytes as an entry count.
        claimed_.push_back({0, 8, "the header"});
        // The IFD chain from the header.
        std::uint32_t at = first;
        int previous = -1;
        for (int index = 0; at != 0; ++index) {
            const std::string path = "ifd" + std::to_string(index);
            const std::string group = index == 0   ? "Image"
                                      : index == 1 ? "Thumbnail"
                                                   : "Image" + std::to_string(index);
            int dir = -1;
            // In a chain the parent is the previous directory and the parent entry is -1, which
            // tells a next link from a pointer held in an entry.
            Status read = ReadDirectory(at, path, group, previous, -1, &dir);
            if (!read.ok()) {
                // A later IFD that overlaps what was read is damage a reader skips too; only a
                // loop makes the chain itself untrustworthy.
                if (index == 0 || read.message.find(": a loop") != std::string::npos) return read;
                // A later IFD of the chain that cannot be read is left as stored.
                out_->damage.push_back(read.message);
                // The walk must stop here, because the link to any further IFD lies in the table
                // that could not be read.
                NoteUnread(at, read, path);
                break;
            }
            if (dir < 0) break;
            // Sub-directories are read before the next link is followed, so they claim their
            // ranges first. An overlap between one of them and a later IFD is then found while
            // reading the later IFD, where it is tolerated; in the other order it would end the
            // parse.
            Status children = Children(dir);
            if (!children.ok()) return children;
            // Looked up again by index, since Children may have appended directories and moved the
            // earlier ones.
            at = out_->directories[static_cast<std::size_t>(dir)].next;
            previous = dir;
        }
        return Status::Ok();
    }

    // One directory on its own, in the given byte order.
    Status One(std::uint64_t at, bool be, const std::string& path, std::uint32_t maxEntries,
               Directory* d) {
        be_ = be;
        claimed_.push_back({0, 8, "the header"});
        // The caller's limit comes on top of kMaxEntries, which ReadDirectory still applies. When
        // even the count does not fit, the test is passed over and ReadDirectory reports the
        // error.
        if (RangeFits(at, 2, bytes_.size()) && Number(at, 2) > maxEntries)
            return Status::Error(path + ": " + std::to_string(Number(at, 2)) + " entries");
        int index = -1;
        // Neither sub-directories nor the next link are followed, and the empty group keeps the
        // directory out of lookups by group.
        Status read = ReadDirectory(at, path, "", -1, -1, &index);
        if (!read.ok()) return read;
        *d = std::move(out_->directories.back());
        return Status::Ok();
    }

  private:
    // A half-open range taken by the header or a directory table. Values and image blocks are not
    // claimed, so a table that overlaps them is not refused.
    struct Claim {
        std::uint64_t offset, size;
        std::string what;
    };

    std::uint64_t Number(std::uint64_t at, unsigned n) const {
        return ReadNumber(bytes_, at, n, be_);
    }

    // Reads the directory at `at` into out_->directories (*index). A directory reached a second
    // time, or overlapping another or the header, makes the whole structure untrustworthy.
    Status ReadDirectory(std::uint64_t at, const std::string& path, const std::string& group,
                         int parent, int parentEntry, int* index) {
        *index = -1;
        // This also bounds the recursion through Child and Children, as each level down has added
        // a directory.
        if (out_->directories.size() >= kMaxDirectories)
            return Status::Error(path + ": more than " + std::to_string(kMaxDirectories) +
                                 " directories");
        // The offset is remembered before the table is checked, so a second pointer to an offset
        // that could not be read counts as a loop too.
        if (!seen_.insert(at).second)
            return Status::Error(path + ": a loop (its offset " + std::to_string(at) +
                                 " is a directory already read)");
        // Tested before the count is read, so that bytes belonging to another table are not taken
        // for a count and reported as a misleading error.
        for (const Claim& claim : claimed_)
            if (at >= claim.offset && at < claim.offset + claim.size)
                return Status::Error(path + ": overlaps " + claim.what);
        ByteCursor c(bytes_);
        c.Seek(at);
        const std::uint16_t count = be_ ? c.U16BE() : c.U16LE();
        if (c.Failed())
            return Status::Error(path + ": offset " + std::to_string(at) + " is past the stream");
        if (count > kMaxEntries)
            return Status::Error(path + ": " + std::to_string(count) + " entries");
        // The count, twelve bytes per entry and the four-byte next link; a table whose link is cut
        // off is refused as well.
        const std::uint64_t size = 2 + 12ull * count + 4;
        if (!RangeFits(at, size, bytes_.size()))
            return Status::Error(path + ": " + std::to_string(count) +
                                 " entries run past the stream");
        // Catches a table that starts before a claimed range and runs into it. With 100 to 130
        // claimed, a table of two entries at 80 takes 30 bytes and ends at 110, so it passes the
        // start test and fails here.
        for (const Claim& claim : claimed_)
            if (at < claim.offset + claim.size && claim.offset < at + size)
                return Status::Error(path + ": overlaps " + claim.what);
        claimed_.push_back({at, size, path});
        Directory d;
        d.path = path;
        d.group = group;
        d.offset = at;
        d.parent = parent;
        d.parentEntry = parentEntry;
        d.entries.reserve(count);
        for (std::uint16_t i = 0; i < count; ++i) {
            Entry e;
            e.entryOffset = at + 2 + 12ull * i;
            e.tag = static_cast<std::uint16_t>(Number(e.entryOffset, 2));
            e.type = static_cast<std::uint16_t>(Number(e.entryOffset + 2, 2));
            e.count = static_cast<std::uint32_t>(Number(e.entryOffset + 4, 4));
            // Starts out as the entry's own last four bytes, so that a small value is read through
            // valueOffset just like one stored elsewhere.
            e.valueOffset = e.entryOffset + 8;
            const unsigned width = TypeSize(e.type);
            auto total = CheckedMul(e.count, width);
            e.valueSize = total ? *total : 0;
            // One RATIONAL is 8 bytes, so the field holds an offset; two SHORTs are 4 bytes and
            // lie in the field itself. For an unknown type the width is 0, and its four bytes are
            // not followed as an offset.
            if (width != 0 && e.valueSize > 4) {
                e.inlineValue = false;
                e.valueOffset = Number(e.entryOffset + 8, 4);
                if (!RangeFits(e.valueOffset, e.valueSize, bytes_.size())) {
                    e.valueInStream = false;
                    // Kept as a range besides the message, because bytes appended to the stream
                    // later could land inside it and be taken for this value.
                    out_->pastEnd.push_back(
                        {path + "/" + TagHex(e.tag), e.valueOffset, e.valueSize});
                    out_->damage.push_back(path + "/" + TagHex(e.tag) + ": its value of " +
                                           std::to_string(e.valueSize) +
                                           " bytes lies past the stream");
                } else if (e.valueOffset < 8) {
                    // The bytes exist, but marking them as not in the stream makes ValueBytes,
                    // Children and Blocks pass the value over.
                    e.valueInStream = false;
                    out_->damage.push_back(path + "/" + TagHex(e.tag) +
                                           ": its value overlaps the header");
                }
            }
            d.entries.push_back(e);
        }
        d.nextPointerOffset = at + 2 + 12ull * count;
        d.next = static_cast<std::uint32_t>(Number(d.nextPointerOffset, 4));
        out_->directories.push_back(std::move(d));
        *index = static_cast<int>(out_->directories.size() - 1);
        return Status::Ok();
    }

    // The sub-directories and blocks of a directory. A sub-directory that cannot be read is
    // damage (kept as stored); a loop or overlap is not.
    Status Children(int dir) {
        // A copy, because the recursion below appends to the directories and could leave a
        // reference dangling.
        const Directory copy = out_->directories[static_cast<std::size_t>(dir)];
        Blocks(copy);
        for (std::size_t i = 0; i < copy.entries.size(); ++i) {
            const Entry& e = copy.entries[i];
            // Only directories directly below ifd0 get the well-known group names. An EXIF pointer
            // in ifd1 gives the path ifd1/exif and an empty group, which Structure::Find does not
            // match.
            const bool root = copy.path == "ifd0";
            std::string path, group;
            switch (e.tag) {
                case kTagExifPointer:
                    path = copy.path + "/exif";
                    group = root ? "Photo" : "";
                    break;
                case kTagGpsPointer:
                    path = copy.path + "/gps";
                    group = root ? "GPSInfo" : "";
                    break;
                case kTagInteropPointer:
                    // Followed only from the EXIF directory of ifd0; in other directories the tag
                    // is passed over without a damage note.
                    if (copy.group != "Photo") continue;
                    path = copy.path + "/interop";
                    group = "Iop";
                    break;
                case kTagSubIfds:
                    break;
                default:
                    continue;
            }
            const unsigned width = TypeSize(e.type);
            // A pointer needs a SHORT or a four-byte type, at least one value and a readable
            // place. Otherwise the entry is noted as damage and the remaining entries are still
            // read.
            if ((width != 4 && e.type != 3) || e.count == 0 || !e.valueInStream) {
                out_->damage.push_back(copy.path + "/" + TagHex(e.tag) +
                                       ": not a directory pointer (type " + std::to_string(e.type) +
                                       ")");
                continue;
            }
            if (e.tag != kTagSubIfds) {
                // Only the first value is used, and the next link of such a directory is not
                // followed.
                Status s = Child(Number(e.valueOffset, width), path, group, dir,
                                 static_cast<int>(i), false);
                if (!s.ok()) return s;
                continue;
            }
            const std::uint32_t n = std::min(e.count, kMaxSubIfds);
            for (std::uint32_t k = 0; k < n; ++k) {
                // Paths count from 1 and pointerIndex from 0: with LONG pointers at 200, subifd3
                // is read from 208 and has pointerIndex 2.
                const std::string sub = copy.path + "/subifd" + std::to_string(k + 1);
                Status s = Child(Number(e.valueOffset + k * width, width), sub,
                                 root ? "SubImage" + std::to_string(k + 1) : "", dir,
                                 static_cast<int>(i), true, k);
                if (!s.ok()) return s;
            }
        }
        return Status::Ok();
    }

    // Reads one sub-directory, then what lies below it. Ok also covers a directory that was only
    // noted as damage, so its siblings are still read; an error means the whole parse must stop.
    Status Child(std::uint64_t at, const std::string& path, const std::string& group, int parent,
                 int entry, bool chain, std::uint32_t pointerIndex = 0) {
        int child = -1;
        Status read = ReadDirectory(at, path, group, parent, entry, &child);
        if (read.ok())
            out_->directories[static_cast<std::size_t>(child)].pointerIndex = pointerIndex;
        if (!read.ok()) {
            if (Fatal(read)) return read;
            out_->damage.push_back(read.message);
            NoteUnread(at, read, path);
            return Status::Ok();
        }
        Status s = Children(child);
        if (!s.ok()) return s;
        // A SubIFD may have a chain of its own (a raw's reduced-resolution images).
        int previous = child;
        // The link is fetched by index on each round, since Children may have moved the
        // directories.
        for (int k = 1; chain && out_->directories[static_cast<std::size_t>(previous)].next != 0;
             ++k) {
            int next = -1;
            Status r = ReadDirectory(out_->directories[static_cast<std::size_t>(previous)].next,
                                     path + "/ifd" + std::to_string(k),
                                     group == "SubImage1" && k == 1 ? "SubThumb1" : "", previous,
                                     -1, &next);
            if (!r.ok()) {
                // Stricter than the main chain in Run: here an overlap ends the parse, not only a
                // loop.
                if (Fatal(r)) return r;
                out_->damage.push_back(r.message);
                NoteUnread(out_->directories[static_cast<std::size_t>(previous)].next, r,
                           path + "/ifd" + std::to_string(k));
                break;
            }
            Status rs = Children(next);
            if (!rs.ok()) return rs;
            previous = next;
        }
        return Status::Ok();
    }

    // A directory that could not be read is noted; one that starts or runs past the end is also
    // a claim there: a reader would take whatever an edit appends there for its table.
    void NoteUnread(std::uint64_t at, const Status& why, const std::string& path) {
        // The size is 0 because the extent of an unread table is not known.
        out_->unread.push_back({path, at, 0});
        // Matches the wording of two errors in ReadDirectory, for a start past the end and for
        // entries that run past it; keep the texts in step.
        if (why.message.find("past the stream") == std::string::npos) return;
        // The claim reaches from the start to the 32-bit limit: 0xFFFFFF00 gives a size of 0xFF,
        // and a start beyond the limit gives 0.
        out_->pastEnd.push_back(
            {path, at, 0xFFFFFFFFull - std::min<std::uint64_t>(at, 0xFFFFFFFFull)});
    }

    // Strips, tiles and the JPEG thumbnail: offsets in one entry, sizes in its partner.
    void Blocks(const Directory& d) {
        // Item k of one entry belongs to item k of the other, so both must be readable and have
        // equal counts; otherwise no block is recorded for the pair.
        auto pair = [&](std::uint16_t offsets, std::uint16_t sizes, const char* what) {
            const Entry* o = d.Find(offsets);
            const Entry* s = d.Find(sizes);
            if (o == nullptr || s == nullptr || !o->valueInStream || !s->valueInStream) return;
            // The two widths may differ. With LONG offsets and SHORT sizes, item 3 is read 12
            // bytes into the first value and 6 bytes into the second.
            const unsigned ow = TypeSize(o->type), sw = TypeSize(s->type);
            if ((ow != 2 && ow != 4) || (sw != 2 && sw != 4) || o->count != s->count) return;
            const std::uint32_t n = std::min<std::uint32_t>(o->count, 1u << 16);
            for (std::uint32_t k = 0; k < n; ++k) {
                Block b;
                b.what = d.path + " " + what + " " + std::to_string(k);
                b.offset = Number(o->valueOffset + k * ow, ow);
                b.size = Number(s->valueOffset + k * sw, sw);
                // A block that does not fit is kept apart as a range past the end and adds no
                // damage message.
                if (RangeFits(b.offset, b.size, bytes_.size()))
                    out_->blocks.push_back(b);
                else
                    out_->pastEnd.push_back(b);
            }
        };
        pair(0x0111, 0x0117, "strip");
        pair(0x0144, 0x0145, "tile");
        pair(0x0201, 0x0202, "thumbnail");
        // Searched for only in the EXIF directory of ifd0. It is recorded both as makerNote and
        // among the blocks, so code that goes through the blocks meets it too.
        if (d.group == "Photo")
            if (const Entry* m = d.Find(kTagMakerNote); m && m->valueInStream && m->valueSize) {
                Block b{d.path + " maker note", m->valueOffset, m->valueSize};
                out_->makerNote = b;
                out_->blocks.push_back(b);
            }
    }

    std::span<const std::uint8_t> bytes_;
    Structure* out_;
    bool be_ = false;
    std::set<std::uint64_t> seen_;
    std::vector<Claim> claimed_;
};

}  // namespace

// Bytes per item of a type. The 0 for an unknown type must stay, as callers use it to tell that a
// value's size cannot be worked out.
unsigned TypeSize(std::uint16_t type) {
    switch (type) {
        case 1:  // BYTE
        case 2:  // ASCII
        case 6:  // SBYTE
        case 7:  // UNDEFINED
            return 1;
        case 3:  // SHORT
        case 8:  // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
        case 11:  // FLOAT
        case 13:  // IFD
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
        case 12:  // DOUBLE
            return 8;
        default:
            return 0;
    }
}

// Entries need not be sorted by tag. When a tag is stored twice the first one is returned; the
// pointer is good only while the entries stay unchanged.
const Entry* Directory::Find(std::uint16_t tag) const {
    for (const Entry& e : entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

int Structure::Find(std::string_view group) const {
    // Many directories have an empty group, so without this test an empty name would return the
    // first of them.
    if (group.empty()) return -1;
    for (std::size_t i = 0; i < directories.size(); ++i)
        if (directories[i].group == group) return static_cast<int>(i);
    return -1;
}

const Directory* Structure::Group(std::string_view group) const {
    int i = Find(group);
    return i < 0 ? nullptr : &directories[static_cast<std::size_t>(i)];
}

// n must be at most 8. The bytes 01 02 give 0x0102 = 258 in big-endian order and 0x0201 = 513 in
// little-endian order.
std::uint64_t ReadNumber(std::span<const std::uint8_t> bytes, std::uint64_t offset, unsigned n,
                         bool bigEndian) {
    ByteCursor c(bytes);
    c.Seek(offset);
    auto raw = c.Span(n);
    std::uint64_t v = 0;
    for (unsigned i = 0; i < raw.size(); ++i)
        v |= std::uint64_t{raw[i]} << (8 * (bigEndian ? n - 1 - i : i));
    return v;
}

// Returns a view into the caller's bytes, which must outlive it. The range is checked again
// because the span passed in may be shorter than the one parsed. An empty result can mean a
// zero-size or an unreadable value.
std::span<const std::uint8_t> ValueBytes(std::span<const std::uint8_t> bytes, const Entry& e) {
    if (!e.valueInStream || e.valueSize == 0 ||
        !RangeFits(e.valueOffset, e.valueSize, bytes.size()))
        return {};
    return bytes.subspan(static_cast<std::size_t>(e.valueOffset),
                         static_cast<std::size_t>(e.valueSize));
}

// The result is filled while reading, so after an error it holds whatever was found up to that
// point.
Status Parse(std::span<const std::uint8_t> bytes, Structure* out) {
    *out = Structure{};
    Reader reader(bytes, out);
    return reader.Run();
}

Status ReadDirectoryAt(std::span<const std::uint8_t> bytes, std::uint64_t offset, bool bigEndian,
                       const std::string& path, std::uint32_t maxEntries, Directory* out) {
    Structure scratch;
    Reader reader(bytes, &scratch);
    Status read = reader.One(offset, bigEndian, path, maxEntries, out);
    // Stricter than Parse: a single value out of place fails the read. The output has already been
    // filled by then, so use it only when the status is Ok.
    if (read.ok() && !scratch.damage.empty()) return Status::Error(scratch.damage.front());
    return read;
}

bool IsTiffHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8) return false;
    const bool be = bytes[0] == 'M' && bytes[1] == 'M';
    if (!be && !(bytes[0] == 'I' && bytes[1] == 'I')) return false;
    const auto magic = static_cast<std::uint16_t>(ReadNumber(bytes, 2, 2, be));
    return magic == 42 || magic == 0x55 || magic == 0x4F52 || magic == 0x5352;
}

// Scans the first table without building a structure. It asks only that the entries fit, so a
// missing next link or a count above kMaxEntries does not stop it; a header or table that does not
// fit gives false.
bool Ifd0Holds(std::span<const std::uint8_t> bytes, std::uint16_t tag) {
    if (!IsTiffHeader(bytes)) return false;
    const bool be = bytes[0] == 'M';
    const std::uint64_t at = ReadNumber(bytes, 4, 4, be);
    if (!RangeFits(at, 2, bytes.size())) return false;
    const auto count = ReadNumber(bytes, at, 2, be);
    if (!RangeFits(at + 2, 12 * count, bytes.size())) return false;
    for (std::uint64_t i = 0; i < count; ++i)
        if (ReadNumber(bytes, at + 2 + 12 * i, 2, be) == tag) return true;
    return false;
}

std::string TagHex(std::uint16_t tag) {
    static const char* digits = "0123456789abcdef";
    std::string s = "0x";
    // Takes four bits at a time from the top, so there are always four digits: 0x111 becomes
    // "0x0111".
    for (int shift = 12; shift >= 0; shift -= 4)
        s += digits[(tag >> shift) & 0xF];
    return s;
}

}  // namespace ipFilesNs::tiff
