// The save protocol against a source that changes under it: a file that grows (another program
// still writing it) or is replaced after it was read is not overwritten with a result built from
// the old bytes; the save is refused and the newer file stays as it is, with nothing beside it.
// Whether the file was opened to be edited (what was loaded kept, the file not read again) or
// not, the check is the same. And how often a save flushes to the disk: once where the result
// replaces a file (and its folder once), never for a new output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

#include "common/temp_output.h"
#include "meridel/operations.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A sample, and whether it is opened to be edited.
using SourceCase = std::tuple<const char*, bool>;

class SaveSourceCheck : public meridel_test::LeakCheckedTestWithParam<SourceCase> {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        const char* name = std::get<0>(GetParam());
        folder_ =
            fs::temp_directory_path() / ("meridel-save-source-" + std::to_string(::getpid()) + "-" +
                                         name + (std::get<1>(GetParam()) ? "-edit" : ""));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = folder_ / name;
        fs::copy_file(fs::path(MERIDEL_EXAMPLES_DIR) / "files" / name, path_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        LeakCheckedTest::TearDown();
    }

    // Opens the copy and strips it, so that a save has something to write.
    std::unique_ptr<ipFilesNs::File> OpenStripped() {
        std::string error;
        ipFilesNs::OpenOptions options;
        options.forEdit = std::get<1>(GetParam());
        auto file = ipFilesNs::Open(path_, options, &error);
        EXPECT_NE(file, nullptr) << error;
        if (!file) return nullptr;
        EXPECT_EQ(
            meridel_test::RemoveThroughPolicy(cip::code(cip::Op::PrivacyRemoval), file->Metadata()),
            0);
        EXPECT_TRUE(file->Changed());
        return file;
    }
    std::size_t Entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}));
    }

    fs::path folder_, path_;
};

TEST_P(SaveSourceCheck, AFileThatGrowsWhileOpenIsNotReplaced) {
    auto file = OpenStripped();
    ASSERT_NE(file, nullptr);
    { std::ofstream(path_, std::ios::binary | std::ios::app) << "still being written"; }
    const std::string grown = ReadAll(path_);
    ipFilesNs::Status saved = ipFilesNs::Save(*file, {});
    EXPECT_FALSE(saved.ok());
    EXPECT_NE(saved.message.find("changed while it was being read"), std::string::npos)
        << saved.message;
    EXPECT_EQ(ReadAll(path_), grown);
    EXPECT_EQ(Entries(), 1u);
}

TEST_P(SaveSourceCheck, AFileReplacedWhileOpenIsNotReplacedAndAnUnchangedOneIs) {
    auto file = OpenStripped();
    ASSERT_NE(file, nullptr);
    const std::string before = ReadAll(path_);
    // Another program replaced the file by renaming a copy over it: same size, another file.
    fs::copy_file(path_, folder_ / "copy");
    fs::rename(folder_ / "copy", path_);
    EXPECT_FALSE(ipFilesNs::Save(*file, {}).ok());
    EXPECT_EQ(ReadAll(path_), before);
    EXPECT_EQ(Entries(), 1u);

    auto again = OpenStripped();
    ASSERT_NE(again, nullptr);
    ipFilesNs::Status saved = ipFilesNs::Save(*again, {});
    EXPECT_TRUE(saved.ok()) << saved.message;
    EXPECT_NE(ReadAll(path_), before);
    EXPECT_EQ(Entries(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SaveSourceCheck,
    ::testing::Combine(::testing::Values("photo.jpg", "movie.mov", "movie.mp4"), ::testing::Bool()),
    [](const auto& param) {
        std::string name = std::get<0>(param.param);
        for (char& c : name)
            if (c == '.') c = '_';
        return name + (std::get<1>(param.param) ? "_for_edit" : "");
    });

class SaveSyncs : public SaveSourceCheck {};

// Each target: a new output, an output that exists (replaced), the original in place; the
// flushes each costs (the file and its folder where a file is replaced).
TEST_P(SaveSyncs, FlushesOnlyWhereTheResultReplacesAFile) {
    const fs::path existing = folder_ / "existing-output";
    { std::ofstream(existing) << "an older output"; }
    const std::string original = ReadAll(path_);
    struct Case {
        const char* what;
        std::optional<fs::path> output;
        unsigned long long syncs;
    };
    const Case cases[] = {
        {"new output", folder_ / "new-output", 0},
        {"existing output", existing, 2},
        {"in place", std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = OpenStripped();
        ASSERT_NE(file, nullptr);
        ipFilesNs::SaveOptions options;
        options.output = c.output;
        const unsigned long long before = ipFilesNs::TempFileOutput::Syncs();
        ipFilesNs::Status saved = ipFilesNs::Save(*file, options);
        ASSERT_TRUE(saved.ok()) << saved.message;
        EXPECT_EQ(ipFilesNs::TempFileOutput::Syncs() - before, c.syncs);
        const fs::path written = c.output.value_or(path_);
        EXPECT_NE(ReadAll(written), original);
        std::string error;
        auto again = ipFilesNs::Open(written, {}, &error);
        ASSERT_NE(again, nullptr) << error;
        EXPECT_EQ(again->Format(), file->Format());
        if (c.output) {
            EXPECT_EQ(ReadAll(path_), original);
        }
    }
    EXPECT_EQ(Entries(), 3u);  // the sample and the two outputs, no temporary
}

INSTANTIATE_TEST_SUITE_P(Examples, SaveSyncs,
                         ::testing::Combine(::testing::Values("photo.jpg", "movie.mp4"),
                                            ::testing::Values(true)),
                         [](const auto& param) {
                             std::string name = std::get<0>(param.param);
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

}  // namespace
