// Writes through the structure layer on the fixtures tools/make-tiff-fixtures.sh makes: every
// EXIF block of a JPEG takes the edits, an entry of type 0 keeps its place, a block that would
// pass one segment is compacted only without a maker note, and a BigTIFF is refused clearly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "files/still/still_support.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"
#include "tiff/tiff_structure.h"

namespace meridel_test {
namespace {

using ipHostNs::Value;
namespace fs = std::filesystem;

fs::path Fixture(const char* name) {
    return fs::path(MERIDEL_EXAMPLES_DIR) / "files" / "tiff" / name;
}

// The TIFF streams of every APP1 EXIF segment, in file order.
std::vector<std::vector<std::uint8_t>> ExifBlocks(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t at = 2;
    // The walk starts after the two-byte start marker and ends at start of scan (0xDA), because
    // the image data behind it carries no segment lengths to step by. A byte other than 0xFF where
    // a marker is due ends it too.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        // The length is big-endian and counts its own two bytes but not the marker, so a segment
        // spans 2 + length bytes. A length of 0x0010 moves the walk on by 18.
        const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        // Two length bytes and the six of the identifier make 8, so a longer segment has at least
        // one TIFF byte after the identifier.
        if (jpeg[at + 1] == 0xE1 && length > 8 &&
            std::equal(jpeg.begin() + static_cast<long>(at + 4),
                       jpeg.begin() + static_cast<long>(at + 10), "Exif\0\0"))
            out.emplace_back(jpeg.begin() + static_cast<long>(at + 10),
                             jpeg.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    return out;
}

class TiffFixtureWrite : public LeakCheckedTest {};

TEST_F(TiffFixtureWrite, EveryExifBlockTakesTheEditAndJunkEntriesKeepTheirPlace) {
    // A fixture added here needs a GPS latitude in each of its EXIF blocks, as the lookups below
    // use it directly.
    for (const char* name : {"two-exif.jpg", "type0-ifd0.jpg"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const fs::path path = dir.path() / name;
        fs::copy_file(Fixture(name), path);
        // Read before the save, which writes to the same path; these bytes are the reference for
        // the rest of the test.
        const auto original = ReadBytes(path);
        const auto before = ExifBlocks(original);
        ASSERT_FALSE(before.empty());
        std::string error;
        auto file = ipFilesNs::Open(path, {}, &error);
        ASSERT_NE(file, nullptr) << error;
        ASSERT_TRUE(file->Metadata()->Put(u"/app1/ifd/{uint=0x013b}", Value::String(u"Meridel")));
        // Erasing each GPS property leaves the directory with nothing to hold, and the whole group
        // is expected to be gone from each block afterwards.
        for (const auto& [p, v] : file->Metadata()->Properties())
            if (p.starts_with(u"/app1/ifd/gps/")) file->Metadata()->Erase(p);
        const auto saved = ipFilesNs::Save(*file, {});
        ASSERT_TRUE(saved.ok()) << saved.message;
        const auto written = ReadBytes(path);
        const auto after = ExifBlocks(written);
        // Checked before the loop, which pairs the blocks by index.
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            ipFilesNs::tiff::Structure a, b;
            ASSERT_TRUE(ipFilesNs::tiff::Parse(before[i], &a).ok());
            // Parsing the written block also shows that the writer left a structure the layer
            // itself accepts.
            ASSERT_TRUE(ipFilesNs::tiff::Parse(after[i], &b).ok());
            EXPECT_NE(b.Group("Image")->Find(0x013B), nullptr) << "block " << i;
            EXPECT_EQ(b.Group("GPSInfo"), nullptr) << "block " << i;
            // The first entry must still be first, with its tag and type unchanged, so neither
            // adding 0x013B nor re-sorting the table may displace it.
            EXPECT_EQ(b.Group("Image")->entries.front().type,
                      a.Group("Image")->entries.front().type);
            EXPECT_EQ(b.Group("Image")->entries.front().tag, a.Group("Image")->entries.front().tag);
            // No copy of the latitude survives in any block.
            const auto* lat = a.Group("GPSInfo")->Find(0x0002);
            // The bytes come from the block as it was before the save and are looked for in the
            // whole written file, so a value that merely lost its entry but stayed behind in
            // unused space fails as well.
            const auto raw = ipFilesNs::tiff::ValueBytes(before[i], *lat);
            EXPECT_EQ(std::search(written.begin(), written.end(), raw.begin(), raw.end()),
                      written.end());
        }
    }
}

TEST_F(TiffFixtureWrite, ABlockPastOneSegmentIsCompactedWhenNoMakerNoteHoldsOffsets) {
    TempDir dir;
    const fs::path path = dir.path() / "big-exif.jpg";
    fs::copy_file(Fixture("big-exif.jpg"), path);
    std::string error;
    auto file = ipFilesNs::Open(path, {}, &error);
    ASSERT_NE(file, nullptr) << error;
    // Kept as a copy from before the edit, to show at the end that moving the values during
    // compaction did not alter this one.
    const auto comment = file->Metadata()->Properties().at(u"/app1/ifd/exif/{uint=0x9286}");
    ASSERT_TRUE(file->Metadata()->Put(u"/app1/ifd/{uint=0x013b}", Value::String(u"Meridel")));
    const auto saved = ipFilesNs::Save(*file, {});
    ASSERT_TRUE(saved.ok()) << saved.message;
    // Compacted: IFD0 is where a re-encode puts it, not appended past the segment's end.
    const auto blocks = ExifBlocks(ReadBytes(path));
    ASSERT_EQ(blocks.size(), 1u);
    // Bytes 4 to 7 of the TIFF header hold the offset of IFD0, read in the order its first letter
    // gives. The value 8 means that the directory follows the header directly; an appended IFD0
    // would lie further on.
    EXPECT_EQ(ipFilesNs::tiff::ReadNumber(blocks[0], 4, 4, blocks[0][0] == 'M'), 8u);
    // Opened anew so that the properties come from the saved file and not from the object that was
    // edited.
    auto again = ipFilesNs::Open(path, {}, &error);
    ASSERT_NE(again, nullptr) << error;
    const auto props = again->Metadata()->Properties();
    EXPECT_EQ(props.at(u"/app1/ifd/exif/{uint=0x9286}").bytes(), comment.bytes());
    EXPECT_TRUE(props.count(u"/app1/ifd/{uint=0x013b}"));
}

TEST_F(TiffFixtureWrite, ABigTiffIsRefusedClearly) {
    const auto bytes = ReadBytes(fs::path(MERIDEL_EXAMPLES_DIR) / "tiff-refused" / "bigtiff.tif");
    ipFilesNs::tiff::Structure s;
    const auto status = ipFilesNs::tiff::Parse(bytes, &s);
    ASSERT_FALSE(status.ok());
    // Failing is not enough: the message has to name the format, so that a general parse error
    // does not pass for a deliberate refusal.
    EXPECT_NE(status.message.find("BigTIFF"), std::string::npos) << status.message;
}

}  // namespace
}  // namespace meridel_test
