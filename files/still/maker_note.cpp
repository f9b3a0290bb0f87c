#include "still/maker_note.h"

#include <cstring>
#include <string>

#include "common/byte_cursor.h"
#include "common/checked.h"
#include "meridel_host/utf.h"
#include "tiff/tiff_structure.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

std::uint64_t Read(std::span<const std::uint8_t> b, std::size_t at, unsigned n, bool be) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v |= std::uint64_t{b[at + i]} << (8 * (be ? n - 1 - i : i));
    return v;
}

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
    const unsigned size = tiff::TypeSize(type);
    if (type == 2) {
        std::string s(reinterpret_cast<const char*>(raw.data()), raw.size());
        auto nul = s.find('\0');
        if (nul != std::string::npos) s.resize(nul);
        return Value::String(ipHostNs::Utf16FromUtf8(s, ipHostNs::Utf8Repair::Latin1));
    }
    if (type == 7 || size == 0) return Value::Bytes({raw.begin(), raw.end()});
    std::vector<std::uint64_t> bits;
    bits.reserve(count);
    std::uint16_t base = CipVT_UInt8;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * size;
        std::uint64_t v = Read(raw, at, size == 8 ? 4 : size, be);
        switch (type) {
            case 1:
                base = CipVT_UInt8;
                break;
            case 6:
                base = CipVT_Int8;
                v = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<std::int8_t>(v)));
                break;
            case 3:
                base = CipVT_UInt16;
                break;
            case 8:
                base = CipVT_Int16;
                v = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<std::int16_t>(v)));
                break;
            case 4:
            case 13:
                base = CipVT_UInt32;
                break;
            case 9:
                base = CipVT_Int32;
                v = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<std::int32_t>(v)));
                break;
            case 11:
                base = CipVT_Float;
                break;
            case 5:
            case 10: {
                auto num = static_cast<std::uint32_t>(v);
                auto den = static_cast<std::uint32_t>(Read(raw, at + 4, 4, be));
                base = type == 5 ? CipVT_URational : CipVT_SRational;
                v = type == 5 ? Value::URational(num, den).numbers()[0]
                              : Value::SRational(static_cast<std::int32_t>(num),
                                                 static_cast<std::int32_t>(den))
                                    .numbers()[0];
                break;
            }
            case 12:
                base = CipVT_Double;
                v = Read(raw, at, 8, be);
                break;
            default:
                break;
        }
        bits.push_back(v);
    }
    if (count == 1) return Value::Scalar(base, bits[0]);
    return Value::Array(base, std::move(bits));
}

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
        if (raw.size() != e.valueSize) return false;
        for (const auto& x : kExpected) {
            if (x.tag != t.tag) continue;
            if (t.tiffType != x.type || n < x.minCount || (x.maxCount != 0 && n > x.maxCount))
                return false;
            if (x.tag == 0x0001) sawSettings = true;
        }
        t.value = TiffValue(t.tiffType, n, raw, be);
        tags->push_back(std::move(t));
    }
    if (!sawSettings) tags->clear();
    return sawSettings;
}

}  // namespace ipFilesNs
