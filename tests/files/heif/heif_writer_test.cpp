// The HEIF writer: on every corpus and sample file, new EXIF and XMP (and their removal) are
// read back by exiftool with no new -validate warning while heif-convert decodes the same
// pixels and every image item keeps its bytes; writing again gives the same file; the old
// metadata leaves no bytes behind; data an image item shares is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "common/temp_output.h"
#include "files/heif/heif_test_support.h"
#include "files/movie/movie_test_support.h"
#include "heif/heif_writer.h"

namespace ipFilesNs::heif {
namespace {

using namespace meridel_movie_test;
using namespace meridel_heif_test;

std::string Shell(const std::string& command, int* status = nullptr) {
    return meridel_movie_test::Run(command, status);
}

std::string Quote(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Writes an edit of `bytes` into memory; the status of the write.
Status Edit(const std::vector<std::uint8_t>& bytes, const HeifEdit& edit,
            std::vector<std::uint8_t>* written) {
    bmff::ByteSource source(bytes);
    HeifImage image;
    Status s = ReadHeif(source, "in.heic", &image);
    if (!s.ok()) return s;
    MemoryOutput out;
    s = WriteHeif(image, source, edit, out);
    *written = out.Bytes();
    return s;
}

// The image items of both files have the same bytes, and the written file reads.
void ExpectImageItemsKept(const std::vector<std::uint8_t>& before,
                          const std::vector<std::uint8_t>& after) {
    bmff::ByteSource a(before), b(after);
    HeifImage x, y;
    ASSERT_TRUE(ReadHeif(a, "before", &x).ok());
    Status s = ReadHeif(b, "after", &y);
    ASSERT_TRUE(s.ok()) << s.message;
    s = CheckImageItemsKept(x, a, y, b);
    EXPECT_TRUE(s.ok()) << s.message;
}

std::string PixelsMd5(const std::filesystem::path& file, const TempDir& dir) {
    const auto y4m = dir / "pixels.y4m";
    int status = 0;
    Shell("heif-convert " + Quote(file) + " " + Quote(y4m) + " >/dev/null 2>&1", &status);
    if (status != 0) return "decode failed";
    std::string md5 = Shell("md5sum < " + Quote(y4m));
    std::filesystem::remove(y4m);
    return md5;
}

// exiftool -validate's warnings of each file, in one run.
std::map<std::string, std::set<std::string>> Warnings(
    const std::vector<std::filesystem::path>& files) {
    std::string command = "exiftool -validate -warning -a -s";
    for (const auto& f : files)
        command += " " + Quote(f);
    std::map<std::string, std::set<std::string>> out;
    std::istringstream lines(Shell(command + " 2>/dev/null"));
    std::string current = files.size() == 1 ? files[0].string() : "";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("======== ", 0) == 0)
            current = line.substr(9);
        else if (line.rfind("Warning ", 0) == 0)
            out[current].insert(line);
    }
    return out;
}

bool ContainsBytes(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& n) {
    return std::search(haystack.begin(), haystack.end(), n.begin(), n.end()) != haystack.end();
}

// Sets new EXIF and XMP (made by exiftool on a copy), then removes them, checking each result
// with the oracles.
void CheckEdits(const std::filesystem::path& path) {
    SCOPED_TRACE(path.filename().string());
    TempDir dir;
    const auto original = ReadBytes(path);
    // exiftool edits a copy; its EXIF and XMP are the new values.
    const auto donor = dir / ("donor" + path.extension().string());
    WriteBytes(donor, original);
    Shell(
        "exiftool -q -q -overwrite_original -Make=Written -GPSLatitude=12.5 "
        "-GPSLatitudeRef=S -XMP-xmp:Rating=4 -XMP-dc:Subject=written " +
        Quote(donor));
    const auto tiff = Bytes(Shell("exiftool -b -Exif " + Quote(donor)));
    const auto xmp = Bytes(Shell("exiftool -b -XMP " + Quote(donor)));
    ASSERT_FALSE(tiff.empty());
    ASSERT_FALSE(xmp.empty());

    std::vector<std::uint8_t> set, again, stripped;
    HeifEdit edit{ItemChange::SetTo(tiff), ItemChange::SetTo(xmp)};
    Status s = Edit(original, edit, &set);
    ASSERT_TRUE(s.ok()) << s.message;
    ExpectImageItemsKept(original, set);
    ASSERT_TRUE(Edit(set, edit, &again).ok());
    EXPECT_TRUE(again == set) << "writing twice changed the file";
    s = Edit(set, {ItemChange::Removed(), ItemChange::Removed()}, &stripped);
    ASSERT_TRUE(s.ok()) << s.message;
    ExpectImageItemsKept(original, stripped);
    EXPECT_FALSE(ContainsBytes(stripped, tiff)) << "the EXIF stayed behind";

    const auto setFile = dir / ("set" + path.extension().string());
    const auto strippedFile = dir / ("stripped" + path.extension().string());
    WriteBytes(setFile, set);
    WriteBytes(strippedFile, stripped);
    auto tags =
        ExiftoolTags({setFile, strippedFile}, "-Make -GPSLatitude -Rating -Subject -EXIF:all");
    EXPECT_EQ(tags[setFile.string()]["Make"], "Written");
    EXPECT_EQ(tags[setFile.string()]["GPSLatitude"], "-12.5");
    EXPECT_EQ(tags[setFile.string()]["Rating"], "4");
    EXPECT_EQ(tags[strippedFile.string()].count("Make"), 0u);
    EXPECT_EQ(tags[strippedFile.string()].count("Rating"), 0u);

    // A warning of the original or of exiftool's own edit is not new.
    auto warnings = Warnings({path, donor, setFile, strippedFile});
    auto known = warnings[path.string()];
    known.insert(warnings[donor.string()].begin(), warnings[donor.string()].end());
    for (const auto& file : {setFile, strippedFile})
        for (const auto& w : warnings[file.string()])
            EXPECT_TRUE(known.count(w)) << file.filename() << " new warning: " << w;

    const auto pixels = PixelsMd5(path, dir);
    EXPECT_EQ(PixelsMd5(setFile, dir), pixels);
    EXPECT_EQ(PixelsMd5(strippedFile, dir), pixels);
}

// One test per file, so that each stays short.
class HeifWriterOnFile : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(HeifWriterOnFile, TakesNewMetadataAndKeepsItsPixels) {
    for (const char* tool : {"exiftool", "heif-convert"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    CheckEdits(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, HeifWriterOnFile, testing::ValuesIn(HeifFiles()),
                         [](const testing::TestParamInfo<std::filesystem::path>& file) {
                             std::string name = file.param.filename().string();
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(HeifWriter, ItemsMoveWithTheBoxesTheyLieIn) {
    struct Case {
        const char* name;
        bool mdatBeforeMeta;
        bool exifInIdat;
        bool withoutExif;
    } cases[] = {
        {"meta grows before the image data", false, false, true},
        {"meta grows after the image data", true, false, true},
        {"EXIF replaced before the image data", false, false, false},
        {"EXIF replaced from idat", false, true, false},
        {"EXIF replaced after the image data", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.mdatBeforeMeta = c.mdatBeforeMeta;
        if (c.exifInIdat) f.items[1].method = 1;
        if (c.withoutExif) {
            f.items.pop_back();
            f.references.clear();
        }
        const auto original = f.Build();
        std::vector<std::uint8_t> written;
        const auto tiff = TinyTiff("Brand New");
        Status s = Edit(original, {ItemChange::SetTo(tiff), {}}, &written);
        ASSERT_TRUE(s.ok()) << s.message;
        ExpectImageItemsKept(original, written);
        EXPECT_FALSE(ContainsBytes(written, Text("Old"))) << "the old EXIF stayed behind";

        bmff::ByteSource source(written);
        HeifImage image;
        ASSERT_TRUE(ReadHeif(source, "written", &image).ok());
        ASSERT_EQ(image.ExifItems().size(), 1u);
        EXPECT_EQ(image.references.Targets(kRefDescribes, image.ExifItems()[0]),
                  std::vector<std::uint32_t>{1});
        std::vector<std::uint8_t> read;
        bool found = false;
        ASSERT_TRUE(ReadExif(image, source, &read, &found).ok());
        EXPECT_EQ(read, tiff);
    }
}

TEST(HeifWriter, EditsOverEditsComeBackToTheSameFile) {
    Fixture f;
    const auto original = f.Build();
    const HeifEdit a{ItemChange::SetTo(TinyTiff("First")), ItemChange::SetTo(Text("<a/>"))};
    const HeifEdit b{ItemChange::SetTo(TinyTiff("Second, longer")), ItemChange::Removed()};
    std::vector<std::uint8_t> once, other, back;
    ASSERT_TRUE(Edit(original, a, &once).ok());
    ASSERT_TRUE(Edit(once, b, &other).ok());
    ASSERT_TRUE(Edit(other, a, &back).ok());
    EXPECT_NE(once, other);
    EXPECT_EQ(back, once);
    EXPECT_FALSE(ContainsBytes(back, Text("Second")));
}

TEST(HeifWriter, UnsafeLayoutsAreRefused) {
    struct Case {
        const char* name;
        void (*change)(Fixture&);
        const char* why;
        bool mdatToEnd = false;  // the last box's size written as 0
    } cases[] = {
        // The EXIF item lies inside the image item's data.
        {"shared data", [](Fixture& f) { f.nudgeItem = 2, f.nudgeBy = -40; },
         "metadata item 2 shares its data with item 1"},
        // Found by fuzzing: removing it would leave no image.
        {"the primary item is the EXIF item", [](Fixture& f) { f.primary = 2; },
         "metadata item 2 is the primary item"},
        // Found by fuzzing: the header's size 0 becomes the real size once a box follows.
        {"item over a header rewritten", [](Fixture& f) { f.nudgeItem = 1, f.nudgeBy = -8; },
         "item 1 covers the header of a box whose size is rewritten", true},
        // Found by fuzzing: "to the end" of an empty tail would take in the new mdat.
        {"empty extent at the end",
         [](Fixture& f) {
             f.items.push_back({3, "hvc1", "", {}, 0});
         },
         "item 3 has an empty extent at the end of the file"},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.change(f);
        auto original = f.Build();
        if (c.mdatToEnd) {
            const std::size_t mdat = original.size() - 8 - 40 - f.items[1].data.size();
            std::fill_n(original.begin() + static_cast<std::ptrdiff_t>(mdat), 4, std::uint8_t{0});
        }
        std::vector<std::uint8_t> written;
        Status s = Edit(original, {ItemChange::SetTo(TinyTiff("New")), {}}, &written);
        ASSERT_FALSE(s.ok()) << c.name;
        EXPECT_NE(s.message.find(std::string("in.heic: not written: ") + c.why), std::string::npos)
            << c.name << ": " << s.message;
    }
}

}  // namespace
}  // namespace ipFilesNs::heif
