// Compaction of a TIFF stream: laid out afresh with every entry kept in its order, blocks and
// values moved with their offsets fixed, a maker note moved whole only where its offsets count
// from itself; and the JPEG write that compacts a block near 64 KB (fixtures that
// tools/make-tiff-fixtures.sh --notes makes from the corpus, each with a real camera's note).
#include "tiff/tiff_compactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

#include "files/still/still_support.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"
#include "support/oracle.h"
#include "tiff/exif_reader.h"
#include "tiff/tag_edits.h"
#include "tiff/tiff_editor.h"
#include "tiff_bytes.h"

namespace meridel_test {
namespace {

using namespace tiffbytes;
using namespace ipFilesNs::tiff;
using ipHostNs::Value;
namespace fs = std::filesystem;

void PutAt(std::vector<std::uint8_t>& v, std::uint64_t at, std::uint32_t n, bool be) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<std::uint8_t>(n >> (8 * (be ? 3 - i : i)));
}

// A note of the "FUJIFILM" form: its directory at 12 holds one text whose offset counts from
// the note; valueAt moves that offset (past the note's end: unsafe to move).
std::vector<std::uint8_t> FujiNote(std::uint32_t valueAt = 30) {
    std::vector<std::uint8_t> n{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0, 0};
    n.insert(n.end(), {1, 0, 0x10, 0, 2, 0, 8, 0, 0, 0});
    for (int i = 0; i < 4; ++i)
        n.push_back(static_cast<std::uint8_t>(valueAt >> (8 * i)));
    n.insert(n.end(), {0, 0, 0, 0});
    const char text[] = "FUJI-XT";
    n.insert(n.end(), text, text + 8);
    return n;
}

// IFD0 with a type-0 entry first, EXIF with the note, GPS, IFD1 with a JPEG thumbnail at the
// end of the stream.
std::vector<std::uint8_t> Sample(const Builder& b, const std::vector<std::uint8_t>& note) {
    auto exif = std::make_shared<Dir>(
        Dir{{b.Rational(0x829A, 1, 250), b.Undefined(0x927C, note)}, {}, {}, {}, {}});
    auto gps = std::make_shared<Dir>(
        Dir{{b.Ascii(0x0001, "N"), {0x0002, 5, 3, std::vector<std::uint8_t>(24, 0x5A)}},
            {},
            {},
            {},
            {}});
    auto ifd1 = std::make_shared<Dir>(
        Dir{{b.Short(0x0103, {6}), b.Long(0x0201, {0}), b.Long(0x0202, {6})}, {}, {}, {}, {}});
    Dir ifd0{{{0x0000, 0, 1, {1, 2, 3, 4}}, b.Ascii(0x010F, "Maker Co"), b.Short(0x0112, {1})},
             exif,
             gps,
             {},
             ifd1};
    auto bytes = b.Build(ifd0);
    if (bytes.size() % 2) bytes.push_back(0);
    const auto at = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), {0xFF, 0xD8, 0x77, 0x77, 0xFF, 0xD9});
    Structure s;
    EXPECT_TRUE(Parse(bytes, &s).ok());
    PutAt(bytes, s.Group("Thumbnail")->Find(0x0201)->entryOffset + 8, at, b.BigEndian());
    return bytes;
}

