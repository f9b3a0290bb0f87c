// The EXIF reader of the TIFF structure layer against Exiv2's reading of the same bytes, over
// the corpus stills and the samples: every entry outside the maker note equal (group, tag, type
// and value), and every maker-note entry the own reader decodes equal to Exiv2's entry of the
// same group and tag where Exiv2 keeps one there. The intended differences are listed below.
#include "tiff/exif_reader.h"

#include <gtest/gtest.h>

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
        // The raw file's maker note lies in its preview: located from the file's start.
        {"rw2-panasonic-dmc-lx3-stripped.rw2", {"maker note location"}},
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

}  // namespace
