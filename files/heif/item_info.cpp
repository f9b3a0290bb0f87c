/*
 * Turns an iinf payload into a table of entries that remember where their infe boxes lie, and
 * builds an edited payload by copying the byte ranges of the entries that stay. The rewrite
 * therefore needs the very payload the table was parsed from. Parsing stops at the first malformed
 * or repeated entry, leaving the ones before it in the table.
 */
#include "heif/item_info.h"

#include <algorithm>

#include "common/byte_cursor.h"
#include "common/checked.h"

namespace ipFilesNs::heif {
namespace {

// Appends the low `size` bytes of `value`, highest first: 0x1234 with size 2 gives 12 34. Higher
// bits are dropped without an error, so the caller picks a size that fits.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned size) {
    for (unsigned i = size; i > 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * (i - 1))));
}

// A NUL-terminated string; one that runs to the end of the box is taken as it is (writers that
// leave out the last NUL exist).
std::string CString(ByteCursor& c) {
    std::string s;
    while (!c.AtEnd()) {
        const char ch = static_cast<char>(c.U8());
        if (ch == '\0') break;
        s.push_back(ch);
    }
    return s;
}

// `box` starts at its size field, hence the skip of 8. The numeric fields are checked for running
// short, the strings after them are not: a missing string comes out empty. Versions 0 and 1 have
// no type field here, so `type` keeps its 0.
Status ParseEntry(std::span<const std::uint8_t> box, ItemInfo* item) {
    ByteCursor c(box);
    c.Skip(8);
    const std::uint32_t versionFlags = c.U32BE();
    item->version = static_cast<std::uint8_t>(versionFlags >> 24);
    item->hidden = (versionFlags & 1) != 0;
    if (item->version >= 2) {
        item->id = item->version == 2 ? c.U16BE() : c.U32BE();
        item->protectionIndex = c.U16BE();
        item->type = c.U32BE();
        if (c.Failed()) return Status::Error("item entry shorter than its fields");
        item->name = CString(c);
        if (item->type == kItemMime) {
            item->contentType = CString(c);
            item->contentEncoding = CString(c);
        }
    } else {
        item->id = c.U16BE();
        item->protectionIndex = c.U16BE();
        if (c.Failed()) return Status::Error("item entry shorter than its fields");
        item->name = CString(c);
        item->contentType = CString(c);
        item->contentEncoding = CString(c);
    }
    return Status::Ok();
}

}  // namespace

const ItemInfo* ItemInfoTable::Find(std::uint32_t id) const {
    for (const auto& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

Status ParseItemInfoTable(std::span<const std::uint8_t> payload, ItemInfoTable* out) {
    *out = {};
    ByteCursor c(payload);
    const std::uint32_t versionFlags = c.U32BE();
    out->version = static_cast<std::uint8_t>(versionFlags >> 24);
    out->flags = versionFlags & 0xFFFFFF;
    const std::uint32_t count = out->version == 0 ? c.U16BE() : c.U32BE();
    if (c.Failed()) return Status::Error("shorter than its header");
    out->entriesOffset = c.Position();
    // Each entry is a box of at least 14 bytes.
    if (!CountFits(count, 14, c.Remaining()))
        return Status::Error("entry count " + std::to_string(count) + " does not fit the box");
    out->items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = c.Position();
        const std::uint32_t size = c.U32BE();
        const bmff::FourCC type = c.U32BE();
        if (c.Failed()) return Status::Error("entry " + std::to_string(i + 1) + " cut short");
        if (type != bmff::Fcc("infe"))
            return Status::Error("entry " + std::to_string(i + 1) + " is a " +
                                 bmff::FourCCText(type) + " box");
        // `size` counts the 8 header bytes already read. Testing for less than 14 first keeps
        // `size - 8` from wrapping, and also refuses the special box sizes 0 (to the end) and 1
        // (64-bit size follows).
        if (size < 14 || size - 8 > c.Remaining())
            return Status::Error("entry " + std::to_string(i + 1) + " has size " +
                                 std::to_string(size));
        c.Skip(size - 8);
        ItemInfo item;
        item.boxOffset = at;
        item.boxSize = size;
        Status s = ParseEntry(payload.subspan(at, size), &item);
        if (!s.ok()) return Status::Error("entry " + std::to_string(i + 1) + ": " + s.message);
        // Unique IDs make the first match in Find the only one.
        for (const auto& other : out->items)
            if (other.id == item.id)
                return Status::Error("item " + std::to_string(item.id) + " is listed twice");
        out->items.push_back(std::move(item));
    }
    return Status::Ok();
}

std::vector<std::uint8_t> ItemInfoEntry(std::uint32_t id, bmff::FourCC type,
                                        const std::string& contentType) {
    std::vector<std::uint8_t> body;
    const std::uint8_t version = id > 0xFFFF ? 3 : 2;
    Put(body, std::uint32_t{version} << 24, 4);
    Put(body, id, version == 2 ? 2 : 4);
    Put(body, 0, 2);  // no protection
    Put(body, type, 4);
    body.push_back(0);  // empty name
    if (type == kItemMime) {
        body.insert(body.end(), contentType.begin(), contentType.end());
        // The content encoding is left out; ParseEntry reads its absence as an empty string.
        body.push_back(0);
    }
    std::vector<std::uint8_t> box;
    // The size includes the 8-byte header: an Exif entry with a 16-bit ID has a body of 4 + 2 + 2
    // + 4 + 1 = 13 bytes, so 21 is written.
    Put(box, body.size() + 8, 4);
    Put(box, bmff::Fcc("infe"), 4);
    box.insert(box.end(), body.begin(), body.end());
    return box;
}

std::vector<std::uint8_t> RewriteItemInfoTable(
    std::span<const std::uint8_t> payload, const ItemInfoTable& table,
    const std::vector<std::uint32_t>& removed,
    const std::vector<std::vector<std::uint8_t>>& added) {
    std::vector<std::uint8_t> entries;
    std::uint64_t count = 0;
    // With no entries in the table, the trailing bytes to keep begin here.
    std::size_t end = table.entriesOffset;
    for (const auto& item : table.items) {
        // Moved on for removed entries too; otherwise a removed last entry would be copied back
        // with the bytes after it.
        end = item.boxOffset + item.boxSize;
        if (std::find(removed.begin(), removed.end(), item.id) != removed.end()) continue;
        entries.insert(entries.end(), payload.begin() + static_cast<std::ptrdiff_t>(item.boxOffset),
                       payload.begin() + static_cast<std::ptrdiff_t>(end));
        ++count;
    }
    for (const auto& box : added) {
        entries.insert(entries.end(), box.begin(), box.end());
        ++count;
    }
    std::uint8_t version = table.version;
    // A version 0 count has 16 bits, so 65536 entries raise it to version 1, whose count takes 4
    // bytes; higher versions stay as they are.
    if (count > 0xFFFF) version = std::max<std::uint8_t>(version, 1);
    std::vector<std::uint8_t> out;
    Put(out, (std::uint32_t{version} << 24) | table.flags, 4);
    Put(out, count, version == 0 ? 2 : 4);
    out.insert(out.end(), entries.begin(), entries.end());
    // Bytes after the last entry are kept.
    out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(end), payload.end());
    return out;
}

}  // namespace ipFilesNs::heif
