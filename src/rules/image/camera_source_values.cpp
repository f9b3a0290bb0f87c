// Source callbacks of the value queries: the two fixed test values and the model-name fallback.
#include <string>

#include "rules/common/callback_frame.h"
#include "rules/image/camera_queries.h"

namespace ipRulesNs {
namespace {

// The source's own value is not used: the query answers a constant.
[[nodiscard]] CipResult SetFixedValue(std::int32_t mode, CipVariant_i* value, double constant) {
    return RunEncodeSource(mode, value, [constant](CipVariant_i* v) {
        static_cast<void>(v->Clear());
        return v->SetDouble(constant);
    });
}

}  // namespace

[[nodiscard]] CipResult RuleFixedValueA(CipMetadataQuery_i*, std::int32_t mode, CipBinaryRecord_i*,
                                        CipVariant_i* value) noexcept {
    return SetFixedValue(mode, value, 12.123456789);
}

[[nodiscard]] CipResult RuleFixedValueB(CipMetadataQuery_i*, std::int32_t mode, CipBinaryRecord_i*,
                                        CipVariant_i* value) noexcept {
    return SetFixedValue(mode, value, 98.7654321);
}

[[nodiscard]] CipResult RuleModelNameFallback(CipMetadataQuery_i*, std::int32_t mode,
                                              CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(mode, value, [](CipVariant_i* v) -> CipResult {
        const char16_t* const* items = nullptr;
        std::uint32_t count = 0;
        // Not a string array: the walk refuses the value by its type.
        if (v->GetStringArray(&items, &count) != cip::kOk) return cip::kOk;
        // The model is the entry's second string; without one the value is missing.
        if (items == nullptr || count < 2 || items[1] == nullptr) return cip::kRuleAbsent;
        // Copied first: the text lives in the array the setter replaces.
        const std::u16string model = items[1];
        return v->SetString(model.c_str());
    });
}

}  // namespace ipRulesNs
