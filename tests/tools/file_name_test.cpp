// File names in JSON: bytes that are not UTF-8 become U+FFFD (one per maximal subpart, as
// Python's "replace" decodes them) and the exact bytes travel as base64.
#include <gtest/gtest.h>

#include "meridel_report/report.h"

namespace {

// Checks the text and the changed flag together. A maximal subpart is the longest start of a
// sequence that could still have become valid: E2 82 is one, so it gives a single U+FFFD. In ED A0
// 80 the A0 may not follow ED, so each byte stands alone and gives three.
TEST(FileNames, BadBytesBecomeOneReplacementPerMaximalSubpart) {
    const std::string kBad = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"ascii", "a/b.jpg", "a/b.jpg"},
        {"two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"latin-1 byte", "caf\xE9.jpg", "caf" + kBad + ".jpg"},
        {"cut three-byte", "a\xE2\x82", "a" + kBad},
        {"cut before ascii", "\xE2\x82x", kBad + "x"},
        {"overlong", "\xC0\xAF", kBad + kBad},
        {"surrogate", "\xED\xA0\x80", kBad + kBad + kBad},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},
        {"stray continuation", "\x80z", kBad + "z"},
    };
    for (const auto& c : cases) {
        // Declared afresh for each row, so a true left by a bad name cannot pass for the next
        // row's result.
        bool changed = false;
        EXPECT_EQ(ipReportNs::ValidUtf8(c.bytes, &changed), c.shown) << c.name;
        EXPECT_EQ(changed, c.bytes != c.shown) << c.name;
    }
}

TEST(FileNames, Base64OfEveryPaddingLength) {
    EXPECT_EQ(ipReportNs::Base64(""), "");
    EXPECT_EQ(ipReportNs::Base64("f"), "Zg==");
    EXPECT_EQ(ipReportNs::Base64("fo"), "Zm8=");
    EXPECT_EQ(ipReportNs::Base64("foo"), "Zm9v");
    EXPECT_EQ(ipReportNs::Base64("caf\xE9"), "Y2Fm6Q==");
    // The length is given because the middle byte is zero, where a plain C string would end.
    EXPECT_EQ(ipReportNs::Base64(std::string("\xFF\x00\xFB", 3)), "/wD7");
}

TEST(FileNames, FileBytesOnlyForNamesThatAreNotUtf8) {
    ipReportNs::Json line = ipReportNs::Json::object();
    ipReportNs::SetFileName(line, "caf\xE9.jpg");
    EXPECT_EQ(line["file"], "caf\xEF\xBF\xBD.jpg");
    EXPECT_EQ(line["file_bytes"], "Y2Fm6S5qcGc=");
    EXPECT_NO_THROW((void)line.dump());
    // Reuses the object on purpose: the second call must also remove the file_bytes left by the
    // first name.
    ipReportNs::SetFileName(line, "cafe.jpg");
    EXPECT_EQ(line["file"], "cafe.jpg");
    EXPECT_FALSE(line.contains("file_bytes"));
}

}  // namespace
