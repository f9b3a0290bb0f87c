#include "rules/location/gps_text.h"

#include <cmath>
#include <limits>

#include "value/ansi_text.h"

namespace ipRulesNs {

std::string ToAnsi(std::u16string_view text) {
    return ipUtilNs::AnsiFromWide(text.substr(0, text.find(u'\0')));
}

std::u16string FromAnsi(std::string_view text) {
    return ipUtilNs::WidenAnsi(UpToNul(text));
}

std::string_view UpToNul(std::string_view text) {
    const std::size_t end = text.find('\0');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

std::int32_t AtoiPrefix(std::string_view text) {
    text = UpToNul(text);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) break;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::uint32_t WrapToUInt32(double whole) {
    if (!std::isfinite(whole)) return 0;
    double m = std::fmod(std::trunc(whole), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<std::uint32_t>(m);
}

}  // namespace ipRulesNs
