/*
 * Checks the conversion between ANSI bytes of code page 1252 and UTF-16 text, first for single
 * characters and then for the two holder classes and the string helpers built on them. A holder
 * owns the result of its latest Convert, and Text() reads it, so a new call replaces or empties
 * what the previous one left. Several tests reuse one holder to show this. Allocation failures are
 * provoked in a narrow scope, and the results are checked after it, when the test framework can
 * allocate again.
 */
#include "value/ansi_text.h"

#include <gtest/gtest.h>

#include <string>

#include "allocation_failure.h"
#include "value/code_page_1252.h"

namespace {

using ipValueNs::AnsiToWideText;
using ipValueNs::WideToAnsiText;

TEST(CodePage1252Test, EveryByteRoundTrips) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        const char16_t wide = ipValueNs::AnsiByteToWide(static_cast<std::uint8_t>(b));
        EXPECT_EQ(ipValueNs::WideToAnsiByte(wide), b) << "byte " << b;
    }
}

TEST(CodePage1252Test, Mapping) {
    // Each pair is checked in both directions. Bytes such as 0x81 and 0x8D map to the control
    // character of the same value, which is why the round trip above holds for them too.
    const struct {
        std::uint8_t byte;
        char16_t wide;
    } pairs[] = {
        {0x41, u'A'},      {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x8A, u'\u0160'},
        {0x8D, u'\u008D'}, {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x96, u'\u2013'},
        {0x99, u'\u2122'}, {0x9D, u'\u009D'}, {0x9F, u'\u0178'}, {0xA0, u'\u00A0'},
        {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
    };
    for (const auto& p : pairs) {
        // int{} makes the message show a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(ipValueNs::AnsiByteToWide(p.byte), p.wide) << "byte " << int{p.byte};
        EXPECT_EQ(ipValueNs::WideToAnsiByte(p.wide), p.byte) << "byte " << int{p.byte};
    }
    // Characters the code page lacks, the C1 controls it gives other meanings included.
    for (char16_t unmapped : {u'\u0080', u'\u0082', u'\u009F', u'\u0100', u'\u20AD', u'\uFFFD'}) {
        EXPECT_EQ(ipValueNs::WideToAnsiByte(unmapped), '?') << int{unmapped};
    }
}

TEST(AnsiToWideTextTest, ConvertsWithAMarkInFront) {
    AnsiToWideText holder;
    const char date[] = "2024:06:01";
    const char16_t* start = holder.Convert(date, 10);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start[0], 0xFEFF);
    // Convert returns the address of the byte order mark, while Text() starts one unit later, at
    // the first character.
    EXPECT_EQ(holder.Text(), start + 1);
    EXPECT_EQ(std::u16string(holder.Text()), u"2024:06:01");

    const char euro[] = "\x80 5\xE9";
    holder.Convert(euro, 4);
    EXPECT_EQ(std::u16string(holder.Text()), u"\u20AC 5\u00E9");
}

TEST(AnsiToWideTextTest, NothingToConvertGivesNull) {
    AnsiToWideText holder;
    // Fills the holder first, so that the null results below show that old text is dropped.
    ASSERT_NE(holder.Convert("x", 1), nullptr);
    EXPECT_EQ(holder.Convert(nullptr, 5), nullptr);
    EXPECT_EQ(holder.Text(), nullptr) << "a conversion empties the holder first";
    EXPECT_EQ(holder.Convert("x", 0), nullptr);
    EXPECT_EQ(holder.Text(), nullptr);
    const char16_t* start;
    {
        // The scope ends before the checks, so that only Convert meets the refusing allocator.
        value_test::AllocationFailure failure(0);
        start = holder.Convert("x", 1);
    }
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(holder.Text(), nullptr);
}

TEST(WideToAnsiTextTest, ConvertsAndCountsTheTerminator) {
    WideToAnsiText holder;
    const std::u16string text = u"Caf\u00E9 \u20AC";
    // Six units give six bytes, and the terminator makes 7.
    EXPECT_EQ(holder.Convert(text.data(), text.size()), 7u);
    ASSERT_NE(holder.Text(), nullptr);
    EXPECT_EQ(std::string(holder.Text()), "Caf\xE9 \x80");
}

TEST(WideToAnsiTextTest, ByteOrderMarks) {
    WideToAnsiText holder;
    const char16_t marked[] = {0xFEFF, u'a', u'b'};
    EXPECT_EQ(holder.Convert(marked, 3), 3u);
    EXPECT_EQ(std::string(holder.Text()), "ab") << "the mark is never part of the output";

    // Text in the other byte order: every unit is swapped, the mark included.
    const char16_t swapped[] = {0xFFFE, 0x4100, 0xAC20, 0xE900};
    // 0x4100 becomes 0x0041, 0xAC20 becomes 0x20AC (byte 0x80) and 0xE900 becomes 0x00E9: three
    // bytes and the terminator.
    EXPECT_EQ(holder.Convert(swapped, 4), 4u);
    EXPECT_EQ(std::string(holder.Text()), "A\x80\xE9");

    // A mark without text counts as nothing to convert: the result is 0, not 1 for a lone
    // terminator.
    const char16_t onlyMark[] = {0xFEFF};
    EXPECT_EQ(holder.Convert(onlyMark, 1), 0u);
    EXPECT_EQ(holder.Text(), nullptr);
    EXPECT_EQ(holder.Convert(nullptr, 3), 0u);
    EXPECT_EQ(holder.Convert(marked, 0), 0u);
    EXPECT_EQ(holder.Text(), nullptr);
}

TEST(WideToAnsiTextTest, UnmappableCharactersBecomeQuestionMarks) {
    WideToAnsiText holder;
    // The literal is split after \xD800 because a hexadecimal escape would take the following d as
    // another digit.
    const std::u16string text =
        u"a\u0100b\U0001F600c\xD800"
        u"d\xDC00";
    // Eight characters and the terminator. The input has 9 units as well, but only by chance: the
    // pair saves one and the terminator adds one.
    ASSERT_EQ(holder.Convert(text.data(), text.size()), 9u);
    EXPECT_EQ(std::string(holder.Text()), "a?b?c?d?") << "a surrogate pair is one character";
}

TEST(WideToAnsiTextTest, AllocationFailureGivesNull) {
    WideToAnsiText holder;
    // Refuses the first allocation, then the second, so a failure after a partial success must
    // also leave the holder empty.
    for (std::size_t allowed = 0; allowed < 2; ++allowed) {
        std::size_t written;
        {
            value_test::AllocationFailure failure(allowed);
            written = holder.Convert(u"abc", 3);
        }
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(holder.Text(), nullptr);
    }
}

TEST(AnsiHelpersTest, ConvenienceForms) {
    EXPECT_EQ(ipValueNs::WidenAscii("/$(EXIF)"), u"/$(EXIF)");
    EXPECT_EQ(ipValueNs::WidenAnsi("\x80x"), u"\u20ACx");
    EXPECT_EQ(ipValueNs::WidenAnsi(""), u"");
    EXPECT_EQ(ipValueNs::AnsiFromWide(u"\u20ACx\u0100"), "\x80x?");
    // The cast picks the pointer overload; null gives an empty string, like a mark alone or an
    // empty view.
    EXPECT_EQ(ipValueNs::AnsiFromWide(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(ipValueNs::AnsiFromWide(std::u16string_view(u"\uFEFF")), "");
    EXPECT_EQ(ipValueNs::AnsiFromWide(std::u16string_view()), "");
}

}  // namespace
