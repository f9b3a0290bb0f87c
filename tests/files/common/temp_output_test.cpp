/*
 * Checks that new contents are written to a temporary file and reach the target only through the
 * rename in Commit. The order is Create, Write, Commit, and an output destroyed without a
 * successful Commit takes its temporary file with it. Each test starts from a folder holding one
 * file with known text, then looks at that text and at the number of directory entries, so a
 * leftover shows up too. Failures are injected through environment variables.
 */
#include "common/temp_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ipFilesNs {
namespace {

class TempOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folder, which would upset the entry count.
        folder_ = std::filesystem::temp_directory_path() /
                  ("meridel-temp-output-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        target_ = folder_ / "photo.jpg";
        std::ofstream(target_) << "original";
    }
    void TearDown() override {
        // A failed ASSERT leaves a test before its own unsetenv, and the variable would then break
        // the tests that follow in this process.
        unsetenv("MERIDEL_FAULT_WRITE_AFTER");
        unsetenv("MERIDEL_FAULT_RENAME");
        std::filesystem::remove_all(folder_);
    }
    std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::size_t Entries() {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_),
                                                      std::filesystem::directory_iterator{}));
    }
    std::filesystem::path folder_, target_;
};

const std::uint8_t kNew[] = {'n', 'e', 'w'};

TEST_F(TempOutputTest, CommitReplacesTargetAndLeavesNothingElse) {
    std::string error;
    auto out = TempFileOutput::Create(target_, &error);
    ASSERT_TRUE(out) << error;
    EXPECT_TRUE(IsTemporaryName(out->Path().filename().string()));
    ASSERT_TRUE(out->Write(kNew));
    EXPECT_EQ(Read(target_), "original");  // untouched until the rename
    ASSERT_TRUE(out->Commit(target_, 0644, std::nullopt).ok());
    EXPECT_EQ(Read(target_), "new");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(TempOutputTest, AbandonedOutputIsRemoved) {
    std::string error;
    {
        // The inner block ends the output's life without a Commit, so its destructor has run
        // before the checks below.
        auto out = TempFileOutput::Create(target_, &error);
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->Write(kNew));
    }
    EXPECT_EQ(Read(target_), "original");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(TempOutputTest, InjectedFailuresKeepTheOriginal) {
    for (const char* variable : {"MERIDEL_FAULT_WRITE_AFTER", "MERIDEL_FAULT_RENAME"}) {
        setenv(variable, "1", 1);
        std::string error;
        {
            auto out = TempFileOutput::Create(target_, &error);
            ASSERT_TRUE(out);
            bool wrote = out->Write(kNew);
            // Commit is called even when Write has failed: a caller who ignored that result must
            // still not replace the target.
            Status committed = out->Commit(target_, std::nullopt, std::nullopt);
            EXPECT_FALSE(wrote && committed.ok()) << variable;
            EXPECT_FALSE(committed.ok()) << variable;
        }
        unsetenv(variable);
        EXPECT_EQ(Read(target_), "original") << variable;
        EXPECT_EQ(Entries(), 1u) << variable;
    }
}

TEST_F(TempOutputTest, StaleTemporariesOfDeadProcessesAreRemoved) {
    // A process id far above any in use stands for a killed writer; our own is alive.
    auto stale = folder_ / ".photo.jpg.meridel-999999999-0.tmp";
    auto live = folder_ / (".photo.jpg.meridel-" + std::to_string(::getpid()) + "-77.tmp");
    // Its writer is just as dead, but it belongs to another target, so cleaning up for photo.jpg
    // must leave it.
    auto other = folder_ / ".other.jpg.meridel-999999999-0.tmp";
    for (auto& p : {stale, live, other})
        std::ofstream(p) << "x";
    RemoveStaleTemporaries(target_);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace ipFilesNs
