// The EXIF reader of the TIFF structure layer against Exiv2's reading of the same bytes, over
// the corpus stills and the samples: every entry outside the maker note equal (group, tag, type
// and value), and every maker-note entry the own reader decodes equal to Exiv2's entry of the
// same group and tag where Exiv2 keeps one there. The intended differences are listed below.
#include "tiff/exif_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "exiv2/exif_io.h"
#include "jpeg/jpeg_file.h"
#include "still/still_loader.h"
#include "tiff_bytes.h"

namespace {

namespace fs = std::filesystem;
using ipFilesNs::ExifBlock;
using ipFilesNs::ExifEntry;

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Key = std::pair<std::string, std::uint16_t>;

std::map<Key, const ExifEntry*> ByKey(const ExifBlock& b, bool maker) {
    std::map<Key, const ExifEntry*> out;
    for (const auto& e : b.entries)
        if (e.makerGroup == maker && e.group != "MakerNote") out.emplace(Key{e.group, e.tag}, &e);
    return out;
}

std::string Hex(std::uint16_t tag) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04x", tag);
    return buf;
}

// Differences between the two readings, one line each; empty when they agree.
std::vector<std::string> Differences(const ExifBlock& exiv2, const ExifBlock& own) {
    std::vector<std::string> out;
    const auto theirs = ByKey(exiv2, false), ours = ByKey(own, false);
    for (const auto& [k, e] : theirs) {
        auto it = ours.find(k);
        if (it == ours.end()) {
            out.push_back("missing " + k.first + "." + Hex(k.second));
        } else if (!(it->second->value == e->value) || it->second->tiffType != e->tiffType) {
            out.push_back("differs " + k.first + "." + Hex(k.second) + ": " + e->value.describe() +
                          " type " + std::to_string(e->tiffType) + " / " +
                          it->second->value.describe() + " type " +
                          std::to_string(it->second->tiffType));
        }
    }
    for (const auto& [k, e] : ours)
        if (!theirs.count(k)) out.push_back("extra " + k.first + "." + Hex(k.second));
    // The maker note: same main group, same location, and the own entries equal Exiv2's.
    if (exiv2.makerNote.present && own.makerNote.present) {
        if (exiv2.makerNote.group != own.makerNote.group)
            out.push_back("maker group " + exiv2.makerNote.group + " / " + own.makerNote.group);
        if (exiv2.makerNote.offset != own.makerNote.offset ||
            exiv2.makerNote.bigEndian != own.makerNote.bigEndian)
            out.push_back("maker note location");
        const auto theirNote = ByKey(exiv2, true);
        for (const auto& [k, e] : ByKey(own, true)) {
            auto it = theirNote.find(k);
            if (it != theirNote.end() && !(it->second->value == e->value))
                out.push_back("maker differs " + k.first + "." + Hex(k.second) + ": " +
                              it->second->value.describe() + " / " + e->value.describe());
        }
    } else if (own.makerNote.present) {
        out.push_back("maker note decoded only by the own reader: " + own.makerNote.group);
    } else if (exiv2.makerNote.present) {
        out.push_back("maker note decoded only by Exiv2: " + exiv2.makerNote.group);
    }
    return out;
}

struct Reading {
    ExifBlock exiv2, own;
    bool ownOk = false, exiv2Ok = false;
    ipFilesNs::TiffFileData exiv2File, ownFile;  // TIFF family: IPTC and XMP as well
};

bool IsTiffFamily(const fs::path& p) {
    static const std::set<std::string> kinds = {".tif", ".tiff", ".dng", ".cr2",
                                                ".nef", ".arw",  ".rw2"};
    return kinds.count(p.extension().string()) > 0;
}

std::optional<Reading> Read(const fs::path& p) {
    const auto bytes = ReadAll(p);
    Reading r;
    if (p.extension() == ".jpg" || p.extension() == ".jpeg") {
        ipFilesNs::JpegFile jpeg;
        if (!ipFilesNs::JpegFile::Parse(bytes, &jpeg, ipFilesNs::JpegParseMode::Salvage).ok())
            return std::nullopt;
        auto tiff = jpeg.Exif();
        if (!tiff) return std::nullopt;
        r.exiv2Ok = ipFilesNs::DecodeExif(*tiff, &r.exiv2).ok();
        r.ownOk = ipFilesNs::tiff::ReadExif(*tiff, &r.own).ok();
        return r;
    }
    if (!IsTiffFamily(p)) return std::nullopt;
    r.exiv2Ok = ipFilesNs::ReadTiffFile(bytes, &r.exiv2File).ok();
    r.exiv2 = r.exiv2File.exif;
    std::vector<std::string> notes;
    r.ownOk = ipFilesNs::ReadTiffStream(bytes, &r.ownFile, &notes).ok();
    r.own = r.ownFile.exif;
    return r;
}

