// The format registry: which row a file's first bytes and name pick, and what Open does with a
// format that is known but not read (it names it, and never reads it as another format).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "files/still/still_support.h"
#include "formats/format_registry.h"
#include "meridel_files/file_host.h"
#include "meridel_files/formats.h"
#include "support/leak_check.h"

namespace meridel_test {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;
using ipFilesNs::FileFamily;

// The view carries its length, so a literal with the `sv` suffix keeps its NUL bytes; a plain
// literal would end at the first one.
Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only lengthens: data already at `size` or beyond is returned unchanged.
Bytes Padded(Bytes b, std::size_t size = 64) {
    if (b.size() < size) b.resize(size, 0);
    return b;
}

Bytes BigEndian32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// An ftyp box with a major brand and compatible brands, then an empty mdat.
Bytes Ftyp(std::string_view major, std::vector<std::string_view> compatible = {}) {
    Bytes payload = Text(major);
    payload.resize(8, 0);  // minor version
    for (auto c : compatible)
        payload = Cat(payload, Text(c));
    // A box's length includes its own 8-byte header. With a major brand, the version and two
    // compatible brands the payload is 16 bytes and the length 24. The mdat that follows has
    // length 8, a header with nothing in it.
    Bytes box = Cat(BigEndian32(static_cast<std::uint32_t>(8 + payload.size())), Text("ftyp"));
    return Cat(Cat(box, payload), Cat(BigEndian32(8), Text("mdat")));
}

// A little-endian TIFF header, then `at8` at byte 8 (IFD0 offset 8 unless given).
Bytes LittleTiff(Bytes at8 = {0, 0, 0, 0, 0, 0}) {
    // The default six zeros are an IFD with no entries and no next IFD: a valid TIFF with no tag
    // to tell a raw format by.
    return Padded(Cat(Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}, at8));
}

// Family and format together sort the cases into three groups: a family means the format is read,
// None with a name means known but not supported, and None with "" means nothing was recognized.
// UnsupportedCases picks the middle group by this rule.
struct SniffCase {
    const char* label;
    const char* name;
    Bytes bytes;
    const char* format;  // the row's name; "" for none
    FileFamily family;   // None for a format that is not read
};

