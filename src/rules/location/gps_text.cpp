/*
 * Cuts text at its first NUL before converting between UTF-16 and the 8-bit ANSI form, and reduces
 * doubles modulo 2^32.
 */
#include "rules/location/gps_text.h"

#include <cmath>

#include "value/ansi_text.h"

namespace ipRulesNs {

std::string ToAnsi(std::u16string_view text) {
    return ipValueNs::AnsiFromWide(text.substr(0, text.find(u'\0')));
}

std::u16string FromAnsi(std::string_view text) {
    return ipValueNs::WidenAnsi(UpToNul(text));
}

std::string_view UpToNul(std::string_view text) {
    const std::size_t end = text.find('\0');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

std::uint32_t WrapToUInt32(double whole) {
    if (!std::isfinite(whole)) return 0;
    // fmod keeps the sign, so -1.5 truncates to -1 and wraps to 4294967295.
    double m = std::fmod(std::trunc(whole), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<std::uint32_t>(m);
}

}  // namespace ipRulesNs