std::vector<fs::path> Stills() {
    std::vector<fs::path> out;
    for (const fs::path& dir :
         {fs::path(MERIDEL_CORPUS_DIR), fs::path(MERIDEL_CORPUS_DIR) / ".." / "corpus-formats"}) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Where the readings differ by design, per file: the own reader follows the file (and
// exiftool's reading of it) where Exiv2 guesses.
const std::map<std::string, std::set<std::string>>& IntendedDifferences() {
    static const std::map<std::string, std::set<std::string>> known = {
        // Values that lie past the end of a truncated file: not read (exiftool: "Error reading
        // value"); Exiv2 gives them as bytes it did not have.
        {"arw-sony-a7iii-stripped.arw",
         {"missing Photo.0x927c", "missing Photo.0x9286", "missing Photo.0xa404",
          "missing Photo.0xa434"}},
        // The raw file's maker note and thumbnail lie in its preview: located from the file's
        // start (Exiv2 gives the thumbnail's offset in the preview's stream).
        {"rw2-panasonic-dmc-lx3-stripped.rw2",
         {"maker note location",
          "differs Thumbnail.0x0201: uint32 10428 type 4 / uint32 11976 type 4"}},
        {"dng-odd-pentax-k-x-bad-focallength-offset-named-jpg.jpg", {"missing Photo.0x920a"}},
    };
    return known;
}

bool Intended(const std::string& file, const std::string& difference) {
    auto it = IntendedDifferences().find(file);
    if (it != IntendedDifferences().end() && it->second.count(difference)) return true;
    // IFD1 of this file has entries of no TIFF type where Exiv2 reads garbage as a thumbnail
    // directory; its interoperability directory holds 768 entries (as exiftool reads it too).
    if (file == "jpeg-odd-nikon-d70-bad-ifd1-format.jpg")
        return difference.starts_with("missing Thumbnail.") || difference.starts_with("extra Iop.");
    return false;
}

TEST(ExifReader, ReadsWhatExiv2ReadsOverTheCorpus) {
    int compared = 0, makerNotes = 0;
    for (const auto& p : Stills()) {
        auto r = Read(p);
        if (!r) continue;
        const std::string name = p.filename().string();
        SCOPED_TRACE(name);
        ASSERT_EQ(r->ownOk, r->exiv2Ok);
        ++compared;
        if (r->own.makerNote.present) ++makerNotes;
        for (const auto& d : Differences(r->exiv2, r->own))
            EXPECT_TRUE(Intended(name, d)) << d;
        if (!IsTiffFamily(p)) continue;
        EXPECT_EQ(r->ownFile.xmp, r->exiv2File.xmp);
        ASSERT_EQ(r->ownFile.iptc.size(), r->exiv2File.iptc.size());
        for (std::size_t i = 0; i < r->ownFile.iptc.size(); ++i) {
            EXPECT_EQ(r->ownFile.iptc[i].record, r->exiv2File.iptc[i].record);
            EXPECT_EQ(r->ownFile.iptc[i].dataset, r->exiv2File.iptc[i].dataset);
            EXPECT_EQ(r->ownFile.iptc[i].value, r->exiv2File.iptc[i].value);
        }
    }
    if (compared == 0) GTEST_SKIP() << "no corpus";
    EXPECT_GT(makerNotes, 10);  // the makes' notes are decoded, not only kept as bytes
}

// ---- maker notes of the known layouts, on small made streams ---------------------------------

using meridel_test::tiffbytes::Builder;
using meridel_test::tiffbytes::Dir;

struct NoteEntry {
    std::uint16_t tag, type;
    std::uint32_t count;
    std::vector<std::uint8_t> value;  // in the note's byte order
};

void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v, unsigned n, bool be) {
    for (unsigned i = 0; i < n; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * (be ? n - 1 - i : i)));
}

