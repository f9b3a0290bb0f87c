// docs/formats.md holds the table the registry makes (meridel-format-table --write updates it).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "meridel_files/formats.h"

namespace meridel_test {
namespace {

TEST(FormatTable, DocumentationHoldsTheRegistrysTable) {
    // Binary mode keeps the file's bytes as they are, which matters because both markers end in a
    // bare newline and the table is compared exactly.
    std::ifstream in(std::string(MERIDEL_EXAMPLES_DIR) + "/../docs/formats.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/formats.md not found";
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    const std::string begin = "<!-- format table: made by meridel-format-table -->\n";
    const std::string end = "<!-- end of the format table -->\n";
    auto from = doc.find(begin), to = doc.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    from += begin.size();
    // With the end marker first, to - from would wrap round as an unsigned number and substr would
    // take the rest of the document as the table.
    ASSERT_LE(from, to);
    EXPECT_EQ(doc.substr(from, to - from), ipFilesNs::FormatTableMarkdown())
        << "run: meridel-format-table --write docs/formats.md";
}

}  // namespace
}  // namespace meridel_test
