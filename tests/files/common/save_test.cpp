// The save protocol against a source that changes under it: a file that grows (another program
// still writing it) or is replaced after it was read is not overwritten with a result built from
// the old bytes; the save is refused and the newer file stays as it is, with nothing beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

class SaveSourceCheck : public meridel_test::LeakCheckedTestWithParam<const char*> {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        folder_ = fs::temp_directory_path() /
                  ("meridel-save-source-" + std::to_string(::getpid()) + "-" + GetParam());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = folder_ / GetParam();
        fs::copy_file(fs::path(MERIDEL_EXAMPLES_DIR) / "files" / GetParam(), path_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        LeakCheckedTest::TearDown();
    }

    // Opens the copy and strips it, so that a save has something to write.
    std::unique_ptr<ipFilesNs::File> OpenStripped() {
        std::string error;
        auto file = ipFilesNs::Open(path_, {}, &error);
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

INSTANTIATE_TEST_SUITE_P(Examples, SaveSourceCheck,
                         ::testing::Values("photo.jpg", "movie.mov", "movie.mp4"),
                         [](const auto& param) {
                             std::string name = param.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

}  // namespace
