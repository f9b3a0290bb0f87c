// Writes where the metadata library alone would lose data: the host keeps what it would drop,
// converts a value to the tag's own type, or refuses with what would be lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "meridel_files/file_host.h"
#include "still_support.h"
#include "support/leak_check.h"
#include "tiff/tiff_structure.h"

namespace meridel_test {
namespace {

using ipHostNs::Value;

std::size_t FilesIn(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.is_regular_file();
    return n;
}

std::unique_ptr<ipFilesNs::File> OpenCopy(const std::filesystem::path& path) {
    std::string error;
    auto file = ipFilesNs::Open(path, {}, &error);
    EXPECT_NE(file, nullptr) << error;
    return file;
}

class StillExifKeep : public LeakCheckedTest {};

// An EXIF edit re-encodes the block; what the original held besides the edit stays.
TEST_F(StillExifKeep, AnExifEditKeepsWhatTheEncoderWouldDrop) {
    SKIP_WITHOUT_CORPUS();
    struct Case {
        const char* file;
        const char16_t* kept;  // must read the same after the write
    };
    const Case cases[] = {
        // The JPEG encoder filters PhotometricInterpretation from IFD0.
        {"jpeg-nikon-d5000-thumbnail-gps-ifd-without-position.jpg", u"/app1/ifd/{uint=0x0106}"},
        {"jpeg-canon-eos-500d-xmp-rating3.jpg", u"/app1/ifd/{uint=0x0106}"},
        // Encoded from the original tree, this IFD0-and-GPS block came out empty.
        {"jpeg-gps-xmp-keywords-description-scan.jpg", u"/app1/ifd/gps/{uint=0x0002}"},
        // The preview's offset moves with the note; the check compares the preview's bytes.
        {"jpeg-odd-pentax-ist-dl-huge-makernote.jpg",
         u"/app1/ifd/exif/makernote-pentax/{uint=0x0003}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const auto path = dir.Copy(c.file);
        auto file = OpenCopy(path);
        ASSERT_NE(file, nullptr);
        const auto before = file->Metadata()->Find(c.kept);
        ASSERT_TRUE(before) << "the original lacks the tag";
        ASSERT_TRUE(file->Metadata()->Put(u"/app1/ifd/{uint=0x013b}", Value::String(u"Meridel")));
        const auto saved = ipFilesNs::Save(*file, {});
        ASSERT_TRUE(saved.ok()) << saved.message;
        auto again = OpenCopy(path);
        ASSERT_NE(again, nullptr);
        const auto after = again->Metadata()->Find(c.kept);
        ASSERT_TRUE(after);
        EXPECT_TRUE(*after == *before) << before->describe() << " became " << after->describe();
        const auto artist = again->Metadata()->Find(u"/app1/ifd/{uint=0x013b}");
        ASSERT_TRUE(artist);
        EXPECT_TRUE(*artist == Value::String(u"Meridel")) << artist->describe();
    }
}

// A value of another type takes the tag's type when it converts without loss; otherwise the
// write is refused, naming the tag, and the file stays as it was.
TEST_F(StillExifKeep, AValueTakesTheTypeTheTagHas) {
    SKIP_WITHOUT_CORPUS();
    struct Case {
        const char* name;
        Value value;
        const char* refusal;  // nullptr: written, read back as `stored`
        Value stored;
    };
    const Case cases[] = {
        {"uint32 into SHORT", Value::UInt32(6), nullptr, Value::UInt16(6)},
        {"int8 into SHORT", Value::Scalar(CipVT_Int8, 3), nullptr, Value::UInt16(3)},
        {"beyond SHORT", Value::UInt32(70000), "does not convert without loss", {}},
        {"negative into SHORT",
         Value::Scalar(CipVT_Int16, static_cast<std::uint64_t>(-1)),
         "does not convert without loss",
         {}},
        {"text into SHORT", Value::String(u"6"), "does not convert without loss", {}},
    };
    const char16_t* orientation = u"/app1/ifd/{uint=0x0112}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.Copy("jpeg-canon-eos-40d-thumbnail.jpg");
        const auto original = ReadBytes(path);
        auto file = OpenCopy(path);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Metadata()->Put(orientation, c.value));
        const auto saved = ipFilesNs::Save(*file, {});
        if (c.refusal) {
            ASSERT_FALSE(saved.ok());
            EXPECT_NE(saved.message.find(c.refusal), std::string::npos) << saved.message;
            EXPECT_NE(saved.message.find("0x0112"), std::string::npos) << saved.message;
            EXPECT_EQ(ReadBytes(path), original);
            EXPECT_EQ(FilesIn(dir.path()), 1u);
            continue;
        }
        ASSERT_TRUE(saved.ok()) << saved.message;
        auto again = OpenCopy(path);
        ASSERT_NE(again, nullptr);
        const auto read = again->Metadata()->Find(orientation);
        ASSERT_TRUE(read);
        EXPECT_TRUE(*read == c.stored) << read->describe();
    }
}

// Where no write keeps the file sound, it is refused with the reason, the original stays as it
// was and no temporary is left.
TEST_F(StillExifKeep, RefusesWhatWouldBreakTheFile) {
    SKIP_WITHOUT_CORPUS();
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        // Only salvaged by the segment layer: a result would be no JPEG a reader takes.
        {"jpeg-odd-truncated-17-bytes.jpg", "the JPEG is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const auto path = dir.Copy(c.file);
        const auto original = ReadBytes(path);
        auto file = OpenCopy(path);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Metadata()->Put(u"/app1/ifd/{uint=0x013b}", Value::String(u"Meridel")));
        const auto saved = ipFilesNs::Save(*file, {});
        ASSERT_FALSE(saved.ok());
        EXPECT_NE(saved.message.find(c.reason), std::string::npos) << saved.message;
        EXPECT_EQ(ReadBytes(path), original);
        EXPECT_EQ(FilesIn(dir.path()), 1u);
    }
}

