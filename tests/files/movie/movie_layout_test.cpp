// The write layouts on the project's sample movies: in place, absorbed by a free box, and the
// chunk offset shift, each keeping the media (ffmpeg's stream hash); refusals of fragmented
// movies and movies with two moov boxes; unknown boxes kept byte for byte.
#include <gtest/gtest.h>

#include "bmff/box_reader.h"
#include "files/movie/movie_test_support.h"
#include "meridel_files/file_host.h"
#include "movie/movie_host.h"
#include "support/leak_check.h"

namespace ipFilesNs {
namespace {

using namespace meridel_movie_test;
using bmff::Layout;
using ipHostNs::Value;

std::filesystem::path Sample(const std::string& name) {
    return std::filesystem::path(MERIDEL_EXAMPLES_DIR) / "files" / name;
}

// Shared by three tests: two layout cases write it, the refusal test puts it into movies that may
// not be written, and the unknown box test uses it as the edit whose own box is left out of the
// comparison.
const std::u16string kXyz = u"/moov/udta/\u00A9xyz";
const std::u16string kName = u"/moov/meta/ilst['key:com.apple.quicktime.location.name']";

// A value of type CipVT_Empty stands for erasing the path, so the test then expects the path to be
// absent after reopening rather than equal to a value.
struct LayoutCase {
    const char* sample;
    std::u16string path;
    Value value;
    Layout layout;
};

class MovieLayout : public meridel_test::LeakCheckedTestWithParam<LayoutCase> {};

// Each case edits one path, saves, then checks three independent things: which layout the writer
// chose, that the media packets are unchanged, and that the edit can be read back.
TEST_P(MovieLayout, KeepsTheMediaWhereTheOffsetsSay) {
    const auto& c = GetParam();
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    std::string error;
    auto file = Open(Sample(c.sample), {}, &error);
    ASSERT_TRUE(file) << error;
    if (c.value.type() == CipVT_Empty) {
        ASSERT_TRUE(file->Metadata()->Erase(c.path));
    } else {
        ASSERT_TRUE(file->Metadata()->Put(c.path, c.value));
    }
    // Writing to a separate file leaves the sample as it was, which matters twice: it is the
    // reference for the stream hash, and movie-faststart.mp4 serves two cases.
    auto out = dir / c.sample;
    Status saved = Save(*file, {.output = out});
    ASSERT_TRUE(saved.ok()) << saved.message;
    // The layout belongs to the write just made through this object, so it is asked for after Save
    // and from the same file.
    auto layout = LastMovieLayout(*file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->layout, c.layout) << bmff::LayoutName(layout->layout);
    // ffmpeg finds the packets through the chunk offsets. If moov grew in front of mdat and the
    // table were not moved by the same amount, it would read other bytes and the hash would
    // differ.
    EXPECT_EQ(StreamMd5(out), StreamMd5(Sample(c.sample)));
    // A second Open reads the value from the saved bytes. Asking the first object would only show
    // the edit still held in memory.
    auto again = Open(out, {}, &error);
    ASSERT_TRUE(again) << error;
    if (c.value.type() == CipVT_Empty) {
        EXPECT_FALSE(again->Metadata()->Contains(c.path));
    } else {
        EXPECT_EQ(again->Metadata()->Find(c.path), c.value);
    }
}

// The tests are named by index, 0 to 4. Sample names contain '-' and '.', which gtest does not
// allow in a test name, and one sample occurs twice.
INSTANTIATE_TEST_SUITE_P(Samples, MovieLayout,
                         ::testing::Values(
                             // Media before moov: moov grows at the end of the file.
                             LayoutCase{"movie-tail.mov", kName, Value::String(u"Harbour"),
                                        Layout::InPlace},
                             // Same size: nothing moves although moov comes first.
                             LayoutCase{"movie-faststart.mp4", u"/moov/mvhd/CreationTime",
                                        Value::UInt32(3700000000u), Layout::InPlace},
                             // The free box after moov gives the room, and takes it back.
                             LayoutCase{"movie-reserved.mp4", kXyz,
                                        Value::String(u"+35.6586+139.7454/"), Layout::Absorbed},
                             // No free room: every chunk offset moves by what moov grew.
                             LayoutCase{"movie-faststart.mp4", kXyz,
                                        Value::String(u"+35.6586+139.7454/"), Layout::Shifted},
                             LayoutCase{"movie-small.3gp", u"/moov/udta/auth",
                                        Value::String(u"Somebody"), Layout::Shifted}),
                         [](const auto& test) { return std::to_string(test.index); });

// The three movies can be opened and edited, but not written. The same message fragment is looked
// for in WriteRefusal, before any save, and in the status of the failed Save. In the truncated
// case the mdat header claims 100 bytes while only its 8 header bytes exist.
TEST(MovieRefusal, FragmentedAndDoubleMoovAreNotWritten) {
    auto ftyp = BoxBytes("ftyp", Concat({Text("isom"), Be32(0), Text("isom")}));
    auto moov = BoxBytes("moov", BoxBytes("mvhd", std::vector<std::uint8_t>(100, 0)));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"fragmented", Concat({ftyp, moov, BoxBytes("moof", {}), BoxBytes("mdat", {1})}),
         "fragmented"},
        {"two moov", Concat({ftyp, moov, moov, BoxBytes("mdat", {1})}), "two moov"},
        {"truncated", Concat({ftyp, moov, Be32(100), Text("mdat")}), "truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteBytes(dir / "in.mp4", c.bytes);
        std::string error;
        auto file = Open(dir / "in.mp4", {}, &error);
        // Opening has to succeed here, because the refusal concerns writing alone and the metadata
        // stays readable.
        ASSERT_TRUE(file) << error;
        EXPECT_NE(file->WriteRefusal().find(c.message), std::string::npos) << file->WriteRefusal();
        ASSERT_TRUE(file->Metadata()->Put(kXyz, Value::String(u"+1+2/")));
        Status saved = Save(*file, {});
        EXPECT_FALSE(saved.ok());
        EXPECT_NE(saved.message.find(c.message), std::string::npos) << saved.message;
        // No output path was given to Save, so the input itself is what could have been damaged;
        // it must still hold the exact bytes written above.
        EXPECT_EQ(ReadBytes(dir / "in.mp4"), c.bytes);
        // One entry means in.mp4 is alone in the folder: a refused save leaves no temporary or
        // partial file beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

// Every box an edit does not touch is written as it was: the © texts in Mac Roman, the
// udta/meta in ISO form, XMP_, the zero terminator, the 64-bit mdat header.
TEST(MovieUnknownBoxes, AreKeptByteForByte) {
    auto corpus = CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "corpus missing: " << MERIDEL_CORPUS_DIR;
    for (const char* name : {"mov-pentax-keys-unicode-stripped.mov", "mp4-loci-flir.mp4",
                             "mov-xmp-keywords-description.mov"}) {
        SCOPED_TRACE(name);
        std::string error;
        auto file = Open(corpus / name, {}, &error);
        ASSERT_TRUE(file) << error;
        // The edit makes the writer produce a changed udta, so the neighbouring boxes are compared
        // after a real rewrite and not after a plain copy.
        ASSERT_TRUE(file->Metadata()->Put(kXyz, Value::String(u"+10.0000+020.0000/")));
        std::vector<std::uint8_t> bytes;
        Status r = Render(*file, &bytes);
        ASSERT_TRUE(r.ok()) << r.message;
        // Each tree is later written out together with the source it was read from, so the two
        // sources must stay alive and must not be swapped.
        bmff::ByteSource before(ReadBytes(corpus / name)), after(bytes);
        bmff::BoxTree a, b;
        ASSERT_TRUE(bmff::ReadBoxTree(before, &a).ok());
        ASSERT_TRUE(bmff::ReadBoxTree(after, &b).ok());
        const bmff::Box* ua = a.Find(bmff::kMoov)->Child(bmff::kUdta);
        const bmff::Box* ub = b.Find(bmff::kMoov)->Child(bmff::kUdta);
        ASSERT_TRUE(ua && ub);
        // The tail is not among the children, so the loop below would not notice a change in it.
        EXPECT_EQ(ua->tail, ub->tail);
        // The walk goes over the original's children: a box lost by the write fails the test,
        // while a box added by the edit, such as a new location text, does not.
        for (const auto& child : ua->children) {
            if (child.type == bmff::kXyz) continue;
            const bmff::Box* same = ub->Child(child.type);
            ASSERT_NE(same, nullptr) << bmff::FourCCText(child.type);
            // Comparing the serialized boxes covers header, payload and nested boxes in one step.
            MemoryOutput x, y;
            ASSERT_TRUE(bmff::WriteBox(child, before, x).ok());
            ASSERT_TRUE(bmff::WriteBox(*same, after, y).ok());
            EXPECT_EQ(x.Bytes(), y.Bytes()) << bmff::FourCCText(child.type);
        }
        // Top-level boxes are paired by index, which relies on the write keeping their number and
        // order. A 64-bit size makes the mdat header 16 bytes instead of 8, so a changed form
        // would move the media relative to the header.
        for (std::size_t i = 0; i < a.boxes.size(); ++i)
            if (a.boxes[i].type == bmff::kMdat) {
                EXPECT_EQ(a.boxes[i].sizeForm, b.boxes[i].sizeForm);
            }
    }
}

}  // namespace
}  // namespace ipFilesNs
