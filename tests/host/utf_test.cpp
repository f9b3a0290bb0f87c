// The host's UTF-8 decoder: the strict form refuses what the lenient forms repair, byte by byte,
// and all three agree on well-formed text.
#include <gtest/gtest.h>

#include "meridel_host/utf.h"

namespace {

using ipHostNs::Utf16FromUtf8;
using ipHostNs::Utf8Repair;

TEST(Utf8Decoding, WellFormedTextReadsTheSameEveryWay) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € U+1F600
    const std::u16string expected = u"a\u00E9\u20AC\U0001F600";
    std::u16string strict;
    ASSERT_TRUE(Utf16FromUtf8(text, strict));
    EXPECT_EQ(strict, expected);
    EXPECT_EQ(Utf16FromUtf8(text, Utf8Repair::Latin1), expected);
    EXPECT_EQ(Utf16FromUtf8(text, Utf8Repair::Replacement), expected);
}

TEST(Utf8Decoding, MalformedBytesAreRefusedOrRepairedOneByOne) {
    const struct {
        const char* what;
        std::string bytes;
        std::u16string latin1;
        std::u16string replaced;
    } cases[] = {
        {"a Latin-1 byte", "caf\xE9", u"caf\u00E9", u"caf\uFFFD"},
        {"a stray continuation byte", "\x80x", u"\u0080x", u"\uFFFDx"},
        {"a truncated sequence at the end", "x\xE2\x82", u"x\u00E2\u0082", u"x\uFFFD\uFFFD"},
        {"a sequence cut by ASCII", "\xE2\x82z", u"\u00E2\u0082z", u"\uFFFD\uFFFDz"},
        {"an overlong form", "\xC0\xAF", u"\u00C0\u00AF", u"\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080",
         u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a lead byte of no sequence", "\xFF", u"\u00FF", u"\uFFFD"},
        // A bad byte does not swallow the well-formed sequence after it.
        {"a bad byte before a sequence", "\xE9\xC3\xA9", u"\u00E9\u00E9", u"\uFFFD\u00E9"},
    };
    for (const auto& c : cases) {
        std::u16string strict = u"left over";
        EXPECT_FALSE(Utf16FromUtf8(c.bytes, strict)) << c.what;
        EXPECT_EQ(Utf16FromUtf8(c.bytes, Utf8Repair::Latin1), c.latin1) << c.what;
        EXPECT_EQ(Utf16FromUtf8(c.bytes, Utf8Repair::Replacement), c.replaced) << c.what;
    }
}

}  // namespace