TEST(TiffCompactor, LaysTheStreamOutAfreshKeepingEveryEntryInItsOrder) {
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "MM" : "II");
        Builder b(be);
        const auto original = Sample(b, FujiNote());
        // An edit that leaves gaps: IFD0 and a grown value go to the end, their old places
        // zeroed, and the GPS latitude is removed.
        Structure s;
        ASSERT_TRUE(Parse(original, &s).ok());
        Editor editor(original, s);
        FieldValue artist{2, 41, std::vector<std::uint8_t>(40, 'a')};
        artist.bytes.push_back(0);
        ASSERT_TRUE(editor.Set("Image", 0x013B, artist).ok());
        ASSERT_TRUE(editor.Remove("GPSInfo", 0x0002).ok());
        std::vector<std::uint8_t> edited;
        EditRecord record;
        ASSERT_TRUE(editor.Finish(&edited, &record).ok());

        CompactResult c;
        ASSERT_TRUE(Compact(edited, &c).ok());
        EXPECT_EQ(c.makerNoteForm, "Fujifilm");
        EXPECT_LT(c.bytes.size(), edited.size());
        Structure x, y;
        ASSERT_TRUE(Parse(edited, &x).ok());
        ASSERT_TRUE(Parse(c.bytes, &y).ok());
        EXPECT_EQ(ReadNumber(c.bytes, 4, 4, be), 8u);
        ASSERT_EQ(x.directories.size(), y.directories.size());
        for (std::size_t i = 0; i < x.directories.size(); ++i) {
            const Directory &d = x.directories[i], &e = y.directories[i];
            EXPECT_EQ(d.path, e.path);
            ASSERT_EQ(d.entries.size(), e.entries.size()) << d.path;
            for (std::size_t k = 0; k < d.entries.size(); ++k) {
                EXPECT_EQ(d.entries[k].tag, e.entries[k].tag) << d.path;
                EXPECT_EQ(d.entries[k].type, e.entries[k].type) << d.path;
                EXPECT_EQ(d.entries[k].count, e.entries[k].count) << d.path;
            }
        }
        // The junk entry keeps its four bytes; the thumbnail and note are found by their
        // pointers, unchanged.
        EXPECT_TRUE(std::equal(c.bytes.begin() + 18, c.bytes.begin() + 22,
                               std::vector<std::uint8_t>{1, 2, 3, 4}.begin()));
        const auto thumb = std::find_if(y.blocks.begin(), y.blocks.end(), [](const Block& k) {
            return k.what == "ifd1 thumbnail 0";
        });
        ASSERT_NE(thumb, y.blocks.end());
        EXPECT_EQ(c.bytes[thumb->offset + 2], 0x77);
        ASSERT_TRUE(y.makerNote);
        const auto note = FujiNote();
        EXPECT_TRUE(std::equal(note.begin(), note.end(), c.bytes.begin() + y.makerNote->offset));
        // No gap is left: the stream holds its values and nothing else.
        EXPECT_EQ(Find(c.bytes, std::vector<std::uint8_t>(24, 0x5A)), -1);
        record.compacted = true;
        EXPECT_TRUE(CompareStructures(edited, c.bytes, record).ok());
        // The same layout a second time: compaction is stable.
        CompactResult again;
        ASSERT_TRUE(Compact(c.bytes, &again).ok());
        EXPECT_EQ(again.bytes, c.bytes);
    }
}

TEST(TiffCompactor, RefusesWhatCannotMoveSafely) {
    Builder b(false);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        const char* message;
    };
    auto pastEnd = Sample(b, FujiNote());
    {
        // The thumbnail's size claims bytes past the stream.
        Structure s;
        ASSERT_TRUE(Parse(pastEnd, &s).ok());
        PutAt(pastEnd, s.Group("Thumbnail")->Find(0x0202)->entryOffset + 8, 4000, false);
    }
    const Case cases[] = {
        {"a note of no listed form", Sample(b, std::vector<std::uint8_t>(40, 0xAB)),
         "only make sense where they are"},
        {"a listed form pointing past itself", Sample(b, FujiNote(200)),
         "(Fujifilm) does not lie whole inside itself: makernote/0x0010"},
        {"a block past the stream", pastEnd, "past the stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompactResult r;
        const auto status = Compact(c.stream, &r);
        ASSERT_FALSE(status.ok());
        EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
    }
}

// The note fixtures, made once for the suite in a scratch folder (empty when they cannot be).
class NoteFixtures {
  public:
    static const fs::path& Dir() {
        static NoteFixtures made;
        return made.dir_;
    }

