// HEIC served through the file host: the items are read at the TIFF family's paths, the
// orientation is the one a viewer shows, an edit is saved through the item layer and an
// orientation edit is refused, leaving the original as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "files/movie/movie_test_support.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"

namespace meridel_test {
namespace {

using ipHostNs::Value;
using namespace meridel_movie_test;

std::filesystem::path Sample(const std::string& name) {
    return std::filesystem::path(MERIDEL_EXAMPLES_DIR) / "files" / "heif" / name;
}

std::unique_ptr<ipFilesNs::File> OpenOrFail(const std::filesystem::path& path) {
    std::string error;
    auto file = ipFilesNs::Open(path, {}, &error);
    EXPECT_TRUE(file) << error;
    return file;
}

class HeifCodec : public LeakCheckedTest {};

TEST_F(HeifCodec, ItemsAreReadAtTheTiffFamilysPaths) {
    auto file = OpenOrFail(Sample("exif.heic"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Format(), 0x30Au);
    EXPECT_EQ(file->FormatName(), "HEIC");
    auto* md = file->Metadata();
    EXPECT_EQ(md->Find(u"/ifd/{uint=0x010f}").value_or(Value()).strings(),
              std::vector<std::u16string>{u"Meridel"});
    EXPECT_TRUE(md->Contains(u"/ifd/gps/{uint=0x0002}"));
    EXPECT_EQ(md->Find(u"/ifd/xmp/xmp:Rating").value_or(Value()).strings(),
              std::vector<std::u16string>{u"3"});
    EXPECT_EQ(md->Find(u"/ifd/exif/{uint=0xa002}").value_or(Value()), Value::UInt32(64));  // ispe
}

TEST_F(HeifCodec, OrientationIsWhatAViewerShows) {
    struct Case {
        std::filesystem::path path;
        std::uint16_t orientation;
    } cases[] = {
        // EXIF says 6, and there is no irot: viewers show it upright.
        {Sample("rotated.heic"), 1},
        {std::filesystem::path(MERIDEL_CORPUS_DIR) / ".." / "corpus-formats" /
             "heic-samsung-sm-g975f.heic",
         6},
    };
    for (const auto& c : cases) {
        if (!std::filesystem::exists(c.path)) continue;
        SCOPED_TRACE(c.path.filename().string());
        auto file = OpenOrFail(c.path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Metadata()->Find(u"/ifd/{uint=0x0112}").value_or(Value()),
                  Value::UInt16(c.orientation));
    }
}

TEST_F(HeifCodec, EditsAreSavedAndOrientationIsRefused) {
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
    TempDir dir;
    const auto original = dir / "plain.heic";
    std::filesystem::copy_file(Sample("plain.heic"), original);
    const auto before = ReadBytes(original);
    {
        auto file = OpenOrFail(original);
        ASSERT_TRUE(file);
        file->Metadata()->Put(u"/ifd/{uint=0x010f}", Value::String(u"Saved"));
        ipFilesNs::Status s = ipFilesNs::Save(*file, {dir / "out.heic", false});
        ASSERT_TRUE(s.ok()) << s.message;
    }
    EXPECT_EQ(ExiftoolTags({dir / "out.heic"}, "-Make")[(dir / "out.heic").string()]["Make"],
              "Saved");
    {
        auto file = OpenOrFail(original);
        ASSERT_TRUE(file);
        file->Metadata()->Put(u"/ifd/{uint=0x0112}", Value::UInt16(3));
        ipFilesNs::Status s = ipFilesNs::Save(*file, {});
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.message.find("orientation"), std::string::npos) << s.message;
    }
    EXPECT_EQ(ReadBytes(original), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);  // no temporary file left
}

// A HEIF file on disk is loaded from its meta box and metadata items by offset; the whole file
// is read only for a write, and then only when it is still the file that was loaded.
TEST_F(HeifCodec, AFileOnDiskLoadsAsFromMemoryAndIsReadWholeOnlyForAWrite) {
    std::vector<std::filesystem::path> files = {Sample("exif.heic"), Sample("thumbnail.heic"),
                                                Sample("rotated.heic")};
    const auto formats = std::filesystem::path(MERIDEL_CORPUS_DIR) / ".." / "corpus-formats";
    for (const char* name : {"heic-apple-iphone8-gps.heic", "heif-canon-eos-r5.hif"})
        if (std::filesystem::exists(formats / name)) files.push_back(formats / name);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        auto fromDisk = OpenOrFail(path);
        std::string error;
        auto fromMemory = ipFilesNs::OpenMemory(ReadBytes(path), path.string(), {}, &error);
        ASSERT_TRUE(fromDisk && fromMemory) << error;
        EXPECT_TRUE(fromDisk->Metadata()->Properties() == fromMemory->Metadata()->Properties());
        EXPECT_FALSE(fromDisk->Changed());
    }
    TempDir dir;
    const auto original = dir / "exif.heic";
    std::filesystem::copy_file(Sample("exif.heic"), original);
    auto file = OpenOrFail(original);
    ASSERT_TRUE(file);
    file->Metadata()->Put(u"/ifd/{uint=0x010f}", Value::String(u"Changed"));
    {
        std::ofstream grow(original, std::ios::app | std::ios::binary);
        grow << "x";  // the file changes after it was loaded
    }
    ipFilesNs::Status s = ipFilesNs::Save(*file, {dir / "out.heic", false});
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "out.heic"));
}

}  // namespace
}  // namespace meridel_test
