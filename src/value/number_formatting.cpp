#include "value/number_formatting.h"

#include <charconv>

namespace ipValueNs {
namespace {

template <class T, class... Format>
std::size_t Widen(T v, char16_t* out, Format... format) noexcept {
    char narrow[kNumberTextCapacity];
    const std::to_chars_result r =
        std::to_chars(narrow, narrow + kNumberTextCapacity - 1, v, format...);
    const auto length = static_cast<std::size_t>(r.ptr - narrow);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<char16_t>(narrow[i]);
    out[length] = 0;
    return length;
}

}  // namespace

std::size_t FormatNumber(std::uint64_t v, char16_t* out) noexcept {
    return Widen(v, out);
}

std::size_t FormatNumber(std::int64_t v, char16_t* out) noexcept {
    return Widen(v, out);
}

// The insertion's "%.6g": general notation, as the C formatted print writes it in the "C" locale.
std::size_t FormatNumber(double v, char16_t* out) noexcept {
    return Widen(v, out, std::chars_format::general, 6);
}

}  // namespace ipValueNs
