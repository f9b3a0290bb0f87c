// The frame every callback runs its work in: a mode table that says which modes the callback
// serves and what it answers in the others (an unknown mode is refused with kRuleBadMode), the
// null tests and the scratch value, inside the callback's boundary.
#pragma once

#include <cstdint>

#include "meridel/host.h"
#include "meridel/result_codes.h"
#include "rules/common/guard.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"

namespace ipRulesNs {

// What a callback does in one mode: its work, or a fixed answer.
struct ModeAnswer {
    bool acts;
    CipResult answer;
};
inline constexpr ModeAnswer kActs{true, cip::kOk};
constexpr ModeAnswer Answers(CipResult rc) {
    return {false, rc};
}

struct ModeTable {
    ModeAnswer encode;
    ModeAnswer decode;
    ModeAnswer remove;
};

// Acting in one coding mode and leaving the others the applier's default action (0x4020C000).
inline constexpr ModeTable kEncodeOnly{kActs, Answers(cip::kNotHandled), Answers(cip::kNotHandled)};
inline constexpr ModeTable kDecodeOnly{Answers(cip::kNotHandled), kActs, Answers(cip::kNotHandled)};

// Runs body() inside the boundary when the table says the callback acts in this mode.
template <class Body>
[[nodiscard]] CipResult RunInModes(std::int32_t mode, const ModeTable& table,
                                   Body&& body) noexcept {
    const ModeAnswer* answer = mode == kModeEncode   ? &table.encode
                               : mode == kModeDecode ? &table.decode
                               : mode == kModeRemove ? &table.remove
                                                     : nullptr;
    if (answer == nullptr) return cip::kRuleBadMode;
    if (!answer->acts) return answer->answer;
    return Guarded(body);
}

// What an encode-only callback answers in another mode.
inline CipResult NotEncodeMode(std::int32_t mode) {
    return RunInModes(mode, kEncodeOnly, [] { return cip::kOk; });
}
// What a decode-only callback answers in another mode.
inline CipResult NotDecodeMode(std::int32_t mode) {
    return RunInModes(mode, kDecodeOnly, [] { return cip::kOk; });
}

// A source callback of the encode phase: body(value) converts the value the applier read; a
// null value gives kRuleNullPointer. table says what the other modes answer.
template <class Body>
[[nodiscard]] CipResult RunEncodeSource(std::int32_t mode, CipVariant_i* value, Body&& body,
                                        const ModeTable& table = kEncodeOnly) noexcept {
    return RunInModes(mode, table, [&]() -> CipResult {
        if (value == nullptr) return cip::kRuleNullPointer;
        return body(value);
    });
}

// body(metadata, record, value) of a group callback, with the passed value or, when none is
// passed, one from the host; a null metadata object or binary record gives kRuleNullPointer.
template <class Body>
[[nodiscard]] CipResult RunWithScratch(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                       CipVariant_i* passed, Body&& body) noexcept {
    return Guarded([&]() -> CipResult {
        if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
        ScratchValue value(metadata, passed);
        Check(value.status());
        return body(metadata, record, value.get());
    });
}

// A group callback that acts in the encode phase only.
template <class Body>
[[nodiscard]] CipResult RunEncodeGroup(CipMetadataQuery_i* metadata, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* passed,
                                       Body&& body) noexcept {
    return RunInModes(mode, kEncodeOnly,
                      [&] { return RunWithScratch(metadata, record, passed, body); });
}

// A group callback that acts in the decode phase only.
template <class Body>
[[nodiscard]] CipResult RunDecodeGroup(CipMetadataQuery_i* metadata, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* passed,
                                       Body&& body) noexcept {
    return RunInModes(mode, kDecodeOnly,
                      [&] { return RunWithScratch(metadata, record, passed, body); });
}

// A group callback that encodes and decodes; remove mode answers removeResult.
template <class Encode, class Decode>
[[nodiscard]] CipResult RunCodingGroup(CipMetadataQuery_i* metadata, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* passed,
                                       CipResult removeResult, Encode&& encode,
                                       Decode&& decode) noexcept {
    return RunInModes(mode, {kActs, kActs, Answers(removeResult)}, [&] {
        return RunWithScratch(metadata, record, passed,
                              [&](CipMetadataQuery_i* m, CipBinaryRecord_i* r, CipVariant_i* v) {
                                  return mode == kModeEncode ? encode(m, r, v) : decode(m, r, v);
                              });
    });
}

}  // namespace ipRulesNs
