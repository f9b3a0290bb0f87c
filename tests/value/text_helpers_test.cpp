/*
 * Pins down the strict text-to-number readers and the bounded formatting functions. The readers
 * throw bad_num_cast for a text they refuse; Strict turns that into an empty optional, so good and
 * refused texts can share one table. The formatting functions return the number of characters
 * written, or -1 when the output does not fit or the call is refused. The tests therefore check
 * the buffer after failures too, to tell a refusal that leaves it untouched from one that leaves
 * an empty string.
 */
#include "value/text_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "allocation_failure.h"

namespace {

using ipValueNs::bad_num_cast;

// Makes a UTF-16 text printable in failure messages. Null comes out without quotes, so it cannot
// be confused with the text "null"; units from 0x80 up show as "~".
std::string Narrow(const char16_t* text) {
    if (text == nullptr) return "null";
    std::string narrow;
    for (; *text != 0; ++text)
        narrow += *text < 0x80 ? static_cast<char>(*text) : '~';
    return '"' + narrow + '"';
}

// T is deduced from the reader passed in. Only bad_num_cast counts as a refusal; another exception
// escapes and fails the test.
template <class T>
std::optional<T> Strict(T (*reader)(const char16_t*), const char16_t* text) {
    try {
        return reader(text);
    } catch (const bad_num_cast&) {
        return std::nullopt;
    }
}

TEST(StrictReadersTest, Int32) {
    const struct {
        const char16_t* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {u"42", 42},
        {u"  -17", -17},
        {u"+5", 5},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"2147483648", std::nullopt},
        {u"-2147483649", std::nullopt},
        {u"42 ", std::nullopt},
        {u"4x2", std::nullopt},
        {u"", std::nullopt},
        {u" ", std::nullopt},
        {u"-", std::nullopt},
        {u"1.0", std::nullopt},
        {u"0x10", std::nullopt},
        {u"\u00B942", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // Two empty optionals compare equal, so a refusal matches std::nullopt, while a returned 0
        // does not.
        EXPECT_EQ(Strict(ipValueNs::TextToInt32, c.text), c.value) << Narrow(c.text);
    }
}

TEST(StrictReadersTest, Double) {
    // The limits are those of normal doubles: 2.2250738585072014e-308 is the smallest accepted,
    // and 1e-320, though representable as a subnormal, is refused just like the overflowing 1e309.
    const struct {
        const char16_t* text;
        std::optional<double> value;
    } cases[] = {
        {u"0", 0.0},
        {u"1.5", 1.5},
        {u"-2.5e3", -2500.0},
        {u" 1e308", 1e308},
        {u"2.2250738585072014e-308", 2.2250738585072014e-308},
        {u"1e-320", std::nullopt},  // subnormal
        {u"1e309", std::nullopt},
        {u"-1e309", std::nullopt},
        {u"1.5 ", std::nullopt},
        {u"1e", std::nullopt},
        {u"inf", std::nullopt},
        {u"nan", std::nullopt},
        {u"", std::nullopt},
        {u".", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Strict(ipValueNs::TextToDouble, c.text), c.value) << Narrow(c.text);
    }
}

TEST(StrictReadersTest, Float) {
    EXPECT_EQ(Strict(ipValueNs::TextToFloat, u"2.5"), 2.5f);
    EXPECT_EQ(Strict(ipValueNs::TextToFloat, u"3.4028235e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(Strict(ipValueNs::TextToFloat, u"1e39"), std::nullopt);
    EXPECT_EQ(Strict(ipValueNs::TextToFloat, u"1e-40"), std::nullopt) << "subnormal";
    EXPECT_EQ(Strict(ipValueNs::TextToFloat, u"1e-39"), std::nullopt) << "subnormal";
    // Just above the smallest normal float, about 1.1754944e-38, so it passes where 1e-39 is
    // refused.
    EXPECT_EQ(Strict(ipValueNs::TextToFloat, u"1.2e-38"), 1.2e-38f);
    // -0 and +0 compare equal, so this shows that the text is accepted but not which sign the zero
    // has.
    EXPECT_EQ(Strict(ipValueNs::TextToFloat, u"-0"), 0.0f);
}

TEST(StrictReadersTest, BadNumCastIsABadCast) {
    try {
        // Control must leave through the exception; if the call returns, the next line fails the
        // test.
        ipValueNs::TextToInt32(u"x");
        FAIL() << "no exception";
    } catch (const std::bad_cast& e) {
        EXPECT_STREQ(e.what(), "bad cast");
    }
}

TEST(SafeFormatTest, FormatsWhatFits) {
    char buffer[8];
    // The arguments are buffer, size, expected count, format. The "*" takes its width from the
    // first value, so 7 padded to 4 gives "0007".
    EXPECT_EQ(ipValueNs::SafeFormat(buffer, sizeof buffer, 4, "%0*d", 4, 7), 4);
    EXPECT_STREQ(buffer, "0007");
    EXPECT_EQ(ipValueNs::SafeFormat(buffer, sizeof buffer, 7, "%0*.*f", 7, 2, 3.14159), 7);
    EXPECT_STREQ(buffer, "0003.14");
    // Seven characters and the terminator fill the eight bytes exactly.
    EXPECT_EQ(ipValueNs::SafePrint(buffer, sizeof buffer, "%d", -123456), 7);
    EXPECT_STREQ(buffer, "-123456");
}

TEST(SafeFormatTest, NeverTruncates) {
    char buffer[8];
    // The filler shows whether a refused call has written anything.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(ipValueNs::SafeFormat(buffer, sizeof buffer, 8, "%d", 1), -1);
    EXPECT_EQ(buffer[0], 'z') << "an expected count equal to the size writes nothing";
    EXPECT_EQ(ipValueNs::SafeFormat(nullptr, 8, 1, "%d", 1), -1);

    // The expected count of 2 passes the first check, but the real output needs nine bytes with
    // its terminator, so the failure comes after formatting and the buffer is emptied.
    EXPECT_EQ(ipValueNs::SafeFormat(buffer, sizeof buffer, 2, "%d", 12345678), -1);
    EXPECT_STREQ(buffer, "") << "output one character too long leaves the empty string";
    EXPECT_EQ(ipValueNs::SafePrint(buffer, sizeof buffer, "%s", "12345678"), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(ipValueNs::SafePrint(buffer, sizeof buffer, "%s", "1234567"), 7);
    EXPECT_EQ(ipValueNs::SafePrint(nullptr, 8, "%d", 1), -1);
    EXPECT_EQ(ipValueNs::SafePrint(buffer, 0, "%d", 1), -1);
}

TEST(SafeFormatTest, WideForms) {
    char16_t buffer[260];
    EXPECT_EQ(ipValueNs::SafePrintWide(buffer, 260, u"/$(EXIF)/{uint=%d}", 34853), 21);
    EXPECT_EQ(std::u16string(buffer), u"/$(EXIF)/{uint=34853}");
    // The expected count need not match the result: 8 is passed and 3 returned. 2.25 lies exactly
    // between two candidates and rounds to the even digit, "2.2".
    EXPECT_EQ(ipValueNs::SafeFormatWide(buffer, 260, 8, u"%.1f", 2.25), 3);
    EXPECT_EQ(std::u16string(buffer), u"2.2");
    EXPECT_EQ(ipValueNs::SafeFormatWide(buffer, 260, 4, u"%0*d%%", 3, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"005%");

    char16_t small[4] = {u'z', u'z', u'z', u'z'};
    // Same two refusals as in the narrow form: a count equal to the size leaves the filler, while
    // output that is too long, like 1234 in four units, clears the first unit.
    EXPECT_EQ(ipValueNs::SafeFormatWide(small, 4, 4, u"%d", 1), -1);
    EXPECT_EQ(small[0], u'z');
    EXPECT_EQ(ipValueNs::SafePrintWide(small, 4, u"%d", 1234), -1);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(ipValueNs::SafePrintWide(small, 4, u"%d", 123), 3);
    EXPECT_EQ(std::u16string(small), u"123");
    EXPECT_EQ(ipValueNs::SafePrintWide(nullptr, 4, u"%d", 1), -1);
}

// Arguments of the wide forms cannot be checked at compile time: a format that would read a
// text or write a count is refused rather than run.
TEST(SafeFormatTest, WideFormsRefuseNonNumericConversions) {
    char16_t buffer[32];
    for (const char16_t* format : {u"%s", u"a%ls", u"%c", u"%n", u"%1$d", u"\u00E9%d", u"%"}) {
        // Refilled on each round, so that the zero found afterwards was written by this call.
        buffer[0] = u'z';
        EXPECT_EQ(ipValueNs::SafePrintWide(buffer, 32, format, 1), -1);
        EXPECT_EQ(buffer[0], 0);
    }
    EXPECT_EQ(ipValueNs::SafePrintWide(buffer, 32, u"%lld|%hu|%-5x|%+.3e|%G", 1LL,
                                       static_cast<unsigned short>(2), 255u, 1.0, 0.5),
              24);
    EXPECT_EQ(std::u16string(buffer), u"1|2|ff   |+1.000e+00|0.5");
}

TEST(SafeFormatTest, LongWideOutputUsesTheHeap) {
    // The buffer has room to spare for the 602 units, so a failure below cannot come from its
    // size.
    std::u16string buffer(1200, u'z');
    std::u16string format(600, u'a');
    format += u"%d";
    EXPECT_EQ(ipValueNs::SafePrintWide(buffer.data(), buffer.size(), format.c_str(), 42), 602);
    // Going through c_str() cuts the string at the terminator; buffer itself keeps its 1200 units.
    EXPECT_EQ(std::u16string(buffer.c_str()), std::u16string(600, u'a') + u"42");
    int n;
    {
        // The inner scope ends the allocation failure before the checks, which may allocate
        // themselves. That is why n is declared outside it.
        value_test::AllocationFailure failure(0);
        n = ipValueNs::SafePrintWide(buffer.data(), buffer.size(), format.c_str(), 42);
    }
    EXPECT_EQ(n, -1);
    // The first call left an "a" here, so the zero shows that the failed call emptied the buffer.
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
