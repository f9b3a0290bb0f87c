// Bounds of the ANSI text holders: the wide text ends at its first 0 unit, and an input count
// too large for the holder's buffer is refused instead of wrapping the allocation size.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "support/leak_check.h"
#include "value/ansi_text.h"

namespace {

TEST(AnsiTextBounds, WideTextEndsAtItsFirstZeroUnit) {
    const char16_t text[] = {u'A', u'B', 0, u'C', u'D'};
    ipValueNs::WideToAnsiText holder;
    EXPECT_EQ(holder.Convert(text, 5), 3u);  // "AB" and the terminating 0
    ASSERT_NE(holder.Text(), nullptr);
    EXPECT_STREQ(holder.Text(), "AB");
}

TEST(AnsiTextBounds, CountsPastTheBufferLimitAreRefused) {
    const char bytes[] = "x";
    const char16_t wide[] = u"x";
    const std::size_t huge = std::numeric_limits<std::size_t>::max() - 1;
    ipValueNs::AnsiToWideText toWide;
    EXPECT_EQ(toWide.Convert(bytes, huge), nullptr);
    EXPECT_EQ(toWide.Text(), nullptr);
    ipValueNs::WideToAnsiText toAnsi;
    EXPECT_EQ(toAnsi.Convert(wide, huge), 0u);
    EXPECT_EQ(toAnsi.Text(), nullptr);
}

}  // namespace