std::vector<SniffCase> SniffCases() {
    // Tag bytes 0x12 0xC6 are 0xC612, low byte first. The four value bytes fit in the entry
    // itself, so no offset is needed and the table is complete in 18 bytes.
    const Bytes dngIfd = {1, 0, 0x12, 0xC6, 1, 0, 4, 0, 0, 0, 1, 4, 0, 0, 0, 0, 0, 0};
    // Several rows share the same plain TIFF bytes, so that only the name decides, as for a.NEF,
    // a.DNG and a.IIQ; upper case must work there too. Others carry a misleading name, so that the
    // bytes have to win: HEIC brands in a.mp4, an MP4 in a.mov, or a CR2 marker in a.tif.
    return {
        {"jpeg", "a.bin", Padded({0xFF, 0xD8, 0xFF, 0xE0}), "JPEG", FileFamily::Still},
        {"tiff", "a.tif", LittleTiff(), "TIFF", FileFamily::Still},
        {"tiffBigEndian", "a", Padded({'M', 'M', 0, 42, 0, 0, 0, 8}), "TIFF", FileFamily::Still},
        {"cr2", "a.tif", LittleTiff(Text("CR\2\0"sv)), "CR2 raw", FileFamily::Still},
        {"nefByName", "a.NEF", LittleTiff(), "NEF raw", FileFamily::Still},
        {"arwByName", "x/a.sr2", LittleTiff(), "ARW raw", FileFamily::Still},
        {"dngByTag", "a.tif", LittleTiff(dngIfd), "DNG", FileFamily::Still},
        {"dngByName", "a.DNG", LittleTiff(), "DNG", FileFamily::Still},
        {"rw2", "a.raw", Padded(Text("IIU\0"sv)), "RW2 raw", FileFamily::Still},
        {"sidecar", "a.XMP", Text("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>"), "XMP sidecar",
         FileFamily::Still},
        // Named as not supported, never read as the format they resemble.
        {"iiqTiffMarker", "a.tif", LittleTiff(Text("IIII")), "IIQ raw", FileFamily::None},
        {"iiqByName", "a.IIQ", LittleTiff(), "IIQ raw", FileFamily::None},
        {"crwStartsLikeTiff", "a.crw", Padded(Cat(Text("II\x1A\0\0\0"sv), Text("HEAPCCDR"))),
         "CRW raw", FileFamily::None},
        {"raf", "a.raf", Padded(Text("FUJIFILMCCD-RAW 0201FF383501")), "RAF raw", FileFamily::None},
        {"mrw", "a.mrw", Padded(Text("\0MRM\0\0\0\x10"sv)), "MRW raw", FileFamily::None},
        {"x3f", "a.x3f", Padded(Text("FOVb")), "X3F raw", FileFamily::None},
        {"jxlCodestream", "a.jxl", Padded({0xFF, 0x0A, 0xFA}), "JPEG XL", FileFamily::None},
        {"jxlContainer", "a", Padded({0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}),
         "JPEG XL", FileFamily::None},
        {"png", "a.png", Padded({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), "PNG",
         FileFamily::Still},
        {"webp", "a.webp", Padded(Text("RIFF\x20\0\0\0WEBPVP8 "sv)), "WebP", FileFamily::Still},
        {"heic", "a.heic", Ftyp("heic", {"mif1", "heic"}), "HEIC", FileFamily::Still},
        {"heicByCompatibleBrand", "a.mp4", Ftyp("mif1", {"mif1", "heic"}), "HEIC",
         FileFamily::Still},
        {"heif", "a.heif", Ftyp("mif1", {"mif1", "miaf"}), "HEIF", FileFamily::Still},
        {"avif", "a.avif", Ftyp("avif", {"avif", "mif1"}), "AVIF", FileFamily::Still},
        {"avifByCompatibleBrand", "a", Ftyp("mif1", {"mif1", "avif"}), "AVIF", FileFamily::Still},
        {"cr3IsNoMovie", "a.cr3", Ftyp("crx ", {"crx ", "isom"}), "CR3 raw", FileFamily::Still},
        {"m4aIsAudio", "a.m4a", Ftyp("M4A ", {"M4A ", "mp42", "isom"}), "M4A audio",
         FileFamily::None},
        // Movies.
        {"quickTime", "a", Ftyp("qt  ", {"qt  "}), "QuickTime", FileFamily::Movie},
        {"quickTimeNoFtyp", "a", Padded(Cat(BigEndian32(8), Text("wide"))), "QuickTime",
         FileFamily::Movie},
        {"threeGp", "a.mp4", Ftyp("3gp5", {"3gp5", "isom"}), "3GP", FileFamily::Movie},
        {"mp4", "a.mov", Ftyp("isom", {"isom", "avc1"}), "MP4", FileFamily::Movie},
        // Nothing known.
        {"text", "a.txt", Text("hello, world"), "", FileFamily::None},
        {"orf", "a.orf", Padded(Text("IIRO\x08\0\0\0"sv)), "", FileFamily::None},
        {"empty", "a.jpg", {}, "", FileFamily::None},
    };
}

class FormatSniff : public ::testing::TestWithParam<SniffCase> {};

TEST_P(FormatSniff, PicksItsRow) {
    const SniffCase& c = GetParam();
    // In the empty case the size is 0 and data() may be null, so the sniffer must not read through
    // the pointer then.
    ipFilesNs::FormatGuess guess = ipFilesNs::SniffFormat(c.name, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(guess.name, c.format);
    EXPECT_EQ(guess.family, c.family);
    // No row may claim support without a family, or the other way round.
    EXPECT_EQ(guess.supported, c.family != FileFamily::None);
    EXPECT_EQ(ipFilesNs::SniffFamily(c.name, c.bytes.data(), c.bytes.size()), c.family);
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FormatSniff, ::testing::ValuesIn(SniffCases()),
                         [](const auto& param) { return std::string(param.param.label); });

class FormatUnsupported : public LeakCheckedTestWithParam<SniffCase> {};

// Every known format that is not read fails to open with its name, from memory and from disk.
TEST_P(FormatUnsupported, OpenNamesTheFormat) {
    const SniffCase& c = GetParam();
    std::string error;
    EXPECT_EQ(ipFilesNs::OpenMemory(c.bytes, c.name, {}, &error), nullptr);
    // From memory the message starts with the name as passed in; from disk, further down, with the
    // full path.
    EXPECT_EQ(error, std::string(c.name) + ": " + c.format + ": not supported");

    TempDir dir;
    // The name of an unsupported case must be a plain file name: one with a folder in it, like
    // x/a.sr2, would need that folder made first.
    auto path = dir.path() / c.name;
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before Open reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    // Emptied so that the text compared next can only come from the second call.
    error.clear();
    EXPECT_EQ(ipFilesNs::Open(path, {}, &error), nullptr);
    EXPECT_EQ(error, path.string() + ": " + c.format + ": not supported");
}

std::vector<SniffCase> UnsupportedCases() {
    std::vector<SniffCase> out;
    // Building on the sniff table means a new row for a known but unread format is tested for
    // opening too. For example, the png row is dropped for its family and the text row for its
    // empty format, while raf stays.
    for (auto& c : SniffCases())
        if (c.family == FileFamily::None && *c.format != 0) out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatUnsupported, ::testing::ValuesIn(UnsupportedCases()),
                         [](const auto& param) { return std::string(param.param.label); });

TEST(FormatOpen, UnknownAndEmptyFilesSaySo) {
    std::string error;
    EXPECT_EQ(ipFilesNs::OpenMemory(Text("hello"), "a.txt", {}, &error), nullptr);
    EXPECT_EQ(error, "a.txt: not a photo or movie Meridel reads");
    // The name suggests a JPEG, but with no bytes the answer is "empty file" and not the message
    // for unknown content.
    EXPECT_EQ(ipFilesNs::OpenMemory({}, "a.jpg", {}, &error), nullptr);
    EXPECT_EQ(error, "a.jpg: empty file");
}

// A DNG is told by its IFD0, which may lie past the bytes Open looks at first.
TEST(FormatOpen, DngWhoseIfd0LiesPastTheHead) {
    // The IFD0 offset is 200, and the padding to exactly 200 bytes makes the table appended next
    // start there. The file is 218 bytes long.
    Bytes tiff = {'I', 'I', 42, 0, 200, 0, 0, 0};
    tiff.resize(200, 0);
    // One entry, DNGVersion BYTE[4] 1.4.0.0, and no next IFD.
    tiff = Cat(tiff, {1, 0, 0x12, 0xC6, 1, 0, 4, 0, 0, 0, 1, 4, 0, 0, 0, 0, 0, 0});
    TempDir dir;
    auto path = dir.path() / "scan.tif";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(tiff.data()),
               static_cast<std::streamsize>(tiff.size()));
    std::string error;
    auto file = ipFilesNs::Open(path, {}, &error);
    ASSERT_NE(file, nullptr) << error;
    // The file is called scan.tif, so the name gives no hint; without following the offset to the
    // tag it would pass for a plain TIFF.
    EXPECT_EQ(file->Format(), cip::code(cip::Format::TiffCamera30B));
    EXPECT_EQ(file->FormatName(), "DNG");
}

}  // namespace
}  // namespace meridel_test
