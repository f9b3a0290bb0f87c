/*
 * Parses in one pass (blanks, sign, digits) into a 64-bit accumulator and clamps only at the end.
 */
#include "rules/common/atoi_prefix.h"

#include <limits>

namespace ipRulesNs {

std::int32_t AtoiPrefix(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Stopping just past 2147483648 keeps the accumulator from overflowing on long digit runs,
        // yet lets "-2147483648" through exactly; "99999999999" ends as 2147483647.
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) break;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace ipRulesNs
