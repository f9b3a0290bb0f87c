// Text and number primitives of the GPS texts: the 8-bit form the parsers and writers work on,
// and conversions that never read past a text or overflow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ipRulesNs {

// UTF-16 text to 8-bit text in the ANSI code page (up to the first NUL), and back.
std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view text);

// A text up to its first NUL, as the C-string readers of the formats see it.
std::string_view UpToNul(std::string_view text);

// The low 32 bits of a whole number held in a double (0 for one that is not finite).
std::uint32_t WrapToUInt32(double whole);

}  // namespace ipRulesNs
