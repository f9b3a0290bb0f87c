// Writes of RW2 raw files: the edit goes to both places its EXIF lies (the raw IFD0 and the
// preview JPEG the raw IFD0 embeds), and nothing that is not changed moves: the raw data, the
// maker note inside the preview and every byte outside what changed stay where they were.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "files/still/still_support.h"
#include "meridel_files/file_host.h"
#include "meridel_host/utf.h"
#include "support/leak_check.h"
#include "tiff/tiff_structure.h"

namespace meridel_test {
namespace {

using ipHostNs::Value;
namespace fs = std::filesystem;
namespace tiff = ipFilesNs::tiff;

constexpr const char* kStandIn = "rw2-panasonic-dmc-lx3-stripped.rw2";

// The stand-in with a GPS position in both copies of its EXIF, made by exiftool once per run
// (a corpus file's copy is not kept in the repository); empty when it cannot be made.
class MadeGpsFixture {
  public:
    MadeGpsFixture() {
        const fs::path standIn = fs::path(MERIDEL_CORPUS_DIR) / kStandIn;
        const fs::path out =
            fs::temp_directory_path() / ("meridel-rw2-gps-" + std::to_string(::getpid()) + ".rw2");
        std::error_code ec;
        fs::remove(out, ec);
        if (!fs::exists(standIn, ec)) return;
        const std::string command =
            "exiftool -q -q -GPSLatitude=35.6586 -GPSLatitudeRef=N -GPSLongitude=139.7454 "
            "-GPSLongitudeRef=E -GPSAltitude=25 -GPSAltitudeRef=0 -o '" +
            out.string() + "' '" + standIn.string() + "' 2>/dev/null";
        if (std::system(command.c_str()) == 0 && fs::exists(out, ec)) path_ = out;
    }
    ~MadeGpsFixture() {
        std::error_code ec;
        if (!path_.empty()) fs::remove(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

fs::path GpsFixture() {
    static const MadeGpsFixture made;
    return made.path();
}

#define SKIP_WITHOUT_GPS_FIXTURE() \
    if (GpsFixture().empty()) GTEST_SKIP() << "the corpus's RW2 stand-in or exiftool is missing"

// The parts of an RW2 a test looks at: the raw structure, the preview's place in the file and
// its EXIF stream's structure.
struct Rw2Parts {
    tiff::Structure raw;
    std::uint64_t previewAt = 0, previewSize = 0;
    std::vector<std::uint8_t> exif;  // the preview's first EXIF block (TIFF stream)
    tiff::Structure preview;
    std::uint64_t rawDataAt = 0;
};

Rw2Parts PartsOf(const std::vector<std::uint8_t>& file) {
    Rw2Parts p;
    EXPECT_TRUE(tiff::Parse(file, &p.raw).ok());
    const tiff::Directory* ifd0 = p.raw.Group("Image");
    if (ifd0 == nullptr) return p;
    if (const tiff::Entry* e = ifd0->Find(0x002E)) {
        p.previewAt = e->valueOffset;
        p.previewSize = e->valueSize;
    }
    if (const tiff::Entry* e = ifd0->Find(0x0118))
        p.rawDataAt = tiff::ReadNumber(file, e->valueOffset, 4, p.raw.bigEndian);
    // The preview's first APP1 EXIF segment.
    std::size_t at = static_cast<std::size_t>(p.previewAt) + 2;
    const std::size_t end = static_cast<std::size_t>(p.previewAt + p.previewSize);
    while (at + 10 <= end && file[at] == 0xFF) {
        const std::size_t length = (std::size_t{file[at + 2]} << 8) | file[at + 3];
        if (file[at + 1] == 0xE1 &&
            std::equal(file.begin() + static_cast<long>(at + 4),
                       file.begin() + static_cast<long>(at + 10), "Exif\0\0")) {
            p.exif.assign(file.begin() + static_cast<long>(at + 10),
                          file.begin() + static_cast<long>(at + 2 + length));
            break;
        }
        at += 2 + length;
    }
    EXPECT_TRUE(tiff::Parse(p.exif, &p.preview).ok());
    return p;
}

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> s) {
    return {s.begin(), s.end()};
}

class Rw2Write : public LeakCheckedTest {};

// The stand-in takes a GPS position, an artist and a rating: the raw IFD0 and the preview both
// gain the GPS directory; the grown preview goes to the end of the file and its old bytes are
// zeroed; every other byte over the original's length is the same, except the raw IFD0's
// rewritten table and the header's pointer to it.
TEST_F(Rw2Write, AddedValuesGoToBothCopiesAndNothingElseMoves) {
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_GPS_FIXTURE();
    std::map<std::u16string, Value> gps;
    {
        std::string error;
        auto source = ipFilesNs::Open(GpsFixture(), {}, &error);
        ASSERT_NE(source, nullptr) << error;
        for (const auto& [p, v] : source->Metadata()->Properties())
            if (p.starts_with(u"/ifd/gps/")) gps.emplace(p, v);
        ASSERT_GE(gps.size(), 6u);
    }
    TempDir dir;
    const fs::path path = dir.Copy(kStandIn);
    const auto original = ReadBytes(path);
    const Rw2Parts was = PartsOf(original);
    ASSERT_TRUE(was.preview.makerNote.has_value());
    {
        std::string error;
        auto file = ipFilesNs::Open(path, {}, &error);
        ASSERT_NE(file, nullptr) << error;
        EXPECT_TRUE(file->WriteRefusal().empty());
        for (const auto& [p, v] : gps)
            ASSERT_TRUE(file->Metadata()->Put(p, v));
        ASSERT_TRUE(file->Metadata()->Put(u"/ifd/{uint=0x013b}", Value::String(u"Meridel")));
        ASSERT_TRUE(file->Metadata()->Put(u"/ifd/{uint=0x4746}", Value::UInt16(4)));
        const auto saved = ipFilesNs::Save(*file, {});
        ASSERT_TRUE(saved.ok()) << saved.message;
    }
    const auto written = ReadBytes(path);
    const Rw2Parts now = PartsOf(written);
    ASSERT_NE(now.raw.Group("GPSInfo"), nullptr);
    ASSERT_NE(now.preview.Group("GPSInfo"), nullptr);
    EXPECT_NE(now.preview.Group("Image")->Find(0x013B), nullptr);
    EXPECT_NE(now.preview.Group("Image")->Find(0x4746), nullptr);
    // The preview grew: appended, the old place zeroed.
    EXPECT_GE(now.previewAt, original.size());
    EXPECT_TRUE(std::all_of(written.begin() + static_cast<long>(was.previewAt),
                            written.begin() + static_cast<long>(was.previewAt + was.previewSize),
                            [](std::uint8_t b) { return b == 0; }));
    // The maker note: the same bytes at the same offset of the preview's stream.
    ASSERT_TRUE(now.preview.makerNote.has_value());
    EXPECT_EQ(now.preview.makerNote->offset, was.preview.makerNote->offset);
    auto note = [](const Rw2Parts& p) {
        return Bytes(std::span<const std::uint8_t>(p.exif).subspan(p.preview.makerNote->offset,
                                                                   p.preview.makerNote->size));
    };
    EXPECT_EQ(note(now), note(was));
    // Over the original's length, only the header's pointer, IFD0's old table and the old
    // preview differ; the raw data is among what stays.
    const tiff::Directory* ifd0 = was.raw.Group("Image");
    auto allowed = [&](std::size_t i) {
        return (i >= 4 && i < 8) || (i >= ifd0->offset && i < ifd0->offset + ifd0->Size()) ||
               (i >= was.previewAt && i < was.previewAt + was.previewSize);
    };
    ASSERT_GT(was.rawDataAt, 0u);
    EXPECT_GE(was.rawDataAt, was.previewAt + was.previewSize);
    for (std::size_t i = 0; i < original.size(); ++i)
        if (!allowed(i)) {
            ASSERT_EQ(written[i], original[i]) << "byte " << i;
        }
    // Read back: one value for the model, from either copy.
    std::string error;
    auto back = ipFilesNs::Open(path, {}, &error);
    ASSERT_NE(back, nullptr) << error;
    for (const auto& [p, v] : gps)
        EXPECT_TRUE(back->Metadata()->Contains(p)) << ipHostNs::Utf8FromUtf16(p);
    EXPECT_EQ(back->Metadata()->Find(u"/ifd/{uint=0x013b}"), Value::String(u"Meridel"));
}

// Removing the GPS position of a file that holds it twice leaves no copy of it anywhere, and a
// change that fits (the orientation, in both IFD0s) is written in place: the file keeps its
// length and the preview its place.
TEST_F(Rw2Write, RemovalsLeaveNoCopyAndSharedTagsChangeInBothIfd0s) {
    SKIP_WITHOUT_GPS_FIXTURE();
    TempDir dir;
    const fs::path path = dir.path() / "gps.rw2";
    fs::copy_file(GpsFixture(), path);
    const auto original = ReadBytes(path);
    const Rw2Parts was = PartsOf(original);
    ASSERT_NE(was.raw.Group("GPSInfo"), nullptr);
    ASSERT_NE(was.preview.Group("GPSInfo"), nullptr);
    const auto latitude = Bytes(tiff::ValueBytes(was.exif, *was.preview.Group("GPSInfo")->Find(2)));
    {
        std::string error;
        auto file = ipFilesNs::Open(path, {}, &error);
        ASSERT_NE(file, nullptr) << error;
        ASSERT_TRUE(file->Metadata()->Contains(u"/ifd/panasonicraw/{uint=0x0112}"));
        for (const auto& [p, v] : file->Metadata()->Properties())
            if (p.starts_with(u"/ifd/gps/")) file->Metadata()->Erase(p);
        ASSERT_TRUE(file->Metadata()->Put(u"/ifd/{uint=0x0112}", Value::UInt16(6)));
        const auto saved = ipFilesNs::Save(*file, {});
        ASSERT_TRUE(saved.ok()) << saved.message;
    }
    const auto written = ReadBytes(path);
    const Rw2Parts now = PartsOf(written);
    EXPECT_EQ(written.size(), original.size());
    EXPECT_EQ(now.previewAt, was.previewAt);
    EXPECT_EQ(now.raw.Group("GPSInfo"), nullptr);
    EXPECT_EQ(now.preview.Group("GPSInfo"), nullptr);
    EXPECT_EQ(std::search(written.begin(), written.end(), latitude.begin(), latitude.end()),
              written.end());
    for (const tiff::Structure* s : {&now.raw, &now.preview}) {
        const tiff::Entry* o = s->Group("Image")->Find(0x0112);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(tiff::ReadNumber(s == &now.raw ? written : now.exif, o->valueOffset, 2, false),
                  6u);
    }
    std::string error;
    auto back = ipFilesNs::Open(path, {}, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->Metadata()->Find(u"/ifd/panasonicraw/{uint=0x0112}")->numbers(),
              std::vector<std::uint64_t>{6});
}

// The raw IFD0's own tags (where the raw data and the preview lie, the compression, the sensor)
// are the raw image's structure: an edit of them is not written (as a TIFF's image structure is
// not) and the file keeps its bytes.
TEST_F(Rw2Write, TheRawImageStructureIsNotWritten) {
    SKIP_WITHOUT_GPS_FIXTURE();
    for (std::uint16_t tag : {0x002E, 0x0118, 0x000B, 0x0002}) {
        SCOPED_TRACE(tag);
        TempDir dir;
        const fs::path path = dir.path() / "gps.rw2";
        fs::copy_file(GpsFixture(), path);
        const auto original = ReadBytes(path);
        std::string error;
        auto file = ipFilesNs::Open(path, {}, &error);
        ASSERT_NE(file, nullptr) << error;
        const std::string hex = tiff::TagHex(tag);
        const std::u16string p =
            u"/ifd/panasonicraw/{uint=" + std::u16string(hex.begin(), hex.end()) + u"}";
        ASSERT_TRUE(file->Metadata()->Contains(p));
        ASSERT_TRUE(file->Metadata()->Put(p, Value::UInt32(16)));
        (void)ipFilesNs::Save(*file, {});
        EXPECT_EQ(ReadBytes(path), original);
    }
}

// A preview whose EXIF segment claims more bytes than the preview holds is damage: an edit that
// must go there is refused naming it, and the file and its folder stay as they were.
TEST_F(Rw2Write, ADamagedPreviewIsRefused) {
    SKIP_WITHOUT_GPS_FIXTURE();
    TempDir dir;
    const fs::path path = dir.path() / "damaged.rw2";
    auto bytes = ReadBytes(GpsFixture());
    const Rw2Parts parts = PartsOf(bytes);
    ASSERT_EQ(bytes[parts.previewAt + 3], 0xE1);
    bytes[parts.previewAt + 4] = 0xFF;  // the APP1 length: past the preview's end
    bytes[parts.previewAt + 5] = 0xF0;
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    std::string error;
    auto file = ipFilesNs::Open(path, {}, &error);
    ASSERT_NE(file, nullptr) << error;
    ASSERT_TRUE(file->Metadata()->Put(u"/ifd/{uint=0x013b}", Value::String(u"Meridel")));
    const auto saved = ipFilesNs::Save(*file, {});
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.message.find("preview JPEG is damaged"), std::string::npos) << saved.message;
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace meridel_test
