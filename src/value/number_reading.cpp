/*
 * Parses decimal numbers from zero-terminated UTF-16 text without using a stream. ReadNumber picks
 * one of three routes at compile time. Integers are accumulated digit by digit in an unsigned
 * magnitude, with narrow signed types reading 64 bits first and then being clamped. Floating types
 * first collect the acceptable characters into a byte string and then convert it as a whole. The
 * scans need no length, since the terminating 0 is neither space, digit nor sign and so stops
 * them.
 */
#include "value/number_reading.h"

#include <charconv>
#include <limits>
#include <string>
#include <type_traits>

namespace ipValueNs {
namespace {

// White space of the classic locale. Units outside ASCII are never space and never continue a
// number.
bool IsSpace(char16_t c) {
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

const char16_t* SkipSpace(const char16_t* p) {
    while (IsSpace(*p))
        ++p;
    return p;
}

// Overflow does not stop the scan: the remaining digits are still consumed, so reachedEnd tells
// whether the text ends after the whole number. A sign with no digit after it fails with value 0.
template <class T>
NumberReading<T> ExtractInteger(const char16_t* p) {
    using Unsigned = std::make_unsigned_t<T>;
    NumberReading<T> r;
    p = SkipSpace(p);
    const bool negative = *p == u'-';
    if (negative || *p == u'+') ++p;

    // The magnitude limit: for signed types a negative number may reach the minimum.
    Unsigned limit = std::numeric_limits<T>::max();
    if (std::is_signed_v<T> && negative)
        limit = Unsigned(0) - Unsigned(std::numeric_limits<T>::min());
    const Unsigned limitByTen = limit / 10;

    Unsigned magnitude = 0;
    bool anyDigit = false;
    bool overflow = false;
    for (; IsDigit(*p); ++p) {
        anyDigit = true;
        const auto digit = static_cast<Unsigned>(*p - u'0');
        // Tested before multiplying, so that magnitude * 10 cannot wrap. For 16-bit unsigned the
        // limit is 65535 and limitByTen 6553: "65536" reaches 6553, passes this test and becomes
        // 65530, then is caught below because 65530 > 65535 - 6.
        if (magnitude > limitByTen) {
            overflow = true;
        } else {
            magnitude = static_cast<Unsigned>(magnitude * 10);
            // Accumulated with |= because the addition below may wrap the magnitude to a small
            // value, after which later digits would look acceptable.
            overflow |= magnitude > limit - digit;
            magnitude = static_cast<Unsigned>(magnitude + digit);
        }
    }
    r.reachedEnd = *p == 0;
    if (overflow) {
        // An unsigned type gives its maximum even after a minus: "-70000" as 16-bit yields 65535
        // and fails.
        r.value = std::is_signed_v<T> && negative ? std::numeric_limits<T>::min()
                                                  : std::numeric_limits<T>::max();
        r.failed = true;
    } else if (anyDigit) {
        // Negated as unsigned, since the magnitude of the signed minimum has no positive
        // counterpart in T.
        r.value = static_cast<T>(negative ? Unsigned(Unsigned(0) - magnitude) : magnitude);
    } else {
        r.failed = true;
    }
    return r;
}

// 16- and 32-bit signed readings: a 64-bit reading held to the type's range.
template <class T>
NumberReading<T> ExtractNarrowSigned(const char16_t* p) {
    // A 64-bit overflow arrives as the 64-bit limit, so it is clamped by the same tests. "40000"
    // as 16-bit gives 32767 and fails.
    const NumberReading<std::int64_t> wide = ExtractInteger<std::int64_t>(p);
    NumberReading<T> r;
    r.reachedEnd = wide.reachedEnd;
    r.failed = wide.failed;
    if (wide.value < std::numeric_limits<T>::min()) {
        r.value = std::numeric_limits<T>::min();
        r.failed = true;
    } else if (wide.value > std::numeric_limits<T>::max()) {
        r.value = std::numeric_limits<T>::max();
        r.failed = true;
    } else {
        r.value = static_cast<T>(wide.value);
    }
    return r;
}

// Whether a number text that the parser refused as out of range is too large (rather than too
// small): its decimal exponent is positive. The two ranges lie hundreds of powers of ten apart.
bool IsOverflow(const std::string& number) {
    // Estimates the power of ten: digits before the point, or minus the zeros directly after it,
    // plus the written exponent. "1e400" gives 1 + 400, too large; "0.001e-400" gives -2 - 400,
    // too small.
    std::size_t i = number[0] == '-' || number[0] == '+' ? 1 : 0;
    long magnitude = 0;
    while (i < number.size() && number[i] == '0')
        ++i;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
        ++magnitude;
    if (i < number.size() && number[i] == '.') {
        ++i;
        // Zeros after the point shift the scale only when no nonzero digit stands before it.
        if (magnitude == 0) {
            for (; i < number.size() && number[i] == '0'; ++i)
                --magnitude;
        }
        while (i < number.size() && number[i] >= '0' && number[i] <= '9')
            ++i;
    }
    long exponent = 0;
    if (i < number.size() && number[i] == 'e') {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        for (; i < number.size(); ++i) {
            // Accumulation stops once the exponent reaches a million, which keeps it within a
            // 32-bit long however many digits follow.
            if (exponent < 1000000) exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

template <class T>
NumberReading<T> ExtractFloating(const char16_t* p) {
    NumberReading<T> r;
    p = SkipSpace(p);

    // Collect the characters the extraction accepts, then convert them as one number.
    std::string number;
    if (*p == u'+' || *p == u'-') number += static_cast<char>(*p++);
    bool mantissa = false;
    bool point = false;
    bool exponent = false;
    // A run of leading zeros is stored as a single one, yet still counts as a mantissa.
    while (*p == u'0') {
        if (!mantissa) number += '0';
        mantissa = true;
        ++p;
    }
    for (;;) {
        const char16_t c = *p;
        // A second point, or one after the exponent, ends the number: "1.2.3" reads as 1.2 and
        // leaves reachedEnd false.
        if (c == u'.' && !point && !exponent) {
            number += '.';
            point = true;
        } else if (IsDigit(c)) {
            number += static_cast<char>(c);
            mantissa = true;
        } else if ((c == u'e' || c == u'E') && !exponent && mantissa) {
            // Stored in lower case whichever was read, because IsOverflow looks for 'e' alone.
            number += 'e';
            exponent = true;
            // A sign is taken only directly after the exponent letter; elsewhere it ends the
            // collection.
            if (p[1] == u'+' || p[1] == u'-') number += static_cast<char>(*++p);
        } else {
            break;
        }
        ++p;
    }
    r.reachedEnd = *p == 0;

    // The whole collection must form a number ("1e" does not, and reads as 0).
    const char* first = number.data();
    const char* last = first + number.size();
    // std::from_chars accepts a leading minus but not a plus.
    if (first != last && *first == '+') ++first;
    T value = 0;
    const std::from_chars_result parsed = std::from_chars(first, last, value);
    if (parsed.ptr != last || parsed.ec == std::errc::invalid_argument) {
        r.failed = true;
    } else if (parsed.ec == std::errc::result_out_of_range) {
        // The parser leaves value untouched when out of range, so the sign has to come from the
        // text.
        const bool negative = number[0] == '-';
        if (IsOverflow(number)) {
            r.value = negative ? -std::numeric_limits<T>::max() : std::numeric_limits<T>::max();
            r.failed = true;
        } else {
            r.value = negative ? -T(0) : T(0);  // underflow is not an error of the extraction
        }
    } else {
        r.value = value;
    }
    return r;
}

}  // namespace

template <class T>
NumberReading<T> ReadNumber(const char16_t* text) {
    if constexpr (std::is_floating_point_v<T>) {
        return ExtractFloating<T>(text);
    } else if constexpr (std::is_signed_v<T> && sizeof(T) < sizeof(std::int64_t)) {
        return ExtractNarrowSigned<T>(text);
    } else {
        return ExtractInteger<T>(text);
    }
}

// The template's body is visible only in this source file, so a further type needs its own
// instantiation here to link.
template NumberReading<std::uint16_t> ReadNumber<std::uint16_t>(const char16_t*);
template NumberReading<std::uint32_t> ReadNumber<std::uint32_t>(const char16_t*);
template NumberReading<std::uint64_t> ReadNumber<std::uint64_t>(const char16_t*);
template NumberReading<std::int16_t> ReadNumber<std::int16_t>(const char16_t*);
template NumberReading<std::int32_t> ReadNumber<std::int32_t>(const char16_t*);
template NumberReading<std::int64_t> ReadNumber<std::int64_t>(const char16_t*);
template NumberReading<float> ReadNumber<float>(const char16_t*);
template NumberReading<double> ReadNumber<double>(const char16_t*);

}  // namespace ipValueNs
