// The hand-written number reading and writing against the standard streams they stand in for:
// classic locale, default settings, on a corpus of texts and values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "value/number_formatting.h"
#include "value/number_reading.h"

namespace {

// Texts with every shape the extraction distinguishes. "~" stands for a unit outside ASCII.
const char* const kTexts[] = {
    "",
    " ",
    "0",
    "-0",
    "+0",
    "7",
    "+7",
    "-7",
    "007",
    "42",
    " 42",
    "\t\n\v\f\r42",
    "42 ",
    "4x2",
    "12abc",
    "abc",
    "-",
    "+",
    "--1",
    "+-1",
    "-+1",
    "- 1",
    "1-",
    "255",
    "256",
    "300",
    "-1",
    "-128",
    "-129",
    "127",
    "128",
    "32767",
    "32768",
    "-32768",
    "-32769",
    "65535",
    "65536",
    "70000",
    "-70000",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967295",
    "4294967296",
    "-4294967295",
    "-4294967296",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "-18446744073709551615",
    "-18446744073709551616",
    "99999999999999999999999",
    "000000000000000000000000001",
    "0x1F",
    "1e5",
    "1E5",
    "1e+5",
    "1e-5",
    "1e",
    "1e+",
    "1e-",
    "1ex",
    "1e+x",
    "e5",
    ".e5",
    ".",
    "-.",
    ".5",
    "-.5",
    "5.",
    "5.e2",
    "1.5",
    "-1.5",
    "1.5.2",
    "1.5e3x",
    "1e5e3",
    "2.2",
    "0.1",
    "3.7",
    "1e-320",
    "1e-400",
    "-1e-400",
    "1e308",
    "1.7976931348623157e308",
    "1.7976931348623159e308",
    "1e400",
    "-1e400",
    "1e39",
    "-1e39",
    "1e38",
    "3.4028235e38",
    "3.4028236e38",
    "1e-38",
    "1.1754943e-38",
    "1e-45",
    "1e-46",
    "2.2250738585072014e-308",
    "4.9406564584124654e-324",
    "inf",
    "nan",
    "infinity",
    "0.000000000000000000000000000000000000000000000000001e60",
    "1e99999999999999999999",
    "1e-99999999999999999999",
    "100000000000000000000000000000000000000000e-30",
    "~5",
    "5~",
    "5.~",
    " ~",
    "1,5",
    "1'000",
};

// Widens one unit at a time, with "~" becoming U+00B2. That unit reads as a superscript digit but
// is neither an ASCII digit nor a space, so a reader has to stop at it.
std::u16string Wide(const std::string& text) {
    std::u16string wide;
    for (char c : text)
        wide.push_back(c == '~' ? u'\u00B2' : static_cast<char16_t>(c));
    return wide;
}

// What one stream extraction leaves behind. The value counts even when failed is set, because an
// out-of-range text stores the nearest limit: "70000" read as int16 gives 32767 together with
// failed.
template <class T>
struct Expected {
    T value;
    bool failed;
    bool reachedEnd;
};

// The reference: a narrow stream with the classic locale; the non-ASCII stand-in becomes a
// character that is neither space nor part of a number.
template <class T>
Expected<T> StreamReading(const std::string& text) {
    std::string narrow = text;
    for (char& c : narrow) {
        if (c == '~') c = '#';
    }
    std::istringstream stream(narrow);
    stream.imbue(std::locale::classic());
    // The zero matters for texts with nothing to extract, such as "" and " ": the stream gives up
    // before it parses a number and leaves the variable as it was.
    T value = 0;
    stream >> value;
    // eof() tells whether the extraction ran into the end while looking for more of the number:
    // true for "42", false for "42 " and "4x2", where a further character stopped it.
    return {value, stream.fail(), stream.eof()};
}

// Floating-point values are compared by their bits, so -0 differs from +0 and a NaN equals an
// identical NaN. With == both would come out the other way.
template <class T>
bool SameValue(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        // The integer type must have the size of T, or bit_cast does not compile: 32 bits for
        // float, 64 for double.
        return std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(a) ==
               std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(b);
    } else {
        return a == b;
    }
}

template <class T>
class NumberReadingTest : public ::testing::Test {};

