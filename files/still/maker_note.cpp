/*
 * Decides whether a maker note has the one layout the rules understand, and decodes its tags if
 * so. ReadRuleLayoutMakerNote reads the directory, takes each entry's bytes from the same TIFF
 * block, holds the entry against kExpected and decodes it with TiffValue. One bad entry refuses
 * the whole note.
 */
#include "still/maker_note.h"

#include <cstring>
#include <string>

#include "common/byte_cursor.h"
#include "common/checked.h"
#include "meridel_host/utf.h"
#include "tiff/tiff_structure.h"
#include "tiff/tiff_value.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

struct Expectation {
    std::uint16_t tag;
    std::uint16_t type;  // 0: any 16-bit, 2 ASCII, ...
    std::uint32_t minCount;
    std::uint32_t maxCount;  // 0: no limit
};

// What the rules read, by tag (see the header).
constexpr Expectation kExpected[] = {
    {0x0001, 3, 4, 0}, {0x0004, 3, 1, 0}, {0x0005, 3, 1, 0}, {0x0011, 3, 1, 0},
    {0x0012, 3, 1, 0}, {0x0013, 3, 1, 0}, {0x0010, 4, 1, 1}, {0x000c, 4, 1, 1},
    {0x0034, 4, 1, 0}, {0x0028, 1, 1, 0}, {0x0009, 2, 1, 0}, {0x0095, 2, 1, 0},
};

}  // namespace

Value TiffValue(std::uint16_t type, std::uint32_t count, std::span<const std::uint8_t> raw,
                bool be) {
    return tiff::DecodeValue(type, count, raw, be);
}

// Use tags only when this returns true: a refusal partway through can leave the entries gathered
// so far.
bool ReadRuleLayoutMakerNote(std::span<const std::uint8_t> tiff, std::uint64_t offset, bool be,
                             std::vector<MakerNoteTag>* tags) {
    tags->clear();
    tiff::Directory note;
    if (!tiff::ReadDirectoryAt(tiff, offset, be, "maker note", 512, &note).ok() ||
        note.entries.empty())
        return false;
    bool sawSettings = false;
    for (const tiff::Entry& e : note.entries) {
        MakerNoteTag t;
        t.tag = e.tag;
        t.tiffType = e.type;
        const std::uint32_t n = e.count;
        if (e.valueSize == 0 || e.valueSize > kMaxAllocationFromFile) return false;
        std::span<const std::uint8_t> raw = tiff::ValueBytes(tiff, e);
        // A size other than the declared one means the value could not be had in full.
        if (raw.size() != e.valueSize) return false;
        for (const auto& x : kExpected) {
            // A tag without a row in the table is accepted with whatever type and count it has.
            if (x.tag != t.tag) continue;
            // For example, tag 0x0001 with 3 items falls below its minimum of 4, and tag 0x0010
            // with 2 exceeds its maximum of 1.
            if (t.tiffType != x.type || n < x.minCount || (x.maxCount != 0 && n > x.maxCount))
                return false;
            if (x.tag == 0x0001) sawSettings = true;
        }
        t.value = TiffValue(t.tiffType, n, raw, be);
        tags->push_back(std::move(t));
    }
    // Without tag 0x0001 nothing identifies the layout, even if every other entry fits.
    if (!sawSettings) tags->clear();
    return sawSettings;
}

}  // namespace ipFilesNs
