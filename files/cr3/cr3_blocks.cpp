/*
 * Rebuilds a camera's separate metadata blocks as one TIFF stream and picks out the XMP text.
 * ReadCr3Blocks finds the maker box, MakerBoxes splits its payload, and ReadDirectory copies each
 * block's entries and their values out. The stream is then made in two passes: LaidSize settles
 * where each directory lands, and Lay writes the bytes for those addresses. Both must count the
 * same bytes, because the pointers are set from the sizes before anything is written.
 */
#include "cr3/cr3_blocks.h"

#include <algorithm>

#include "bmff/box_reader.h"
#include "common/byte_cursor.h"
#include "common/checked.h"
#include "tiff/tiff_structure.h"

namespace ipFilesNs::cr3 {
namespace {

// The maker's uuid box under moov that holds the CMT boxes.
constexpr bmff::UserType kCanonUserType = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                           0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
// Entries with these three tags are dropped from the blocks and made anew, because their values
// depend on the layout of the joined stream.
constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;
constexpr std::uint16_t kMakerNote = 0x927C;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeUndefined = 7;
// A directory of more entries than this is no camera's.
constexpr std::uint16_t kMaxEntries = 1024;

// count and value must agree: value holds count times the type's size, unpadded. Three SHORTs make
// six bytes; Lay adds the padding.
struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> value;  // the value's bytes in the block's byte order
};

struct Directory {
    std::vector<Entry> entries;
};

class Order {
  public:
    explicit Order(bool little) : little_(little) {}
    std::uint16_t U16(ByteCursor& c) const { return little_ ? c.U16LE() : c.U16BE(); }
    std::uint32_t U32(ByteCursor& c) const { return little_ ? c.U32LE() : c.U32BE(); }
    void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) const { Put(out, v, 2); }
    void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) const { Put(out, v, 4); }
    bool Little() const { return little_; }

  private:
    // Appends the low n bytes of v. 0x8769 as two bytes goes out as 69 87 in little-endian order
    // and as 87 69 in big-endian order.
    void Put(std::vector<std::uint8_t>& out, std::uint32_t v, int n) const {
        for (int i = 0; i < n; ++i) {
            const int shift = little_ ? 8 * i : 8 * (n - 1 - i);
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    bool little_;
};

// The first directory of a CMT block (a TIFF stream of its own): every entry's value is copied
// out, checked against the block.
Status ReadDirectory(std::span<const std::uint8_t> block, const char* name, bool* little,
                     Directory* out) {
    ByteCursor c(block);
    // Both marks repeat one letter, so this read gives the same number whichever order the block
    // uses.
    const std::uint16_t mark = c.U16BE();
    if (mark != 0x4949 && mark != 0x4D4D)
        return Status::Error(std::string(name) + ": no TIFF header");
    *little = mark == 0x4949;
    const Order order(*little);
    if (order.U16(c) != 42) return Status::Error(std::string(name) + ": no TIFF header");
    // Offsets count from the start of the block. The seek and the reads around it are checked
    // together by the Failed() test below.
    c.Seek(order.U32(c));
    const std::uint16_t count = order.U16(c);
    if (c.Failed()) return Status::Error(std::string(name) + ": directory past the block");
    if (count > kMaxEntries || !CountFits(count, 12, c.Remaining()))
        return Status::Error(std::string(name) + ": " + std::to_string(count) +
                             " entries do not fit the block");
    for (std::uint16_t i = 0; i < count; ++i) {
        Entry e;
        e.tag = order.U16(c);
        e.type = order.U16(c);
        e.count = order.U32(c);
        auto size = CheckedMul(tiff::TypeSize(e.type), e.count);
        // Taken before any branch on the type, so that the cursor stands at the next entry even
        // when this one is left out.
        auto inlineBytes = c.Span(4);
        if (c.Failed()) return Status::Error(std::string(name) + ": entry cut short");
        if (tiff::TypeSize(e.type) == 0) continue;  // a type TIFF does not define: left out
        if (!size || *size > block.size())
            return Status::Error(std::string(name) + ": tag " + std::to_string(e.tag) +
                                 " is larger than the block");
        // Two SHORTs (4 bytes) sit in the entry itself; three (6 bytes) make the field an offset
        // to them.
        if (*size <= 4) {
            e.value.assign(inlineBytes.begin(), inlineBytes.begin() + static_cast<long>(*size));
        } else {
            ByteCursor at(inlineBytes);
            const std::uint32_t offset = order.U32(at);
            if (!RangeFits(offset, *size, block.size()))
                return Status::Error(std::string(name) + ": tag " + std::to_string(e.tag) +
                                     " points past the block");
            auto begin = block.begin() + static_cast<long>(offset);
            e.value.assign(begin, begin + static_cast<long>(*size));
        }
        out->entries.push_back(std::move(e));
    }
    return Status::Ok();
}

// A directory and the values it points at, laid out at `base` in the joined stream: the
// entries sorted by tag, the next-directory link 0, values past four bytes after the table on
// even offsets.
std::vector<std::uint8_t> Lay(const Directory& dir, std::uint32_t base, const Order& order) {
    // Works on a sorted copy, since TIFF wants ascending tags and ReadCr3Blocks adds its pointers
    // and the maker note at the end.
    std::vector<Entry> entries = dir.entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::vector<std::uint8_t> table, data;
    const std::uint32_t tableSize = 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    order.Put16(table, static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries) {
        order.Put16(table, e.tag);
        order.Put16(table, e.type);
        order.Put32(table, e.count);
        if (e.value.size() <= 4) {
            std::vector<std::uint8_t> four = e.value;
            // Short values stand at the left of the field: a big-endian SHORT 1 becomes 00 01 00
            // 00.
            four.resize(4, 0);
            table.insert(table.end(), four.begin(), four.end());
        } else {
            // The address is taken before the value is appended. With base 8 and one entry the
            // table has 18 bytes, so the first value lies at 26.
            order.Put32(table, base + tableSize + static_cast<std::uint32_t>(data.size()));
            data.insert(data.end(), e.value.begin(), e.value.end());
            // The table size is even too, so with an even base every value starts on an even
            // offset.
            if (data.size() % 2) data.push_back(0);
        }
    }
    order.Put32(table, 0);
    table.insert(table.end(), data.begin(), data.end());
    return table;
}

// The value of a pointer entry, as it is laid out: LONG, one item.
Entry Pointer(std::uint16_t tag, std::uint32_t offset, const Order& order) {
    Entry e{tag, kTypeLong, 1, {}};
    order.Put32(e.value, offset);
    return e;
}

// The length of what Lay returns for the same directory; a change to one needs the same change in
// the other. Two entries, one with a 5-byte value: 2 + 24 + 4, plus 6 after padding, is 36.
std::uint32_t LaidSize(const Directory& dir) {
    std::uint32_t size = 2 + 12 * static_cast<std::uint32_t>(dir.entries.size()) + 4;
    for (const auto& e : dir.entries)
        if (e.value.size() > 4) size += static_cast<std::uint32_t>((e.value.size() + 1) & ~1u);
    return size;
}

const bmff::Box* CanonBox(const bmff::BoxTree& tree) {
    const bmff::Box* moov = tree.Find(bmff::kMoov);
    return moov ? moov->UuidChild(kCanonUserType) : nullptr;
}

// The boxes inside the maker box's payload, by type.
Status MakerBoxes(std::span<const std::uint8_t> payload,
                  std::vector<std::pair<bmff::FourCC, std::span<const std::uint8_t>>>* out) {
    ByteCursor c(payload);
    // Fewer than 8 bytes at the end cannot hold a box header and are ignored.
    while (c.Remaining() >= 8) {
        const std::uint32_t size = c.U32BE();
        const bmff::FourCC type = c.U32BE();
        // The size counts its own 8-byte header, so 20 means 12 bytes of payload. Testing for less
        // than 8 first keeps the subtraction from wrapping.
        if (size < 8 || size - 8 > c.Remaining())
            return Status::Error("box /moov/uuid/" + bmff::FourCCText(type) + ": size " +
                                 std::to_string(size) + " runs past the maker box");
        out->push_back({type, c.Span(size - 8)});
    }
    return Status::Ok();
}

}  // namespace