// A directory at `at` of a window that begins with `prefix`, values after its table, offsets
// counted from the window's start.
std::vector<std::uint8_t> NoteWindow(std::vector<std::uint8_t> prefix, std::size_t at, bool be,
                                     const std::vector<NoteEntry>& entries) {
    std::vector<std::uint8_t> out = std::move(prefix);
    out.resize(at + 2 + 12 * entries.size() + 4, 0);
    Put(out, at, static_cast<std::uint32_t>(entries.size()), 2, be);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const std::size_t slot = at + 2 + 12 * i;
        Put(out, slot, e.tag, 2, be);
        Put(out, slot + 2, e.type, 2, be);
        Put(out, slot + 4, e.count, 4, be);
        if (e.value.size() <= 4) {
            std::copy(e.value.begin(), e.value.end(), out.begin() + static_cast<long>(slot + 8));
        } else {
            Put(out, slot + 8, static_cast<std::uint32_t>(out.size()), 4, be);
            out.insert(out.end(), e.value.begin(), e.value.end());
        }
    }
    return out;
}

std::vector<std::uint8_t> Text(const std::string& s) {
    std::vector<std::uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

std::vector<std::uint8_t> Shorts(std::vector<std::uint16_t> items, bool be) {
    std::vector<std::uint8_t> v(items.size() * 2);
    for (std::size_t i = 0; i < items.size(); ++i)
        Put(v, 2 * i, items[i], 2, be);
    return v;
}

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Nikon's note: its own TIFF header 10 bytes in, offsets from that header.
std::vector<std::uint8_t> NikonNote(bool be, std::uint32_t ifd = 8) {
    std::vector<std::uint8_t> header = be ? Bytes({"MM\0\x2a", 4}) : Bytes({"II\x2a\0", 4});
    header.resize(8);
    Put(header, 4, ifd, 4, be);
    auto window = NoteWindow(
        header, 8, be, {{0x0002, 3, 2, Shorts({0, 200}, be)}, {0x001d, 2, 8, Text("1234567")}});
    // Sized once and filled: GCC 12's -O2 array-bounds check misreads a growing insert here.
    constexpr std::string_view kPrefix("Nikon\0\x02\x10\0\0", 10);
    std::vector<std::uint8_t> note(kPrefix.size() + window.size());
    std::copy(kPrefix.begin(), kPrefix.end(), note.begin());
    std::copy(window.begin(), window.end(), note.begin() + kPrefix.size());
    return note;
}

// Olympus's note: the directory at byte 12, offsets from the note; 0x2010 the equipment IFD.
std::vector<std::uint8_t> OlympusNote(bool be) {
    const std::size_t equipmentAt = 64;
    std::vector<std::uint8_t> pointer(4);
    Put(pointer, 0, static_cast<std::uint32_t>(equipmentAt), 4, be);
    auto note =
        NoteWindow(Bytes({be ? "OLYMPUS\0MM\x03\0" : "OLYMPUS\0II\x03\0", 12}), 12, be,
                   {{0x0200, 4, 1, std::vector<std::uint8_t>(4, 0)}, {0x2010, 13, 1, pointer}});
    note.resize(equipmentAt, 0);
    auto sub = NoteWindow(note, equipmentAt, be, {{0x0101, 2, 6, Text("OLY42")}});
    return sub;
}

std::vector<std::uint8_t> FujifilmNote() {
    std::vector<std::uint8_t> head = Bytes("FUJIFILM");
    head.resize(12);
    Put(head, 8, 12, 4, false);
    return NoteWindow(head, 12, false, {{0x0010, 2, 9, Text("FX123456")}});
}

std::vector<std::uint8_t> StreamWithNote(bool be, const std::string& make,
                                         std::vector<std::uint8_t> note) {
    Builder b(be);
    auto exif = std::make_shared<Dir>(Dir{{b.Undefined(0x927C, std::move(note))}, {}, {}, {}, {}});
    return b.Build(Dir{{b.Ascii(0x010F, make)}, exif, {}, {}, {}});
}

const ExifEntry* Find(const ExifBlock& b, std::string_view group, std::uint16_t tag) {
    for (const auto& e : b.entries)
        if (e.group == group && e.tag == tag) return &e;
    return nullptr;
}

TEST(ExifReader, DecodesTheKnownMakesNotesInEitherByteOrder) {
    struct Case {
        const char* name;
        bool mainBigEndian;
        std::string make;
        std::vector<std::uint8_t> note;
        std::string group;
        bool noteBigEndian;
        std::string subGroup;  // the group holding the text tag
        std::uint16_t textTag;
        std::u16string text;
    };
    const Case cases[] = {
        {"Nikon, note big-endian in a little-endian block", false, "NIKON CORPORATION",
         NikonNote(true), "Nikon3", true, "Nikon3", 0x001d, u"1234567"},
        {"Nikon, note little-endian in a big-endian block", true, "NIKON CORPORATION",
         NikonNote(false), "Nikon3", false, "Nikon3", 0x001d, u"1234567"},
        {"Olympus with its equipment directory", true, "OLYMPUS IMAGING CORP.", OlympusNote(false),
         "Olympus2", false, "OlympusEq", 0x0101, u"OLY42"},
        {"Fujifilm, always little-endian", true, "FUJIFILM", FujifilmNote(), "Fujifilm", false,
         "Fujifilm", 0x0010, u"FX123456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stream = StreamWithNote(c.mainBigEndian, c.make, c.note);
        ExifBlock block;
        ASSERT_TRUE(ipFilesNs::tiff::ReadExif(stream, &block).ok());
        ASSERT_TRUE(block.makerNote.present);
        EXPECT_EQ(block.makerNote.group, c.group);
        EXPECT_EQ(block.makerNote.bigEndian, c.noteBigEndian);
        const long at = meridel_test::tiffbytes::Find(stream, c.note);
        EXPECT_EQ(static_cast<long>(block.makerNote.offset), at);
        const ExifEntry* text = Find(block, c.subGroup, c.textTag);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->makerGroup);
        EXPECT_TRUE(text->value == ipHostNs::Value::String(c.text)) << text->value.describe();
        if (c.group == "Nikon3") {
            const ExifEntry* shorts = Find(block, "Nikon3", 0x0002);
            ASSERT_NE(shorts, nullptr);
            EXPECT_TRUE(shorts->value == ipHostNs::Value::Array(CipVT_UInt16, {0, 200}))
                << shorts->value.describe();
        }
    }
}

TEST(ExifReader, ANoteThatDoesNotReadStaysBytes) {
    // The directory offset points past the note; a make without a known layout.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"NIKON CORPORATION", NikonNote(true, 4000)},
        {"Maker Co", Bytes("ABCDEFGHIJKLMNOPQRSTUVWX")},
    };
    for (const auto& [make, note] : cases) {
        SCOPED_TRACE(make);
        const auto stream = StreamWithNote(false, make, note);
        ExifBlock block;
        ASSERT_TRUE(ipFilesNs::tiff::ReadExif(stream, &block).ok());
        EXPECT_FALSE(block.makerNote.present);
        for (const auto& e : block.entries)
            EXPECT_FALSE(e.makerGroup) << e.group;
        const ExifEntry* raw = Find(block, "Photo", 0x927C);
        ASSERT_NE(raw, nullptr);
        EXPECT_TRUE(raw->value == ipHostNs::Value::Bytes(note));
    }
}

// A structure the layer does not trust (IFD0 links to itself) is refused for writing, but read
// as the metadata library reads it, with a note; the file still opens with its tags.
TEST(ExifReader, AStructureTheLayerRefusesIsStillRead) {
    Builder b(false);
    auto stream = b.Build(Dir{{b.Ascii(0x010F, "Maker Co"), b.Short(0x0112, {6})}, {}, {}, {}, {}});
    Put(stream, 8 + 2 + 12 * 2, 8, 4, false);  // IFD0's next link: IFD0 again
    ExifBlock own;
    ASSERT_FALSE(ipFilesNs::tiff::ReadExif(stream, &own).ok());
    ipFilesNs::TiffFileData data;
    std::vector<std::string> notes;
    ASSERT_TRUE(ipFilesNs::ReadTiffStream(stream, &data, &notes).ok());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("EXIF read by the metadata library")) << notes[0];
    const ExifEntry* orientation = Find(data.exif, "Image", 0x0112);
    ASSERT_NE(orientation, nullptr);
    EXPECT_TRUE(orientation->value == ipHostNs::Value::UInt16(6));
}

}  // namespace