// IFD0 holds an entry of TIFF type 0 (a camera's junk): it keeps its place in IFD0 and its
// bytes, so readers still take IFD0 and the thumbnail.
TEST_F(StillExifKeep, AnEntryOfTypeZeroKeepsItsPlace) {
    SKIP_WITHOUT_CORPUS();
    TempDir dir;
    const auto path = dir.Copy("jpeg-sony-dsc-hx5v-gps-thumbnail.jpg");
    auto exifOf = [](const std::vector<std::uint8_t>& jpeg) {
        const std::string_view prefix("Exif\0\0", 6);
        auto at = std::search(jpeg.begin(), jpeg.end(), prefix.begin(), prefix.end());
        const auto size = static_cast<std::size_t>((at[-2] << 8) | at[-1]) - 2 - prefix.size();
        return std::vector<std::uint8_t>(at + 6, at + 6 + static_cast<long>(size));
    };
    const auto before = exifOf(ReadBytes(path));
    auto file = OpenCopy(path);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Metadata()->Put(u"/app1/ifd/{uint=0x013b}", Value::String(u"Meridel")));
    const auto saved = ipFilesNs::Save(*file, {});
    ASSERT_TRUE(saved.ok()) << saved.message;
    const auto after = exifOf(ReadBytes(path));
    ipFilesNs::tiff::Structure a, b;
    ASSERT_TRUE(ipFilesNs::tiff::Parse(before, &a).ok());
    ASSERT_TRUE(ipFilesNs::tiff::Parse(after, &b).ok());
    auto zeroIndex = [](const ipFilesNs::tiff::Structure& s) {
        const auto& entries = s.Group("Image")->entries;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].type == 0) return static_cast<long>(i);
        return -1L;
    };
    ASSERT_GE(zeroIndex(a), 0);
    EXPECT_EQ(zeroIndex(b), zeroIndex(a));
    ASSERT_NE(b.Group("Thumbnail"), nullptr);
    EXPECT_EQ(b.Group("Thumbnail")->offset, a.Group("Thumbnail")->offset);
}

}  // namespace
}  // namespace meridel_test
