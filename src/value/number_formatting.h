// Writing a number as text exactly as the standard formatted stream insertion does with default
// settings in the classic locale: decimal integers with a '-' only when negative; floating values
// in general notation with 6 significant digits ("0.0001", "1e-05", "1.23457e+06").
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ipValueNs {

// Room for the longest text (a signed 64-bit minimum, or "-1.23457e+308") and a terminator.
inline constexpr std::size_t kNumberTextCapacity = 32;

// Writes the text and a terminating 0 into out (kNumberTextCapacity units); returns the length.
std::size_t FormatNumber(std::uint64_t v, char16_t* out) noexcept;
std::size_t FormatNumber(std::int64_t v, char16_t* out) noexcept;
std::size_t FormatNumber(double v, char16_t* out) noexcept;

// Every other arithmetic type is written as its value: 8- and 16-bit integers as numbers, never
// as characters; a float through its exact double.
template <class T>
std::size_t FormatNumber(T v, char16_t* out) noexcept {
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_floating_point_v<T>) {
        return FormatNumber(static_cast<double>(v), out);
    } else if constexpr (std::is_signed_v<T>) {
        return FormatNumber(static_cast<std::int64_t>(v), out);
    } else {
        return FormatNumber(static_cast<std::uint64_t>(v), out);
    }
}

}  // namespace ipValueNs
