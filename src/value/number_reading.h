// Reading a number from UTF-16 text exactly as the standard formatted stream extraction does in
// the classic locale with decimal base: leading white space skipped, optional sign, digits (for
// the floating types a decimal point and an exponent), stopping at the first character that
// cannot continue the number. The outcome carries what the extraction leaves in the variable and
// the stream states a caller may test.
#pragma once

#include <cstdint>

namespace ipValueNs {

template <class T>
struct NumberReading {
    T value = 0;              // 0 when no number was found; the type's limit on overflow
    bool failed = false;      // no number, or outside the type's range (the stream's failbit)
    bool reachedEnd = false;  // the reading ran into the end of the text (the stream's eofbit)
};

// Defined for std::uint16_t, std::uint32_t, std::uint64_t, std::int16_t, std::int32_t,
// std::int64_t, float and double. Unsigned readings negate modulo their width on a leading
// minus ("-1" as 16-bit gives 65535); the 16- and 32-bit signed readings go through a 64-bit
// reading and are then held to their range, as the standard library does. The text must not be
// null.
template <class T>
NumberReading<T> ReadNumber(const char16_t* text);

}  // namespace ipValueNs
