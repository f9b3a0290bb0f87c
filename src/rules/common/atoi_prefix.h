// The number atoi reads at the start of an 8-bit text, bounded: it never reads past the text or
// its first NUL, and never overflows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ipRulesNs {

// Leading blanks, an optional sign, then decimal digits up to the first other character; 0 when
// there are none. Clamped to the 32-bit range.
std::int32_t AtoiPrefix(std::string_view text);

// The same over the length bytes at text, as a field of a record or box holds them.
inline std::int32_t AtoiPrefix(const std::uint8_t* text, std::size_t length) {
    return AtoiPrefix(std::string_view(reinterpret_cast<const char*>(text), length));
}

}  // namespace ipRulesNs
