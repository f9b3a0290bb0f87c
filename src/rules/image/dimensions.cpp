// Width and height callbacks of the dimension records (operations 0x80000005 to 0x80000007 and
// the angle source of 0x8000000E).
#include "rules/image/dimensions.h"

#include <limits>

#include "com/com_ptr.h"
#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/record_header.h"
#include "rules/common/rule_callback.h"
#include "rules/common/tree_nodes.h"
#include "value/conversions.h"

namespace ipRulesNs {
namespace {

// Whether a scalar number fits 0..65535. Values of other types are left to the conversion.
bool FitsUInt16(CipVariant_i* value, std::uint16_t type) {
    // The bound is 65535 held in 64 bits, so a 64-bit value such as 65536 is compared whole and
    // not cut down first.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint16_t>::max();
    switch (type) {
        case CipVT_UInt32: {
            std::uint32_t v = 0;
            Check(value->GetUInt32(&v));
            return v <= kMax;
        }
        case CipVT_UInt64: {
            std::uint64_t v = 0;
            Check(value->GetUInt64(&v));
            return v <= kMax;
        }
        // The largest value here is 127, so only the sign can rule a number out: -1 is refused.
        case CipVT_Int8: {
            std::int8_t v = 0;
            Check(value->GetInt8(&v));
            return v >= 0;
        }
        case CipVT_Int16: {
            std::int16_t v = 0;
            Check(value->GetInt16(&v));
            return v >= 0;
        }
        // Both ends matter from this width on: -1 and 70000 are refused, 65535 passes. The sign is
        // tested first, so the cast to unsigned sees only non-negative numbers.
        case CipVT_Int32: {
            std::int32_t v = 0;
            Check(value->GetInt32(&v));
            return v >= 0 && static_cast<std::uint64_t>(v) <= kMax;
        }
        case CipVT_Int64: {
            std::int64_t v = 0;
            Check(value->GetInt64(&v));
            return v >= 0 && static_cast<std::uint64_t>(v) <= kMax;
        }
        // 65535 is exact in a float, so the upper limit is not rounded. A fraction beyond either
        // end is refused as well: -0.5 and 65535.5 both fail.
        case CipVT_Float: {
            float v = 0;
            Check(value->GetFloat(&v));
            return v >= 0.0f && v <= static_cast<float>(kMax);  // false for NaN
        }
        case CipVT_Double: {
            double v = 0;
            Check(value->GetDouble(&v));
            return v >= 0.0 && v <= static_cast<double>(kMax);
        }
        // Unsigned 8-bit and 16-bit numbers also end up here; they cannot leave the range, so they
        // need no test.
        default:
            return true;
    }
}

// Item `index` of the maker-note array of tag 0x0012 (0, 0, width, height) as a 16-bit value.
[[nodiscard]] CipResult TakeRelatedImageItem(std::int32_t mode, CipVariant_i* value,
                                             std::uint32_t index) {
    return RunEncodeSource(mode, value, [index](CipVariant_i* v) {
        const std::uint16_t* items = nullptr;
        std::uint32_t count = 0;
        Check(v->GetUInt16Array(&items, &count));
        // The count is tested before the item is read: index 2 needs at least three items. A
        // stored 0 counts as malformed too, so a width or height of 0 is not passed on.
        if (count <= index || items == nullptr || items[index] == 0) return cip::kRuleMalformed;
        // The pointer came from the value, so the item is copied out before Clear, after which the
        // pointer may no longer be valid.
        const std::uint16_t item = items[index];
        static_cast<void>(v->Clear());
        return v->SetUInt16(item);
    });
}

// Stores a 12-byte dimension record (1, 4, width, height) at offset 0, through the value.
[[nodiscard]] CipResult WriteDimensionRecord(CipBinaryRecord_i* record, CipVariant_i* value,
                                             std::uint16_t width, std::uint16_t height) {
    // Four payload bytes follow the 8 header bytes: width at 8, height at 10, 12 bytes in all.
    RecordWriter bytes = PayloadRecord(4);
    bytes.putU16(8, width);
    bytes.putU16(10, height);
    // Width and height arrive as plain numbers, so a caller may have read them through this same
    // value; clearing it here loses nothing.
    static_cast<void>(value->Clear());
    Check(value->SetUInt8Array(bytes.bytes().data(), static_cast<std::uint32_t>(bytes.size())));
    return record->WriteValue(0, value);
}

// One row of the table below. The sub-key has to match in full; no bits are masked off.
struct PreviewSize {
    std::uint32_t subKey;
    std::uint16_t width;
    std::uint16_t height;
};

// Preview size of the models whose private directory does not hold it.
constexpr PreviewSize kPreviewSizes[] = {
    {0x01100000, 640, 480},   {0x01110000, 640, 480}, {0x01120000, 640, 480},
    {0x01190000, 640, 480},   {0x01210000, 640, 480}, {0x01310000, 640, 480},
    {0x03010000, 640, 480},   {0x04040000, 640, 480}, {0x01140000, 1440, 960},
    {0x01668000, 2048, 1360},
};

// Reads one 16-bit property, using the value as scratch space. Each call discards what the value
// held before, so callers keep the returned number and not the value. The getter reads only its
// own type: a property stored with another width is not converted here.
std::uint16_t ReadUInt16At(CipMetadataQuery_i* metadata, CipVariant_i* value,
                           const char16_t* path) {
    static_cast<void>(value->Clear());
    Check(metadata->GetValue(path, value));
    std::uint16_t v = 0;
    Check(value->GetUInt16(&v));
    return v;
}

// The node is only tested for existence and its contents are not read, because the size is fixed.
// Without the node the callback reports absence and writes no record.
[[nodiscard]] CipResult WriteZpxThumbnailSize(CipMetadataQuery_i* metadata,
                                              CipBinaryRecord_i* record, CipVariant_i* value) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    if (!NodeExists(tree.get(), u"/ZPXThumbnail")) return cip::kRuleAbsent;
    // The raw format's thumbnail is always 160 x 120.
    return WriteDimensionRecord(record, value, 160, 120);
}

// The table is consulted first, so a listed model never has its private directory queried: sub-key
// 0x01140000 gives 1440 x 960 at once. Other models take items 3 and 4 of the 0x10b5 array.
[[nodiscard]] CipResult WriteDeVarekPrivateSize(CipMetadataQuery_i* metadata,
                                                CipBinaryRecord_i* record, CipVariant_i* value) {
    const std::uint32_t subKey = metadata->GetSubKey();
    // No sub-key occurs twice in the table, so the order of its rows does not affect the result.
    for (const PreviewSize& known : kPreviewSizes) {
        if (known.subKey == subKey)
            return WriteDimensionRecord(record, value, known.width, known.height);
    }
    // Both numbers are read before anything is written, since the value that serves these reads
    // later carries the finished record.
    const std::uint16_t width =
        ReadUInt16At(metadata, value, u"/ImageProp/DeVarekPrivate/{ushort=0x10b5}[3]");
    const std::uint16_t height =
        ReadUInt16At(metadata, value, u"/ImageProp/DeVarekPrivate/{ushort=0x10b5}[4]");
    return WriteDimensionRecord(record, value, width, height);
}

}  // namespace

