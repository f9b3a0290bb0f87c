// Host values as the rule tests write them: packed rationals, arrays of numbers, bytes of ASCII
// or hex text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "meridel_host/value.h"
#include "rules/common/record_bytes.h"

namespace meridel_test {

// A rational packed as the library packs it: numerator in the high half.
constexpr std::uint64_t R(std::uint32_t numerator, std::uint32_t denominator) {
    return ipRulesNs::PackRational(numerator, denominator);
}

// Arrays of unsigned rationals (packed with R) and of 16-bit numbers.
ipHostNs::Value Rationals(std::vector<std::uint64_t> packed);
ipHostNs::Value UInt16s(std::vector<std::uint64_t> items);

// An array of `count` items of the type, all 0 but the ones set as {index, value}.
ipHostNs::Value ItemsWith(std::uint16_t type, std::size_t count,
                          std::initializer_list<std::pair<std::size_t, std::uint64_t>> set);

// Bytes (CipVT_Undefined) holding the ASCII text without a terminator, and holding hex text
// ("01 0a ff", read as BytesFromHex reads it).
ipHostNs::Value AsciiBytes(std::string_view text);
ipHostNs::Value HexBytes(std::string_view hex);

}  // namespace meridel_test
