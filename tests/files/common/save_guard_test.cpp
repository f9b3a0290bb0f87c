// The save routine's own guards: a result must open again and keep a JPEG's image (a JPEG that
// has none is refused as damaged), and an in-place save holds the file's edit lock, waiting for
// another editor and following the file that editor renamed into place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "meridel/operations.h"
#include "meridel_files/edit_lock.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// SOI and a JFIF APP0 segment, no frame: found by fuzzing the file layer.
const std::vector<std::uint8_t> kNoFrameJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A,
                                                0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0xA9,
                                                0x61, 0x41, 0x52, 0x54, 0x20, 0x00};

class SaveGuard : public meridel_test::LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        folder_ = fs::temp_directory_path() /
                  ("meridel-save-guard-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = folder_ / "photo.jpg";
        fs::copy_file(fs::path(MERIDEL_EXAMPLES_DIR) / "files" / "photo.jpg", path_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        LeakCheckedTest::TearDown();
    }
    std::unique_ptr<ipFilesNs::File> OpenStripped(const fs::path& path) {
        std::string error;
        auto file = ipFilesNs::Open(path, {}, &error);
        EXPECT_NE(file, nullptr) << error;
        if (!file) return nullptr;
        EXPECT_EQ(
            meridel_test::RemoveThroughPolicy(cip::code(cip::Op::PrivacyRemoval), file->Metadata()),
            0);
        return file;
    }
    std::size_t Entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}));
    }
    fs::path folder_, path_;
};

TEST_F(SaveGuard, AJpegWithoutAFrameIsReadButRefusedForWritingAsDamaged) {
    const auto damaged = folder_ / "noframe.jpg";
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(kNoFrameJpeg.data()),
               static_cast<std::streamsize>(kNoFrameJpeg.size()));
    std::string error;
    auto memory = ipFilesNs::OpenMemory(kNoFrameJpeg, "noframe.jpg", {}, &error);
    ASSERT_NE(memory, nullptr) << error;  // it is read
    std::vector<std::uint8_t> rendered;
    ipFilesNs::Status render = ipFilesNs::Render(*memory, &rendered);
    EXPECT_NE(render.message.find("damaged"), std::string::npos) << render.message;
    EXPECT_TRUE(rendered.empty());

    // Stripped, its render would be the two SOI bytes alone: refused, nothing written.
    auto file = OpenStripped(damaged);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Changed());
    ipFilesNs::SaveOptions options;
    options.output = folder_ / "out.jpg";
    ipFilesNs::Status saved = ipFilesNs::Save(*file, options);
    EXPECT_NE(saved.message.find("damaged"), std::string::npos) << saved.message;
    EXPECT_FALSE(fs::exists(folder_ / "out.jpg"));
    EXPECT_EQ(Entries(), 2u);
}

TEST_F(SaveGuard, AnInPlaceSaveWaitsForTheLockAndTimesOutWithAMessage) {
    auto file = OpenStripped(path_);
    ASSERT_NE(file, nullptr);
    const std::string before = ReadAll(path_);
    std::string error;
    {
        auto held = ipFilesNs::EditLock::Acquire(path_, milliseconds(0), &error);
        ASSERT_NE(held, nullptr) << error;
        ipFilesNs::SaveOptions options;
        options.lockTimeout = milliseconds(50);
        ipFilesNs::Status saved = ipFilesNs::Save(*file, options);
        EXPECT_NE(saved.message.find("another program is editing"), std::string::npos)
            << saved.message;
        EXPECT_EQ(ReadAll(path_), before);
        EXPECT_EQ(Entries(), 1u);

        // The caller's own lock is the one the save runs under.
        options.lock = held.get();
        saved = ipFilesNs::Save(*file, options);
        EXPECT_TRUE(saved.ok()) << saved.message;
        EXPECT_NE(ReadAll(path_), before);
        // The lock stays on the replaced file: it no longer covers the path.
        EXPECT_FALSE(held->Covers(path_));
    }
    // Released with its holder.
    EXPECT_NE(ipFilesNs::EditLock::Acquire(path_, milliseconds(0), &error), nullptr) << error;
}

TEST_F(SaveGuard, AWaitingEditorLocksTheFileTheFirstOneRenamedIntoPlace) {
    std::string error;
    auto first = ipFilesNs::EditLock::Acquire(path_, milliseconds(0), &error);
    ASSERT_NE(first, nullptr) << error;
    std::unique_ptr<ipFilesNs::EditLock> second;
    std::string secondError;
    std::thread waiter(
        [&] { second = ipFilesNs::EditLock::Acquire(path_, milliseconds(5000), &secondError); });
    std::this_thread::sleep_for(milliseconds(30));
    fs::copy_file(path_, folder_ / "new");
    fs::rename(folder_ / "new", path_);  // the first editor's result
    first.reset();
    waiter.join();
    ASSERT_NE(second, nullptr) << secondError;
    EXPECT_TRUE(second->Covers(path_));
}

}  // namespace
