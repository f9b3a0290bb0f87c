// The multi-picture index follows the pictures when the segments before them change size.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "jpeg/jpeg_file.h"
#include "jpeg_fixtures.h"

namespace {

using ipFilesNs::JpegFile;
using meridel_test::BuildJpeg;
using meridel_test::Bytes;
using meridel_test::Concat;
using meridel_test::MpfPicture;
using meridel_test::Text;
namespace marker = ipFilesNs::jpegMarker;

Bytes Prefix(std::string_view prefix) {
    return Bytes(prefix.begin(), prefix.end());
}

// A minimal big-endian TIFF of 14 bytes: header with the IFD at 8, zero entries, and no next IFD.
const Bytes kTiff{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};

// A primary picture whose MPF index points at a second picture appended after its EOI.
struct MultiPicture {
    // The complete file: the primary picture directly followed by second.
    Bytes bytes;
    Bytes second;
};

// Works in two passes, because the index must state the primary's size and the distance to the
// second picture, and both are known only once the index is in place. Its fields have fixed
// widths, so filling in real values does not change any length.
MultiPicture MakeMultiPicture(bool little) {
    MultiPicture m;
    // Set before primary runs, which reads its size through the reference capture. The table of
    // twos differs from the primary's table of ones, so the two pictures cannot be mistaken for
    // each other.
    m.second = BuildJpeg({{marker::kDqt, Concat({{0}, Bytes(64, 2)})}, {marker::kSos, {1, 1, 0}}});
    auto primary = [&](std::uint32_t size, std::uint32_t offset) {
        return BuildJpeg({
            {marker::kApp1, Concat({Prefix(ipFilesNs::kExifPrefix), kTiff})},
            {marker::kApp2,
             Concat({Prefix(ipFilesNs::kMpfPrefix),
                     meridel_test::MpfIndex(
                         little,
                         {{size, 0}, {static_cast<std::uint32_t>(m.second.size()), offset}})})},
            {marker::kCom, Text("comment")},
            {marker::kDqt, Concat({{0}, Bytes(64, 1)})},
            {marker::kSos, {1, 1, 0}},
        });
    };
    const Bytes draft = primary(0, 0);
    const auto header = meridel_test::ReadMpf(draft)->headerAt;
    // The second picture begins at draft.size(), but MPF offsets count from the TIFF header, so
    // the header's position is subtracted. With a header at 40 in a 250-byte draft, the offset
    // would be 210.
    m.bytes = Concat({primary(static_cast<std::uint32_t>(draft.size()),
                              static_cast<std::uint32_t>(draft.size() - header)),
                      m.second});
    return m;
}

// The index of bytes describes the primary picture and points at second.
void ExpectIndexFits(const Bytes& bytes, const Bytes& second) {
    const auto mpf = meridel_test::ReadMpf(bytes);
    ASSERT_TRUE(mpf);
    ASSERT_EQ(mpf->pictures.size(), 2u);
    const std::size_t secondAt = bytes.size() - second.size();
    // The primary picture is recorded with offset 0, not with a distance from the TIFF header.
    EXPECT_EQ(mpf->pictures[0].offset, 0u);
    EXPECT_EQ(mpf->pictures[0].size, secondAt);
    EXPECT_EQ(mpf->headerAt + mpf->pictures[1].offset, secondAt);
    EXPECT_EQ(mpf->pictures[1].size, second.size());
    EXPECT_TRUE(std::equal(second.begin(), second.end(),
                           bytes.begin() + static_cast<std::ptrdiff_t>(secondAt)));
}

// Each edit shifts things differently. Growth in front of the index moves the header and the
// second picture together, so just the primary's size changes; growth behind the index changes the
// offset as well.
TEST(JpegMpf, IndexFollowsThePicturesWhateverChangesSize) {
    struct Case {
        const char* name;
        std::function<void(JpegFile&)> edit;
    };
    const Case cases[] = {
        {"EXIF before the index grows",
         [](JpegFile& f) { ASSERT_TRUE(f.SetExif(Bytes(5000, 1)).ok()); }},
        {"comment after the index grows",
         [](JpegFile& f) { ASSERT_TRUE(f.SetComment(std::string(3000, 'c')).ok()); }},
        {"comment after the index removed", [](JpegFile& f) { f.RemoveSegments(marker::kCom); }},
        {"both sides change",
         [](JpegFile& f) {
             f.RemoveSegments(marker::kApp1);
             // 70000 bytes exceed what one segment can hold, so the profile has to be split over
             // several.
             ASSERT_TRUE(f.SetIcc(Bytes(70000, 3)).ok());
             ASSERT_TRUE(f.SetComment("a longer comment than before").ok());
         }},
    };
    for (bool little : {false, true}) {
        const MultiPicture m = MakeMultiPicture(little);
        // Checks the fixture itself first, so a later failure points to the rewrite.
        ExpectIndexFits(m.bytes, m.second);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (little ? ", little-endian" : ", big-endian"));
            JpegFile file;
            ASSERT_TRUE(JpegFile::Parse(m.bytes, &file).ok());
            c.edit(file);
            Bytes out;
            ASSERT_TRUE(file.Serialize(&out).ok());
            // Without a change in size the old index would still fit and the check below would
            // prove nothing.
            ASSERT_NE(out.size(), m.bytes.size());
            ExpectIndexFits(out, m.second);
        }
    }
}

