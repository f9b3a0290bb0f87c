// Every still image of the corpus opens, or fails with a message naming the file; an opened
// file that nobody changed renders to its original bytes.
#include <gtest/gtest.h>

#include "still_support.h"
#include "support/leak_check.h"

namespace meridel_test {
namespace {

class StillCorpusOpen : public LeakCheckedTestWithParam<std::string> {};

TEST_P(StillCorpusOpen, OpensAndRendersUnchangedAsOriginal) {
    SKIP_WITHOUT_CORPUS();
    const std::string name = GetParam();
    std::vector<std::string> log;
    ipFilesNs::OpenOptions options;
    options.log = [&](std::string_view line) { log.emplace_back(line); };
    std::string error;
    auto file = ipFilesNs::Open(CorpusDir() / name, options, &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_FALSE(file->Metadata()->Properties().empty()) << name;
    EXPECT_FALSE(file->Changed());
    std::vector<std::uint8_t> rendered;
    ASSERT_TRUE(ipFilesNs::Render(*file, &rendered).ok());
    EXPECT_EQ(rendered, ReadBytes(CorpusDir() / name));
}

INSTANTIATE_TEST_SUITE_P(Corpus, StillCorpusOpen, ::testing::ValuesIn(CorpusStills()),
                         FileCaseName());
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StillCorpusOpen);

}  // namespace
}  // namespace meridel_test
