// The number-to-number rule of the variant conversions: integers are widened with their own
// signedness and cut to the target's low bits; floating values are truncated toward zero.
#pragma once

#include <limits>
#include <type_traits>

namespace ipValueNs {

// Truncation toward zero. A value outside the target's range gives the nearest limit and NaN
// gives 0, so no input reaches an undefined conversion.
template <class To>
constexpr To TruncateToInteger(double v) noexcept {
    static_assert(std::is_integral_v<To>);
    if (v != v) return 0;
    // Both limits are exact as doubles but the 64-bit maxima, which round up to a power of two
    // that is itself out of range.
    constexpr double low = static_cast<double>(std::numeric_limits<To>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<To>::max());
    if (v <= low) return std::numeric_limits<To>::min();
    if (v >= high) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}

template <class To, class From>
constexpr To ConvertNumber(From v) noexcept {
    static_assert(std::is_arithmetic_v<To> && std::is_arithmetic_v<From>);
    if constexpr (std::is_floating_point_v<To> || !std::is_floating_point_v<From>) {
        // Integer to integer takes the low bits (two's complement); to a floating type, the
        // nearest value; double to float rounds to nearest.
        return static_cast<To>(v);
    } else {
        return TruncateToInteger<To>(static_cast<double>(v));
    }
}

}  // namespace ipValueNs
