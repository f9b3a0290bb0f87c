/*
 * Drives TempFileOutput in a scratch folder that holds one file with the text "original", then
 * looks at the target's bytes and counts the folder's entries. A write goes through Create, Write
 * and then Commit or OverwriteInto, or the output is dropped unfinished. Where a test needs the
 * destructor's cleanup, the output lives in an inner block that ends before the folder is
 * inspected. RemoveStaleTemporaries is tried on names built by hand, since the process id in a
 * name decides what may go.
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
        // The process id and the test's name keep runs and tests apart; a shared folder would
        // upset the entry counts.
        folder_ = std::filesystem::temp_directory_path() /
                  ("meridel-temp-output-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        target_ = folder_ / "photo.jpg";
        std::ofstream(target_) << "original";
    }
    void TearDown() override {
        // Cleared here as well because a failed ASSERT leaves a test before its own unsetenv, and
        // the environment is shared with the tests that follow.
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
    // Counted while `out` is still alive, so it is Commit that moved the temporary away, not the
    // destructor.
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(TempOutputTest, AbandonedOutputIsRemoved) {
    std::string error;
    {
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
            // The result is kept, not asserted: the fault may show here or only in Commit. Commit
            // has to report failure either way.
            bool wrote = out->Write(kNew);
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
    // Same target as `stale`, but the process id is that of this running test, so it must survive.
    auto live = folder_ / (".photo.jpg.meridel-" + std::to_string(::getpid()) + "-77.tmp");
    // A dead writer's id under another target's name: cleaning up for photo.jpg must not touch it.
    auto other = folder_ / ".other.jpg.meridel-999999999-0.tmp";
    for (auto& p : {stale, live, other})
        std::ofstream(p) << "x";
    RemoveStaleTemporaries(target_);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(TempOutputTest, TemporariesOfTheLongestNamesFitAFolderEntryAndAreFoundAsStale) {
    // The name alone fills a 255-byte folder entry, so a temporary name made by adding to it fits
    // only if the target's part is cut.
    const auto target = folder_ / (std::string(251, 'n') + ".jpg");  // 255 bytes
    std::ofstream(target) << "original";
    std::string error;
    std::filesystem::path made;
    {
        auto out = TempFileOutput::Create(target, &error);
        ASSERT_TRUE(out) << error;
        made = out->Path();
        EXPECT_LE(made.filename().string().size(), 255u);
        EXPECT_TRUE(IsTemporaryName(made.filename().string()));
        ASSERT_TRUE(out->Write(kNew));
        ASSERT_TRUE(out->Commit(target, std::nullopt, std::nullopt).ok()) << out->Error();
    }
    EXPECT_EQ(Read(target), "new");
    // A killed writer's temporary of that target carries the same shortened prefix.
    auto name = made.filename().string();
    // ".meridel-" is 9 characters long, so this keeps everything up to the process id and puts a
    // dead one in its place.
    auto stale = folder_ / (name.substr(0, name.find(".meridel-") + 9) + "999999999-0.tmp");
    std::ofstream(stale) << "x";
    RemoveStaleTemporaries(target);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(TempOutputTest, OverwriteIntoKeepsTheInodeAndRemovesTheTemporary) {
    const auto link = folder_ / "link.jpg";
    // A second name for the same inode. A rename over the target would leave this link with the
    // old bytes, so reading through it shows the file was rewritten in place.
    std::filesystem::create_hard_link(target_, link);
    struct stat before {};
    ASSERT_EQ(::stat(target_.c_str(), &before), 0);
    std::string error;
    {
        auto out = TempFileOutput::Create(target_, &error);
        ASSERT_TRUE(out) << error;
        ASSERT_TRUE(out->Write(kNew));
        ASSERT_TRUE(out->OverwriteInto(target_, std::nullopt).ok());
    }
    struct stat after {};
    ASSERT_EQ(::stat(target_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Read(link), "new");  // shorter than the original: the rest is cut off
    EXPECT_EQ(Entries(), 2u);
}

}  // namespace
}  // namespace ipFilesNs
