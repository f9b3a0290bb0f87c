// Texts of records reach JSON output as UTF-8: a lone surrogate (a camera's UTF-16 tag cut in
// half) becomes U+FFFD rather than bytes that are not UTF-8, which a JSON writer refuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "meridel_report/record_fields.h"

namespace {

TEST(RecordTexts, LoneSurrogatesBecomeReplacementCharacters) {
    const struct {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(u"a") + char16_t{0xD800} + u"b",
         "a\xef\xbf\xbd"
         "b"},
        {std::u16string(u"a") + char16_t{0xDC00}, "a\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        const std::string utf8 = ipReportNs::Utf8(c.text);
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_NO_THROW((void)nlohmann::json(utf8).dump());
    }
}

}  // namespace
