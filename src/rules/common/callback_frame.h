// The frames callbacks run their work in: the mode table, the null tests and the scratch value,
// inside the callback's boundary. A callback acts in the modes it serves; the others leave the
// applier's default action (0x4020C000) and an unknown mode is refused with kRuleBadMode.
#pragma once

#include <cstdint>

#include "meridel/host.h"
#include "meridel/result_codes.h"
#include "rules/common/guard.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"

namespace ipRulesNs {

// What an encode-only callback answers in another mode.
[[nodiscard]] inline CipResult NotEncodeMode(std::int32_t mode) {
    return mode == kModeDecode || mode == kModeRemove ? cip::kNotHandled : cip::kRuleBadMode;
}
// What a decode-only callback answers in another mode.
[[nodiscard]] inline CipResult NotDecodeMode(std::int32_t mode) {
    return mode == kModeEncode || mode == kModeRemove ? cip::kNotHandled : cip::kRuleBadMode;
}

// A source callback of the encode phase: body(value) converts the value the applier read; a
// null value gives kRuleNullPointer.
template <class Body>
[[nodiscard]] CipResult RunEncodeSource(std::int32_t mode, CipVariant_i* value,
                                        Body&& body) noexcept {
    if (mode != kModeEncode) return NotEncodeMode(mode);
    return Guarded([&]() -> CipResult {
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
    if (mode != kModeEncode) return NotEncodeMode(mode);
    return RunWithScratch(metadata, record, passed, body);
}

// A group callback that acts in the decode phase only.
template <class Body>
[[nodiscard]] CipResult RunDecodeGroup(CipMetadataQuery_i* metadata, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* passed,
                                       Body&& body) noexcept {
    if (mode != kModeDecode) return NotDecodeMode(mode);
    return RunWithScratch(metadata, record, passed, body);
}

// A group callback that encodes and decodes; remove mode answers removeResult.
template <class Encode, class Decode>
[[nodiscard]] CipResult RunCodingGroup(CipMetadataQuery_i* metadata, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* passed,
                                       CipResult removeResult, Encode&& encode,
                                       Decode&& decode) noexcept {
    if (mode == kModeRemove) return removeResult;
    if (mode != kModeEncode && mode != kModeDecode) return cip::kRuleBadMode;
    return RunWithScratch(metadata, record, passed,
                          [&](CipMetadataQuery_i* m, CipBinaryRecord_i* r, CipVariant_i* v) {
                              return mode == kModeEncode ? encode(m, r, v) : decode(m, r, v);
                          });
}

}  // namespace ipRulesNs
