// The system's ANSI code page on this platform, Windows-1252, as the platform converter maps it:
// bytes 0x00-0x7F and 0xA0-0xFF are the same-numbered characters, 0x80-0x9F the code page's
// punctuation and letters, and its five undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) the
// same-numbered control characters.
#pragma once

#include <cstdint>

namespace ipValueNs {

char16_t AnsiByteToWide(std::uint8_t byte) noexcept;

// The byte of a character, or '?' (the converter's default) for one the code page lacks.
std::uint8_t WideToAnsiByte(char16_t unit) noexcept;

}  // namespace ipValueNs