using ReadingTypes = ::testing::Types<std::uint16_t, std::uint32_t, std::uint64_t, std::int16_t,
                                      std::int32_t, std::int64_t, float, double>;
TYPED_TEST_SUITE(NumberReadingTest, ReadingTypes);

// Runs the whole corpus once for each type in ReadingTypes, so a text can be in range for one type
// and overflow another: "65536" fits uint32 but not uint16.
TYPED_TEST(NumberReadingTest, MatchesTheStreamExtraction) {
    using T = TypeParam;
    for (const char* text : kTexts) {
        const Expected<T> expected = StreamReading<T>(text);
        // The wide copy lives only until the end of this statement; afterwards only the value and
        // the two flags of r are used.
        const ipValueNs::NumberReading<T> r = ipValueNs::ReadNumber<T>(Wide(text).c_str());
        EXPECT_TRUE(SameValue(r.value, expected.value))
            << '"' << text << "\" read " << +r.value << ", the stream reads " << +expected.value;
        // Checked apart from the value, since a failed reading and a good one can both give 0, as
        // "abc" and "0" do.
        EXPECT_EQ(r.failed, expected.failed) << '"' << text << '"';
        EXPECT_EQ(r.reachedEnd, expected.reachedEnd) << '"' << text << '"';
    }
}

// Formats into a buffer of exactly the advertised capacity. The returned length leaves out the
// terminator, so it must stay below kNumberTextCapacity.
std::u16string Formatted(auto v) {
    char16_t text[ipValueNs::kNumberTextCapacity];
    const std::size_t length = ipValueNs::FormatNumber(v, text);
    // A non-fatal check is needed here, as the fatal ASSERT forms cannot be used in a function
    // that returns a value.
    EXPECT_EQ(text[length], 0);
    return std::u16string(text, length);
}

// The expected text at the stream's default precision of six significant digits: 1234567.0 becomes
// "1.23457e+06" and 0.00001 becomes "1e-05".
template <class T>
std::u16string StreamText(T v) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << v;
    return Wide(stream.str());
}

TEST(NumberFormattingTest, MatchesTheStreamInsertion) {
    // Picked around the points where the output changes shape: 123456 still prints plainly, while
    // 999999.5 rounds up to a seventh digit and so becomes "1e+06". Signed zero, the infinities
    // and NaN have texts of their own.
    std::vector<double> doubles = {0.0,
                                   -0.0,
                                   1.0,
                                   0.1,
                                   0.0001,
                                   0.00001,
                                   123456.0,
                                   1234567.0,
                                   999999.5,
                                   9999995.0,
                                   1e100,
                                   -1e-100,
                                   5e-324,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::nan("")};
    // The fixed seed makes every run test the same values, so a failure can be repeated.
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 3000; ++i) {
        // Any bit pattern: every magnitude, subnormals and NaNs included.
        doubles.push_back(std::bit_cast<double>(random()));
    }
    for (double d : doubles) {
        // The message gives the bits because six printed digits would not identify the double.
        EXPECT_EQ(Formatted(d), StreamText(d)) << "double bits " << std::bit_cast<std::uint64_t>(d);
        // Each value is tried again as a float, which gives the float formatting its own roundings
        // to handle.
        const float f = static_cast<float>(d);
        EXPECT_EQ(Formatted(f), StreamText(f)) << "float " << f;
    }
}

// Expected texts are spelled out because a stream inserts 8-bit integers as characters: uint8 200
// would come out as one char, not as "200".
TEST(NumberFormattingTest, IntegersAreDecimalNumbers) {
    EXPECT_EQ(Formatted(std::uint8_t{200}), u"200");
    EXPECT_EQ(Formatted(std::int8_t{-5}), u"-5");
    EXPECT_EQ(Formatted(std::uint16_t{65535}), u"65535");
    // Written as a subtraction because 2147483648 itself does not fit an int.
    EXPECT_EQ(Formatted(std::int32_t{-2147483647 - 1}), u"-2147483648");
    EXPECT_EQ(Formatted(std::numeric_limits<std::uint64_t>::max()), u"18446744073709551615");
    EXPECT_EQ(Formatted(std::numeric_limits<std::int64_t>::min()), u"-9223372036854775808");
}

}  // namespace
