// CR3 raws: the CMT blocks joined into one TIFF stream give the values exiftool reads for IFD0,
// the EXIF directory, the maker note and GPS; writing is refused and leaves the file as it was;
// hostile blocks are refused naming the box.
#include <gtest/gtest.h>

#include "cr3/cr3_blocks.h"
#include "files/movie/movie_test_support.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"

namespace meridel_test {
namespace {

using ipHostNs::Value;
using namespace meridel_movie_test;

// The folder lies beside the main corpus, hence the step up. The tests that need this file skip
// when it is absent.
const std::filesystem::path kCr3 =
    std::filesystem::path(MERIDEL_CORPUS_DIR) / ".." / "corpus-formats" / "cr3-canon-stand-in.cr3";

class Cr3 : public LeakCheckedTest {};

TEST_F(Cr3, BlocksGiveWhatExiftoolReads) {
    if (!std::filesystem::exists(kCr3)) GTEST_SKIP() << "corpus missing";
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
    std::string error;
    auto file = ipFilesNs::Open(kCr3, {}, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->FormatName(), "CR3 raw");
    // Indexing by the path picks this file's tags, and `auto` copies them, so they outlive the
    // result of the call.
    auto tags = ExiftoolTags({kCr3},
                             "-IFD0:Make -ExifIFD:ISO -ExifIFD:DateTimeOriginal "
                             "-Canon:CanonModelID -GPS:GPSVersionID -XMP:Rating")[kCr3.string()];
    ASSERT_FALSE(tags.empty());
    auto* md = file->Metadata();
    // Gives the first string, each UTF-16 unit cut to one char, which is right for ASCII values
    // only. A missing value becomes "(none)", not an empty string, so it cannot match a tag that
    // exiftool left empty.
    auto text = [&](const std::u16string& path) {
        auto v = md->Find(path);
        if (!v || v->strings().empty()) return std::string("(none)");
        std::string out;
        for (char16_t ch : v->strings()[0])
            out.push_back(static_cast<char>(ch));
        return out;
    };
    auto number = [&](const std::u16string& path) {
        auto v = md->Find(path);
        return v && !v->numbers().empty() ? std::to_string(v->numbers()[0]) : "(none)";
    };
    EXPECT_EQ(text(u"/ifd/{uint=0x010f}"), tags["Make"]);        // CMT1
    EXPECT_EQ(number(u"/ifd/exif/{uint=0x8827}"), tags["ISO"]);  // CMT2
    EXPECT_EQ(text(u"/ifd/exif/{uint=0x9003}"), tags["DateTimeOriginal"]);
    EXPECT_EQ(number(u"/ifd/exif/makernote/{uint=0x0010}"), tags["CanonModelID"]);  // CMT3
    // Only the presence of the tag is checked here, not its value against exiftool's.
    EXPECT_TRUE(md->Contains(u"/ifd/gps/{uint=0x0000}"));                           // CMT4
    EXPECT_EQ(text(u"/ifd/xmp/xmp:Rating"), tags["Rating"]);
}

TEST_F(Cr3, WritingIsRefused) {
    if (!std::filesystem::exists(kCr3)) GTEST_SKIP() << "corpus missing";
    TempDir dir;
    // The save is tried on a copy, so the corpus file stays available as the reference for the
    // byte comparison at the end.
    const auto copy = dir / "a.cr3";
    std::filesystem::copy_file(kCr3, copy);
    std::string error;
    auto file = ipFilesNs::Open(copy, {}, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_NE(file->WriteRefusal().find("read-only"), std::string::npos);
    // The edit is made in memory and gives Save something to write, so the refusal is not just the
    // answer to an unchanged file.
    file->Metadata()->Put(u"/ifd/{uint=0x010f}", Value::String(u"Other"));
    ipFilesNs::Status s = ipFilesNs::Save(*file, {});
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(ReadBytes(copy), ReadBytes(kCr3));
}

// ftyp crx, then moov holding the maker box with the given CMT blocks.
std::vector<std::uint8_t> Cr3With(const std::vector<std::vector<std::uint8_t>>& cmts) {
    // A uuid box starts its payload with a 16-byte type, so these bytes must come before the CMT
    // boxes.
    std::vector<std::uint8_t> maker = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                       0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
    // Boxes are numbered by position: the first block becomes CMT1, the second CMT2. The error
    // texts expected below rely on this.
    for (std::size_t i = 0; i < cmts.size(); ++i)
        maker = Concat({maker, BoxBytes("CMT" + std::to_string(i + 1), cmts[i])});
    return Concat({BoxBytes("ftyp", Concat({Text("crx "), Be32(1), Text("crx isom")})),
                   BoxBytes("moov", BoxBytes("uuid", maker))});
}

// A little-endian TIFF block with one ASCII entry; its value offset as given.
std::vector<std::uint8_t> Block(std::uint32_t valueOffset, std::uint16_t count = 1,
                                bool bigEndian = false) {
    // Both headers place IFD0 at offset 8, directly after themselves; only the byte order differs.
    std::vector<std::uint8_t> t = bigEndian
                                      ? std::vector<std::uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                                      : std::vector<std::uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](std::uint16_t v) {
        t.push_back(static_cast<std::uint8_t>(bigEndian ? v >> 8 : v));
        t.push_back(static_cast<std::uint8_t>(bigEndian ? v : v >> 8));
    };
    // Big-endian shifts run 24, 16, 8, 0 and little-endian ones 0, 8, 16, 24; the cast keeps the
    // low byte of each.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            t.push_back(static_cast<std::uint8_t>(v >> (bigEndian ? 8 * (3 - i) : 8 * i)));
    };
    // The count is written as given, but one entry follows whatever it says. That is how a table
    // claiming 900 entries is made.
    put16(count);
    // Tag 0x010f is 271 in decimal, the number the error text shows. Type 2 is ASCII, and the
    // count of 6 is "Canon" with its NUL; more than four bytes do not fit in the entry, so it
    // holds an offset.
    put16(0x010f), put16(2), put32(6), put32(valueOffset);
    put32(0);
    for (char ch : std::string("Canon"))
        t.push_back(static_cast<std::uint8_t>(ch));
    t.push_back(0);
    return t;
}

TEST_F(Cr3, JoinedStreamAndHostileBlocks) {
    ipFilesNs::cr3::Cr3Blocks blocks;
    // The text starts at 26: 8 bytes of header, 2 of count, 12 of entry and 4 of next-IFD offset.
    // The whole block is 32 bytes, so an offset of 400 lies outside it.
    auto good = Block(26);
    ASSERT_TRUE(ipFilesNs::cr3::ReadCr3Blocks(Cr3With({good}), &blocks).ok());
    // The joined IFD0 holds Make with its value moved after the table.
    const std::string joined(blocks.tiff.begin(), blocks.tiff.end());
    // The explicit length of 4 keeps the NUL; built from the literal alone, the string would end
    // after "II*".
    EXPECT_EQ(joined.substr(0, 4), std::string("II*\0", 4));
    EXPECT_NE(joined.find("Canon"), std::string::npos);

    // In the byte order case the first block is good and little-endian, so the error falls on
    // CMT2, the block that disagrees with it.
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> cmts;
        const char* why;
    } cases[] = {
        {"value past the block", {Block(400)}, "CMT1: tag 271 points past the block"},
        {"entries past the block", {Block(26, 900)}, "CMT1: 900 entries do not fit the block"},
        {"byte orders differ", {good, Block(26, 1, true)}, "CMT2: byte order differs"},
        {"no TIFF header", {Text("not a tiff block")}, "CMT1: no TIFF header"},
    };
    for (const auto& c : cases) {
        ipFilesNs::Status s = ipFilesNs::cr3::ReadCr3Blocks(Cr3With(c.cmts), &blocks);
        ASSERT_FALSE(s.ok()) << c.name;
        // The path to the box is checked apart from the reason, so each refusal has to give both.
        EXPECT_NE(s.message.find("box /moov/uuid/"), std::string::npos) << s.message;
        EXPECT_NE(s.message.find(c.why), std::string::npos) << c.name << ": " << s.message;
    }
}

}  // namespace
}  // namespace meridel_test
