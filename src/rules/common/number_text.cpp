/*
 * Prints each number into a zero-filled stack buffer and returns the text up to its first 0 unit.
 */
#include "rules/common/number_text.h"

#include <iterator>

#include "value/text_helpers.h"

namespace ipRulesNs {

std::u16string DecimalText(std::int64_t value) {
    char16_t text[260] = {};
    ipValueNs::SafePrintWide(text, std::size(text), u"%lld", static_cast<long long>(value));
    return text;
}

std::u16string FixedText(double value) {
    // "%f" of the largest float takes 46 characters.
    char16_t text[260] = {};
    // Six decimals are printed, so 0.5 becomes "0.500000".
    ipValueNs::SafePrintWide(text, std::size(text), u"%f", value);
    return text;
}

}  // namespace ipRulesNs