  private:
    NoteFixtures() {
        const fs::path corpus = MERIDEL_CORPUS_DIR;
        if (!fs::exists(corpus) || !HaveTool("exiftool") || !HaveTool("convert")) return;
        const fs::path dir =
            fs::temp_directory_path() / ("meridel-note-fixtures-" + std::to_string(::getpid()));
        const auto run =
            RunTool({"bash", std::string(MERIDEL_EXAMPLES_DIR) + "/../tools/make-tiff-fixtures.sh",
                     "--notes", dir.string(), corpus.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (run.exitCode != 0) return;
        fs::copy_file(fs::path(MERIDEL_EXAMPLES_DIR) / "files" / "tiff" / "big-exif.jpg",
                      dir / "big-exif.jpg");
        dir_ = dir;
    }
    ~NoteFixtures() {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

std::vector<std::uint8_t> ExifOf(const std::vector<std::uint8_t>& jpeg) {
    const char prefix[] = "Exif\0\0";
    auto at = std::search(jpeg.begin(), jpeg.end(), prefix, prefix + 6);
    EXPECT_NE(at, jpeg.end());
    const std::size_t length = (std::size_t{at[-2]} << 8) | at[-1];
    return {at + 6, at - 2 + static_cast<long>(length)};
}

std::vector<ipFilesNs::ExifEntry> MakerEntries(const std::vector<std::uint8_t>& tiff) {
    ipFilesNs::ExifBlock block;
    EXPECT_TRUE(ReadExif(tiff, &block).ok());
    std::vector<ipFilesNs::ExifEntry> out;
    for (auto& e : block.entries)
        if (e.makerGroup) out.push_back(e);
    return out;
}

class JpegCompaction : public LeakCheckedTest {};

TEST_F(JpegCompaction, ABlockPastOneSegmentMovesOnlyANoteThatCountsFromItself) {
    struct Case {
        const char* fixture;
        const char* refusal;  // empty: compacted
        bool decoded = true;  // the reader decodes the note's entries
    };
    const Case cases[] = {
        {"big-exif.jpg", "", false},  // no maker note, and a GPS position to strip
        {"note-nikon3-mm.jpg", ""},
        {"note-fujifilm.jpg", ""},
        {"note-olympus.jpg", ""},
        {"note-apple.jpg", "", false},
        // Its preview lies after the note, where the note's own offsets name it.
        {"note-nikon3-ii.jpg", "(Nikon3) does not lie whole inside itself"},
        {"note-canon.jpg", "its maker note holds offsets that only make sense where they are"},
        {"note-casio.jpg", "its maker note holds offsets that only make sense where they are"},
        {"note-panasonic.jpg", "its maker note holds offsets that only make sense where they are"},
    };
    // Near 65,300 bytes: the grown IFD0 goes past the segment; compacted, it fits again.
    const std::u16string artist(150, u'a');
    int strippedPositions = 0;
    if (NoteFixtures::Dir().empty()) GTEST_SKIP() << "no corpus, exiftool or ImageMagick";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const fs::path path = dir.path() / c.fixture;
        fs::copy_file(NoteFixtures::Dir() / c.fixture, path);
        const auto original = ReadBytes(path);
        const auto before = ExifOf(original);
        std::string error;
        auto file = ipFilesNs::Open(path, {}, &error);
        ASSERT_NE(file, nullptr) << error;
        // A long Artist and no GPS: past one segment, and the stripped position must not
        // survive as orphaned bytes.
        ASSERT_TRUE(file->Metadata()->Put(u"/app1/ifd/{uint=0x013b}", Value::String(artist)));
        for (const auto& [p, v] : file->Metadata()->Properties())
            if (p.starts_with(u"/app1/ifd/gps/")) file->Metadata()->Erase(p);
        const auto saved = ipFilesNs::Save(*file, {});
        if (*c.refusal) {
            ASSERT_FALSE(saved.ok());
            EXPECT_NE(saved.message.find(c.refusal), std::string::npos) << saved.message;
            EXPECT_EQ(ReadBytes(path), original);
            continue;
        }
        ASSERT_TRUE(saved.ok()) << saved.message;
        const auto after = ExifOf(ReadBytes(path));
        EXPECT_LE(after.size(), 65527u);
        EXPECT_EQ(ReadNumber(after, 4, 4, after[0] == 'M'), 8u);  // laid out afresh
        Structure a, b;
        ASSERT_TRUE(Parse(before, &a).ok());
        ASSERT_TRUE(Parse(after, &b).ok());
        ASSERT_EQ(a.makerNote.has_value(), b.makerNote.has_value());
        if (a.makerNote) {
            EXPECT_TRUE(std::equal(before.begin() + a.makerNote->offset,
                                   before.begin() + a.makerNote->offset + a.makerNote->size,
                                   after.begin() + b.makerNote->offset,
                                   after.begin() + b.makerNote->offset + b.makerNote->size));
        }
        const auto notesBefore = MakerEntries(before), notesAfter = MakerEntries(after);
        ASSERT_EQ(notesBefore.empty(), !c.decoded);
        ASSERT_EQ(notesBefore.size(), notesAfter.size());
        for (std::size_t i = 0; i < notesBefore.size(); ++i) {
            EXPECT_EQ(notesBefore[i].tag, notesAfter[i].tag);
            EXPECT_EQ(notesBefore[i].value.describe(), notesAfter[i].value.describe());
        }
        EXPECT_EQ(b.Group("GPSInfo"), nullptr);
        if (const Directory* gps = a.Group("GPSInfo"))
            if (const Entry* lat = gps->Find(0x0002); lat && !lat->inlineValue) {
                const auto raw = ValueBytes(before, *lat);
                EXPECT_EQ(std::search(after.begin(), after.end(), raw.begin(), raw.end()),
                          after.end());
                ++strippedPositions;
            }
    }
    EXPECT_GT(strippedPositions, 0);
}

}  // namespace
}  // namespace meridel_test