Status ReadCr3Blocks(std::span<const std::uint8_t> file, Cr3Blocks* out) {
    *out = {};
    auto source = bmff::ByteSource::View(file);
    bmff::BoxTree tree;
    Status s = bmff::ReadBoxTree(source, &tree);
    if (!s.ok()) return s;
    // With several such boxes the last one wins.
    for (const auto& box : tree.boxes)
        if (box.type == bmff::kUuid && box.userType == bmff::kXmpUserType && box.loaded)
            out->xmp = std::string(box.payload.begin(), box.payload.end());
    const bmff::Box* canon = CanonBox(tree);
    // A file without the maker box is no error: the XMP found above is still returned and tiff
    // stays empty.
    if (!canon) return Status::Ok();
    if (!canon->loaded) return Status::Error("box /moov/uuid: the maker box is too large");
    std::vector<std::pair<bmff::FourCC, std::span<const std::uint8_t>>> boxes;
    s = MakerBoxes(canon->payload, &boxes);
    if (!s.ok()) return s;

    Directory dirs[4];
    bool present[4] = {};
    bool little = true;
    bool orderSet = false;
    static constexpr const char* kNames[4] = {"CMT1", "CMT2", "CMT3", "CMT4"};
    for (int i = 0; i < 4; ++i) {
        // Adding i steps the last character, from CMT1 to CMT4.
        const bmff::FourCC type = bmff::Fcc("CMT1") + static_cast<bmff::FourCC>(i);
        auto found = std::find_if(boxes.begin(), boxes.end(),
                                  [&](const auto& b) { return b.first == type; });
        if (found == boxes.end()) continue;
        const std::string where = std::string("box /moov/uuid/") + kNames[i];
        bool blockLittle = true;
        s = ReadDirectory(found->second, kNames[i], &blockLittle, &dirs[i]);
        if (!s.ok()) return Status::Error("box /moov/uuid/" + s.message);
        // Values are carried over as raw bytes, so one joined stream can hold only blocks of the
        // same byte order.
        if (orderSet && blockLittle != little)
            return Status::Error(where + ": byte order differs from the other blocks");
        little = blockLittle;
        orderSet = true;
        present[i] = true;
    }
    // Without IFD0 there is nothing to hang the other directories on, so they are not returned
    // either.
    if (!present[0]) return Status::Ok();
    const Order order(little);

    // IFD0 at 8, then the EXIF directory (with the maker note last among its values), then GPS.
    Directory ifd0 = dirs[0];
    std::erase_if(ifd0.entries,
                  [](const Entry& e) { return e.tag == kExifPointer || e.tag == kGpsPointer; });
    Directory exif = dirs[1];
    std::erase_if(exif.entries, [](const Entry& e) { return e.tag == kMakerNote; });
    // A maker note alone also needs an EXIF directory, which then holds just that one entry.
    const bool haveExif = present[1] || present[2];
    if (haveExif) ifd0.entries.push_back(Pointer(kExifPointer, 0, order));
    if (present[3]) ifd0.entries.push_back(Pointer(kGpsPointer, 0, order));
    const std::uint32_t exifAt = 8 + LaidSize(ifd0);
    std::uint32_t gpsAt = exifAt;
    if (haveExif) {
        if (present[2]) {
            // A placeholder of the maker note's size: its layout depends on where it lands.
            const std::uint32_t size = LaidSize(dirs[2]);
            // Even an empty directory takes 6 bytes, so the maker note lies outside the table and
            // has an address of its own.
            exif.entries.push_back(
                {kMakerNote, kTypeUndefined, size, std::vector<std::uint8_t>(size)});
        }
        gpsAt = exifAt + LaidSize(exif);
    }
    for (auto& e : ifd0.entries) {
        if (e.tag == kExifPointer) e = Pointer(kExifPointer, exifAt, order);
        if (e.tag == kGpsPointer) e = Pointer(kGpsPointer, gpsAt, order);
    }
    if (haveExif && present[2]) {
        // Where the maker note's value lands: after the EXIF table and the values before it.
        std::vector<Entry> sorted = exif.entries;
        // Must sort as Lay does, or the address found here is not where Lay puts the value.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        // With exifAt 100, three entries and one 8-byte value before the maker note: 100 + 42 + 8
        // = 150.
        std::uint32_t at = exifAt + 2 + 12 * static_cast<std::uint32_t>(sorted.size()) + 4;
        for (const auto& e : sorted) {
            if (e.tag == kMakerNote) break;
            if (e.value.size() > 4) at += static_cast<std::uint32_t>((e.value.size() + 1) & ~1u);
        }
        // Lay returns as many bytes as the placeholder had, so count, exifAt and gpsAt stay right.
        for (auto& e : exif.entries)
            if (e.tag == kMakerNote) e.value = Lay(dirs[2], at, order);
    }
    auto& t = out->tiff;
    t = little ? std::vector<std::uint8_t>{'I', 'I', 42, 0}
               : std::vector<std::uint8_t>{'M', 'M', 0, 42};
    order.Put32(t, 8);
    // The header is 8 bytes long, and the directories follow in the order their addresses were
    // computed in.
    auto ifd0Bytes = Lay(ifd0, 8, order);
    t.insert(t.end(), ifd0Bytes.begin(), ifd0Bytes.end());
    if (haveExif) {
        auto exifBytes = Lay(exif, exifAt, order);
        t.insert(t.end(), exifBytes.begin(), exifBytes.end());
    }
    if (present[3]) {
        auto gpsBytes = Lay(dirs[3], gpsAt, order);
        t.insert(t.end(), gpsBytes.begin(), gpsBytes.end());
    }
    return Status::Ok();
}

}  // namespace ipFilesNs::cr3
