// Formatted print into a caller's buffer that never truncates: output that does not fit the
// whole buffer, terminator included, leaves the empty string and gives -1. Otherwise the result
// is the number of characters written without the terminator.
//
// The wide forms take ASCII formats with numeric conversions only (as "%.1f" or "{uint=%d}"):
// their arguments cannot be checked at compile time, so a format with a text, character or
// count conversion (%s, %c, %n) or a non-ASCII unit is refused with -1.
#pragma once

#include <cstddef>

namespace ipValueNs {

// -1 without writing when the buffer is null or the expected count is not below the size.
int SafeFormat(char* buffer, std::size_t size, std::size_t expected, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same in 16-bit characters; sizes count characters.
int SafeFormatWide(char16_t* buffer, std::size_t size, std::size_t expected, const char16_t* format,
                   ...);

// -1 without writing when the buffer is null.
int SafePrint(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int SafePrintWide(char16_t* buffer, std::size_t size, const char16_t* format, ...);

}  // namespace ipValueNs
