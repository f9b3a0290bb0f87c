/*
 * Formats printf-style text into caller buffers on an all-or-nothing basis: the result is the
 * complete text with its terminator and its length, or -1. The byte functions hand their arguments
 * to FormatInto. The wide ones go through FormatWideInto, which narrows the format, checks its
 * conversions, uses FormatInto on a byte buffer and widens the result.
 */
#include "value/safe_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace ipValueNs {
namespace {

int FormatInto(char* buffer, std::size_t size, const char* format, std::va_list args) {
    if (size == 0) return -1;
    const int n = std::vsnprintf(buffer, size, format, args);
    // vsnprintf returns the length the full text needs, without the terminator. With size 4, "123"
    // fits, while "1234" returns 4 and is rejected, leaving an empty string instead of a cut one.
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        buffer[0] = 0;
        return -1;
    }
    return n;
}

// Whether every conversion of an ASCII format takes a number (or is "%%").
bool HasOnlyNumericConversions(const char* format) {
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p, '%')) {
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        // Steps over flags, width, precision and length modifiers in the order printf defines:
        // "%-8.3lf" passes '-', '8', ".3" and 'l' and stops at 'f'.
        p += std::strspn(p, "-+ #0");
        p += std::strspn(p, "0123456789*");
        if (*p == '.') p += 1 + std::strspn(p + 1, "0123456789*");
        p += std::strspn(p, "hlLqjzt");
        // The end of the text is tested first because strchr would find the terminating 0 in the
        // list.
        if (*p == 0 || std::strchr("diouxXeEfFgGaA", *p) == nullptr) return false;
    }
    return true;
}

// Wide formats are narrowed, formatted as bytes and widened back.
int FormatWideInto(char16_t* buffer, std::size_t size, const char16_t* format, std::va_list args) {
    if (size == 0) return -1;
    // Emptied up front, so each failure below leaves an empty string.
    buffer[0] = 0;
    std::size_t length = 0;
    while (format[length] != 0)
        ++length;

    constexpr std::size_t kOnStack = 512;
    char formatOnStack[kOnStack];
    char outputOnStack[kOnStack];
    std::unique_ptr<char[]> formatOnHeap;
    std::unique_ptr<char[]> outputOnHeap;
    char* narrowFormat = formatOnStack;
    char* output = outputOnStack;
    // length excludes the terminator but size includes it, hence >= here and > for the output.
    if (length >= kOnStack) {
        formatOnHeap.reset(new (std::nothrow) char[length + 1]);
        if (!formatOnHeap) return -1;
        narrowFormat = formatOnHeap.get();
    }
    if (size > kOnStack) {
        outputOnHeap.reset(new (std::nothrow) char[size]);
        if (!outputOnHeap) return -1;
        output = outputOnHeap.get();
    }
    for (std::size_t i = 0; i <= length; ++i) {
        if (format[i] > 0x7F) return -1;
        narrowFormat[i] = static_cast<char>(format[i]);
    }
    if (!HasOnlyNumericConversions(narrowFormat)) return -1;

    const int n = FormatInto(output, size, narrowFormat, args);
    if (n < 0) return -1;
    // One byte becomes one unit, and n is below size, so the text and its terminator fit.
    for (int i = 0; i <= n; ++i)
        buffer[i] = static_cast<unsigned char>(output[i]);
    return n;
}

}  // namespace

// expected is a length the caller foresees, checked before formatting and not compared with the
// result. It must leave room for the terminator: 16 with a size of 16 returns -1 and leaves the
// buffer untouched.
int SafeFormat(char* buffer, std::size_t size, std::size_t expected, const char* format, ...) {
    if (buffer == nullptr || format == nullptr || expected >= size) return -1;
    std::va_list args;
    va_start(args, format);
    const int n = FormatInto(buffer, size, format, args);
    va_end(args);
    return n;
}

int SafeFormatWide(char16_t* buffer, std::size_t size, std::size_t expected, const char16_t* format,
                   ...) {
    if (buffer == nullptr || format == nullptr || expected >= size) return -1;
    std::va_list args;
    va_start(args, format);
    const int n = FormatWideInto(buffer, size, format, args);
    va_end(args);
    return n;
}

int SafePrint(char* buffer, std::size_t size, const char* format, ...) {
    if (buffer == nullptr || format == nullptr) return -1;
    std::va_list args;
    va_start(args, format);
    const int n = FormatInto(buffer, size, format, args);
    va_end(args);
    return n;
}

int SafePrintWide(char16_t* buffer, std::size_t size, const char16_t* format, ...) {
    if (buffer == nullptr || format == nullptr) return -1;
    std::va_list args;
    va_start(args, format);
    const int n = FormatWideInto(buffer, size, format, args);
    va_end(args);
    return n;
}

}  // namespace ipValueNs
