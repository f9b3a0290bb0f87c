// Source callbacks of the value queries: the two fixed test values and the model-name fallback.
#include <string>

#include "policy/rule_record.h"
#include "rules/common/guard.h"
#include "rules/image/camera_queries.h"

namespace ipRulesNs {
namespace {

CipResult NotEncodeMode(std::int32_t mode) {
    return mode == ipPolicyNs::kModeDecode || mode == ipPolicyNs::kModeRemove ? cip::kNotHandled
                                                                              : cip::kRuleBadMode;
}

// The source's own value is not used: the query answers a constant.
CipResult SetFixedValue(std::int32_t mode, CipVariant_i* value, double constant) {
    if (mode != ipPolicyNs::kModeEncode) return NotEncodeMode(mode);
    return Guarded([&] {
        if (value == nullptr) return cip::kRuleNullPointer;
        value->Clear();
        return value->SetDouble(constant);
    });
}

}  // namespace

CipResult RuleFixedValueA(CipMetadataQuery_i*, std::int32_t mode, CipBinaryRecord_i*,
                          CipVariant_i* value) noexcept {
    return SetFixedValue(mode, value, 12.123456789);
}

CipResult RuleFixedValueB(CipMetadataQuery_i*, std::int32_t mode, CipBinaryRecord_i*,
                          CipVariant_i* value) noexcept {
    return SetFixedValue(mode, value, 98.7654321);
}

CipResult RuleModelNameFallback(CipMetadataQuery_i*, std::int32_t mode, CipBinaryRecord_i*,
                                CipVariant_i* value) noexcept {
    if (mode != ipPolicyNs::kModeEncode) return NotEncodeMode(mode);
    return Guarded([&] {
        if (value == nullptr) return cip::kRuleNullPointer;
        const char16_t* const* items = nullptr;
        std::uint32_t count = 0;
        // Not a string array: the walk refuses the value by its type.
        if (value->GetStringArray(&items, &count) != cip::kOk) return cip::kOk;
        // The model is the entry's second string; without one the value is missing.
        if (items == nullptr || count < 2 || items[1] == nullptr) return cip::kRuleAbsent;
        // Copied first: the text lives in the array the setter replaces.
        const std::u16string model = items[1];
        return value->SetString(model.c_str());
    });
}

}  // namespace ipRulesNs