TEST(JpegMpf, OffsetsOutsideTheTailAndUnreadableIndexesStayAsTheyWere) {
    // An offset that pointed into the header (nonsense) is not moved; a cut index is kept.
    const Bytes index = meridel_test::MpfIndex(false, {{100, 0}, {50, 4}});
    // The second payload keeps 20 of 82 bytes: the 8-byte header, the entry count and 10 bytes of
    // the first 12-byte entry.
    for (const Bytes& payload : {index, Bytes(index.begin(), index.begin() + 20)}) {
        const Bytes bytes =
            BuildJpeg({{marker::kApp2, Concat({Prefix(ipFilesNs::kMpfPrefix), payload})},
                       {marker::kSos, {1, 1, 0}}});
        JpegFile file;
        ASSERT_TRUE(JpegFile::Parse(bytes, &file).ok());
        // Adds 4 + 14 = 18 bytes before the scan: marker, length field and the 14 characters of
        // the text.
        ASSERT_TRUE(file.SetComment("moves the tail").ok());
        Bytes out;
        ASSERT_TRUE(file.Serialize(&out).ok());
        JpegFile reread;
        ASSERT_TRUE(JpegFile::Parse(out, &reread).ok());
        const auto mpf = reread.Mpf();
        ASSERT_TRUE(mpf);
        Bytes expected = payload;
        // The full index and the cut one are told apart by length. The full one is checked field
        // by field, as one of its values is expected to change.
        if (payload.size() == index.size()) {
            // Only the first picture's size grows with the header.
            const auto read = meridel_test::ReadMpf(out);
            ASSERT_TRUE(read);
            // 100 is not the real size of this picture; it is expected to grow by the 18 added
            // bytes to 118, so the update is relative.
            EXPECT_EQ(read->pictures[0].size, 100u + 4 + 14);
            EXPECT_EQ(read->pictures[1].offset, 4u);
            continue;
        }
        // Reached by the cut index alone. Its bytes are compared directly, since ReadMpf would
        // look for the later entries beyond the cut.
        EXPECT_EQ(Bytes(mpf->begin(), mpf->end()), expected);
    }
}

// exiftool reads the second picture of a rewritten multi-picture file, as it did before.
TEST(JpegMpf, ExiftoolFindsTheSecondPictureAfterARewrite) {
    if (!meridel_test::HaveCommand("exiftool") || !meridel_test::HaveCommand("identify"))
        GTEST_SKIP() << "exiftool or ImageMagick missing";
    const Bytes first = meridel_test::MagickJpeg(32, 24, "-strip");
    const Bytes second = meridel_test::MagickJpeg(16, 12, "-strip");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    // Put an index into the first picture, then point it at the second.
    auto withIndex = [&](std::uint32_t size, std::uint32_t offset) {
        JpegFile file;
        EXPECT_TRUE(JpegFile::Parse(first, &file).ok());
        EXPECT_TRUE(
            file.ReplaceSegments(
                    marker::kApp2, ipFilesNs::kMpfPrefix,
                    {Concat({Prefix(ipFilesNs::kMpfPrefix),
                             meridel_test::MpfIndex(
                                 true, {{size, 0},
                                        {static_cast<std::uint32_t>(second.size()), offset}})})})
                .ok());
        Bytes out;
        EXPECT_TRUE(file.Serialize(&out).ok());
        return out;
    };
    // Same two passes as in MakeMultiPicture: the draft supplies the primary's size and the header
    // position, and the second call writes them into the index.
    const Bytes draft = withIndex(0, 0);
    const auto header = meridel_test::ReadMpf(draft)->headerAt;
    const Bytes original = Concat({withIndex(static_cast<std::uint32_t>(draft.size()),
                                             static_cast<std::uint32_t>(draft.size() - header)),
                                   second});

    JpegFile file;
    ASSERT_TRUE(JpegFile::Parse(original, &file).ok());
    // Adds both EXIF data and a comment, so the second picture has to be found at a new position.
    ASSERT_TRUE(file.SetExif(kTiff).ok());
    ASSERT_TRUE(file.SetComment(std::string(1000, 'x')).ok());
    Bytes rewritten;
    ASSERT_TRUE(file.Serialize(&rewritten).ok());

    const auto folder = meridel_test::MakeTempFolder("mpf");
    // The original goes through the same checks as a control: if it fails too, the cause lies in
    // the fixture or the tool and not in the rewrite.
    for (const auto& [name, bytes] :
         {std::pair{"original.jpg", original}, std::pair{"rewritten.jpg", rewritten}}) {
        SCOPED_TRACE(name);
        const auto path = (folder / name).string();
        meridel_test::WriteFile(path, bytes);
        const auto extracted =
            meridel_test::RunCommand("exiftool -b -MPImage2:PreviewImage '" + path + "'");
        ASSERT_TRUE(extracted);
        // RunCommand mixes stderr into the output, so a message printed beside the extracted
        // picture would break this equality as well.
        EXPECT_EQ(Bytes(extracted->begin(), extracted->end()), second);
        const auto warnings =
            meridel_test::RunCommand("exiftool -warning -error -a '" + path + "'");
        ASSERT_TRUE(warnings);
        // Looks just for complaints that name an MP image; other warnings about these tiny files
        // do not fail the test.
        EXPECT_EQ(warnings->find("MPImage"), std::string::npos) << *warnings;
    }
    // The pixels are those of the original.
    const auto pixels = [&](const char* name) {
        // %# prints a hash of the decoded pixels, so changed metadata does not affect it; [0]
        // selects the first image in the file.
        return meridel_test::RunCommand("identify -format %# '" + (folder / name).string() +
                                        "[0]'");
    };
    EXPECT_EQ(pixels("original.jpg"), pixels("rewritten.jpg"));
    // Comes last because the pixel comparison still reads both files.
    std::filesystem::remove_all(folder);
}

}  // namespace
