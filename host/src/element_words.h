// How a variant element of each base type maps to the 64-bit word a Value keeps and to the
// bytes of a binary record.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "meridel/types.h"

namespace ipHostNs {

// Integers by value (signed ones sign-extended), floats by their bit pattern.
template <class T>
constexpr std::uint64_t WordOf(T value) {
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<std::uint32_t>(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return std::bit_cast<std::uint64_t>(value);
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    } else {
        return static_cast<std::uint64_t>(value);
    }
}

template <class T>
constexpr T FromWord(std::uint64_t word) {
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<float>(static_cast<std::uint32_t>(word));
    } else if constexpr (std::is_same_v<T, double>) {
        return std::bit_cast<double>(word);
    } else {
        return static_cast<T>(word);
    }
}

// A base code the variant knows (1 to 15).
constexpr bool IsKnownBase(std::uint16_t base) {
    return base >= CipVT_UInt8 && base <= CipVT_Int64;
}

constexpr bool IsNumericBase(std::uint16_t base) {
    return IsKnownBase(base) && base != CipVT_String && base != CipVT_Interface;
}

// Bytes per element in a binary record: 0 for interfaces, 2 (one unit) for strings.
constexpr unsigned ElementSize(std::uint16_t base) {
    switch (base) {
        case CipVT_UInt8:
        case CipVT_Int8:
        case CipVT_Undefined:
            return 1;
        case CipVT_UInt16:
        case CipVT_Int16:
        case CipVT_String:
            return 2;
        case CipVT_UInt32:
        case CipVT_Int32:
        case CipVT_Float:
            return 4;
        case CipVT_URational:
        case CipVT_SRational:
        case CipVT_Double:
        case CipVT_UInt64:
        case CipVT_Int64:
            return 8;
        default:
            return 0;
    }
}

// The canonical word of a numeric element: only the element's own bits, signed ones
// sign-extended, so that equal elements compare equal whatever word they came from.
constexpr std::uint64_t NormalizeWord(std::uint16_t base, std::uint64_t word) {
    switch (base) {
        case CipVT_UInt8:
        case CipVT_Undefined:
            return word & 0xFFu;
        case CipVT_Int8:
            return WordOf(static_cast<std::int8_t>(word));
        case CipVT_UInt16:
            return word & 0xFFFFu;
        case CipVT_Int16:
            return WordOf(static_cast<std::int16_t>(word));
        case CipVT_UInt32:
        case CipVT_Float:
            return word & 0xFFFFFFFFu;
        case CipVT_Int32:
            return WordOf(static_cast<std::int32_t>(word));
        default:
            return word;
    }
}

}  // namespace ipHostNs
