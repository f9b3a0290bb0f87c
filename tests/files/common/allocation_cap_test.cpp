// The one cap on memory sized from a file's content (kMaxAllocationFromFile): a photo larger than
// the cap is refused whole with an error saying so, and a block read past the cap is refused
// before anything is allocated; below the cap both go through. The large files are sparse, so
// the test writes almost nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/checked.h"
#include "common/source_file.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"

namespace ipFilesNs {
namespace {

namespace fs = std::filesystem;

class AllocationCap : public meridel_test::LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        folder_ = fs::temp_directory_path() / ("meridel-cap-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        LeakCheckedTest::TearDown();
    }
    // The example photo, grown (with a hole) to size bytes.
    fs::path Photo(std::uint64_t size) {
        fs::path path = folder_ / ("photo-" + std::to_string(size) + ".jpg");
        fs::copy_file(fs::path(MERIDEL_EXAMPLES_DIR) / "files" / "photo.jpg", path);
        fs::resize_file(path, size);
        return path;
    }
    fs::path folder_;
};

TEST_F(AllocationCap, APhotoPastTheCapIsRefusedWithoutLoadingIt) {
    std::string error;
    auto over = Open(Photo(kMaxAllocationFromFile + 1), {}, &error);
    EXPECT_EQ(over, nullptr);
    EXPECT_NE(error.find("too large to load"), std::string::npos) << error;

    // A photo with bytes after its end (the hole) below the cap still opens.
    error.clear();
    auto below = Open(Photo(1 << 20), {}, &error);
    EXPECT_NE(below, nullptr) << error;
}

TEST_F(AllocationCap, ABlockPastTheCapIsRefusedBeforeItIsAllocated) {
    SourceFile source;
    ASSERT_TRUE(source.Open(Photo(kMaxAllocationFromFile + 4096)).ok());
    std::vector<std::uint8_t> block;
    Status over = source.Read(0, kMaxAllocationFromFile + 1, &block);
    EXPECT_FALSE(over.ok());
    EXPECT_NE(over.message.find("larger than the file layer reads at once"), std::string::npos)
        << over.message;
    EXPECT_TRUE(block.empty());
    Status whole = source.ReadAll(&block);
    EXPECT_FALSE(whole.ok());
    EXPECT_TRUE(block.empty());
    // A block inside the cap, out in the hole, reads as zeros.
    ASSERT_TRUE(source.Read(kMaxAllocationFromFile, 4096, &block).ok());
    EXPECT_EQ(block, std::vector<std::uint8_t>(4096, 0));
}

}  // namespace
}  // namespace ipFilesNs
