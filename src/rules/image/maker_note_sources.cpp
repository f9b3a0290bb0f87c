// Maker-note source callbacks: they convert the value the walk read before it is stored.
#include <cstring>

#include "rules/common/atoi_prefix.h"
#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/rule_callback.h"
#include "rules/image/maker_notes.h"
#include "value/conversions.h"

namespace ipRulesNs {
namespace {

constexpr std::uint32_t kMovieTagLength = 8;
// Eight tag bytes and four version characters. This length covers both reads in MovieVersionCode,
// which end at byte 11.
constexpr std::uint32_t kMovieBoxMinimum = 12;
// Compared over kMovieTagLength bytes, which leaves out the literal's terminating zero.
constexpr char kAvcTag[] = "VarekAVC";
constexpr char kMp4Tag[] = "VarekMP4";

// One camera family records an ISO above its 16-bit range as 65535.
constexpr std::uint32_t kExtendedIsoSubKey = 0x80000281;
constexpr std::uint32_t kIsoOutOfRange = 65535;
constexpr std::uint32_t kExtendedIso = 102400;

}  // namespace

// Tries the plain conversion first, so a single number never reaches the array code. The pair
// branch relies on a failed conversion leaving the array in `value`.
[[nodiscard]] CipResult JoinUInt16Pair(CipVariant_i* value) noexcept {
    return Guarded([&] {
        if (value == nullptr) return cip::kRuleNullPointer;
        const CipResult converted = ipValueNs::ChangeVariantType(value, CipVT_UInt32);
        if (CipSucceeded(converted)) return converted;
        std::uint16_t type = 0;
        Check(value->GetType(&type));
        if (type != (CipVT_Array | CipVT_UInt16)) return cip::kRuleBadMode;
        const std::uint16_t* items = nullptr;
        std::uint32_t count = 0;
        Check(value->GetUInt16Array(&items, &count));
        if (items == nullptr || count < 2) return cip::kUnexpected;
        // Items {0x0002, 0x0001} give 0x00010002. Item 1 is widened to unsigned before the shift,
        // since as a promoted int a value of 0x8000 or more would run into the sign bit.
        return value->SetUInt32(std::uint32_t{items[0]} | (std::uint32_t{items[1]} << 16));
    });
}

// `code` is written only on success.
[[nodiscard]] CipResult MovieVersionCode(const std::uint8_t* bytes, std::uint32_t count,
                                         std::uint16_t* code) {
    if (bytes == nullptr || count < kMovieBoxMinimum) return cip::kRuleBadMode;
    // The version characters follow the tag directly, at bytes 8 to 11. A parsed version of 100
    // gives 0x4064.
    if (std::memcmp(bytes, kAvcTag, kMovieTagLength) == 0) {
        *code = static_cast<std::uint16_t>(0x4000 | AtoiPrefix(bytes + 8, 4));
        return cip::kOk;
    }
    // Here byte 8 is skipped and three characters are read from byte 9; a parsed 100 gives 0x2064.
    if (std::memcmp(bytes, kMp4Tag, kMovieTagLength) == 0) {
        *code = static_cast<std::uint16_t>(0x2000 | AtoiPrefix(bytes + 9, 3));
        return cip::kOk;
    }
    return cip::kRuleBadMode;
}

[[nodiscard]] CipResult RuleMovieVkcvValue(CipMetadataQuery_i*, std::int32_t mode,
                                           CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(mode, value, [](CipVariant_i* v) {
        const std::uint8_t* bytes = nullptr;
        std::uint32_t count = 0;
        Check(v->GetUndefinedArray(&bytes, &count));
        std::uint16_t code = 0;
        Check(MovieVersionCode(bytes, count, &code));
        // The bytes were obtained from `v`, so the code must be worked out before this call.
        Check(v->Clear());
        return v->SetUInt16(code);
    });
}

[[nodiscard]] CipResult RuleMakerNoteTag11Pair(CipMetadataQuery_i*, std::int32_t mode,
                                               CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    if (mode != kModeEncode) return NotEncodeMode(mode);
    // Needs no guard around it, as JoinUInt16Pair tests for null and runs its own steps under
    // Guarded.
    return JoinUInt16Pair(value);
}

[[nodiscard]] CipResult RuleIsoSpeedRatings(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    if (mode == kModeDecode) return cip::kNotHandled;
    if (mode == kModeRemove) return cip::kOk;
    if (mode != kModeEncode) return cip::kRuleBadMode;
    return Guarded([&] {
        if (metadata == nullptr) return cip::kRuleNullPointer;
        const CipResult joined = JoinUInt16Pair(value);
        // With any other sub-key the joined 32-bit value is the result. A null `value` also leaves
        // here, as a failed join.
        if (CipFailed(joined) || metadata->GetSubKey() != kExtendedIsoSubKey) return joined;
        std::uint32_t iso = 0;
        const CipResult read = value->GetUInt32(&iso);
        // Returns the read's own code, which is a success when the number is simply not 65535:
        // 12800 stays 12800, while 65535 goes on to become 102400.
        if (CipFailed(read) || iso != kIsoOutOfRange) return read;
        return value->SetUInt32(kExtendedIso);
    });
}

}  // namespace ipRulesNs
