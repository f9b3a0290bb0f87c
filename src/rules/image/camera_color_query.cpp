// The colour description query (0x40000026): colour space, white point, primaries, YCbCr
// coefficients and gamma, each with a flag telling whether it was read.
#include <algorithm>

#include "rules/common/record_header.h"
#include "rules/common/value_query_reader.h"
#include "rules/image/camera_queries.h"

namespace ipRulesNs {
namespace {

constexpr std::size_t kColorRecordSize = 126;

// A rational array property: flag at flagOffset when it was read, its first `wanted` rationals
// from valueOffset (fewer stored ones leave zeros). Returns whether the property was present.
bool ReadRationals(ValueQueryReader& q, RecordWriter& out, const char16_t* path,
                   std::size_t flagOffset, std::size_t valueOffset, std::uint32_t wanted) {
    if (!q.find(path)) return false;
    const std::uint64_t* items = nullptr;
    std::uint32_t count = 0;
    if (q.value()->GetURationalArray(&items, &count) == cip::kOk && items != nullptr) {
        out.putU16(flagOffset, 1);
        for (std::uint32_t i = 0; i < std::min(count, wanted); ++i)
            out.putRationalWords(valueOffset + 8 * i, items[i]);
    }
    return true;
}

}  // namespace

[[nodiscard]] CipResult RuleColorSpace(CipMetadataQuery_i* metadata, std::int32_t,
                                       CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    // Guarded rather than GuardedQuery: an allocation failure here gives 0xC0230040.
    return Guarded([&] {
        if (record == nullptr) return cip::kRuleNullPointer;
        ValueQueryReader q(metadata);
        if (const CipResult opened = q.open(kServesJpeg | kServesTiff); opened != cip::kOk)
            return opened;
        RecordWriter out = QueryRecord(kColorRecordSize);
        out.putU32(8, q.format());

        bool any = false;
        if (q.find(u"/$(EXIF)/{ushort=0xA001}")) {
            any = true;
            std::uint16_t space = 0;
            static_cast<void>(q.value()->GetUInt16(&space));
            out.putU16(12, 1);
            out.putU16(14, space);
        }
        any |= ReadRationals(q, out, u"/$(IFD)/{ushort=0x013E}", 22, 24, 2);
        any |= ReadRationals(q, out, u"/$(IFD)/{ushort=0x013F}", 40, 42, 6);
        any |= ReadRationals(q, out, u"/$(IFD)/{ushort=0x0211}", 90, 92, 3);
        if (q.find(u"/$(EXIF)/{ushort=0xA500}")) {
            any = true;
            std::uint64_t gamma = 0;
            static_cast<void>(q.value()->GetURational(&gamma));
            out.putU16(116, 1);
            out.putRationalWords(118, gamma);
        }
        if (!any) return cip::kValueAbsent;
        return FailureOnly(out.writeTo(record));
    });
}

}  // namespace ipRulesNs