[[nodiscard]] CipResult RuleCoerceToUInt16(CipMetadataQuery_i*, std::int32_t mode,
                                           CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    // Any other mode is answered before the value is looked at, so a null value matters only when
    // encoding.
    if (mode != kModeEncode) return NotEncodeMode(mode);
    return Guarded([&] {
        // This has to come before GetType, which is called through the pointer. The answer for a
        // null value is whatever the conversion returns for it.
        if (value == nullptr) return ipValueNs::ChangeVariantType(nullptr, CipVT_UInt16);
        std::uint16_t type = 0;
        Check(value->GetType(&type));
        // The conversion keeps the low bits of a wider integer: 65536 would become a width of
        // 0. A value that does not fit is refused before it is converted.
        if (!FitsUInt16(value, type)) return cip::kRuleMalformed;
        return ipValueNs::ChangeVariantType(value, CipVT_UInt16);
    });
}

[[nodiscard]] CipResult RuleRelatedImageWidth(CipMetadataQuery_i*, std::int32_t mode,
                                              CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    // Index 2 is the width. An array of three items is enough for it, while the height callback
    // would find the same array malformed.
    return TakeRelatedImageItem(mode, value, 2);
}

[[nodiscard]] CipResult RuleRelatedImageHeight(CipMetadataQuery_i*, std::int32_t mode,
                                               CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return TakeRelatedImageItem(mode, value, 3);
}

[[nodiscard]] CipResult RuleZpxThumbnailSize(CipMetadataQuery_i* metadata, std::int32_t mode,
                                             CipBinaryRecord_i* record,
                                             CipVariant_i* value) noexcept {
    return RunEncodeGroup(metadata, mode, record, value, WriteZpxThumbnailSize);
}

[[nodiscard]] CipResult RuleDeVarekPrivateSize(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept {
    return RunEncodeGroup(metadata, mode, record, value, WriteDeVarekPrivateSize);
}

}  // namespace ipRulesNs
