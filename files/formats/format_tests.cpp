/*
 * Tells file formats apart by fixed bytes near the start, by the extension, or by both. The
 * TIFF-based tests share one header check and refine it; the ISO base media tests work on the
 * brands that BrandsOf takes from a leading ftyp box. The tests keep no state, and several may
 * accept the same file, so the caller's order of trying them decides the answer. Only the DNG test
 * asks for the whole file; the others make do with the head and the extension.
 */
#include "formats/format_tests.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace ipFilesNs::formatTest {
namespace {

bool StartsWith(std::span<const std::uint8_t> b, std::size_t at, std::string_view magic) {
    // The size comes first, so a file too short for the magic fails the test instead of being read
    // past its end: "CR" at 8 needs 10 bytes.
    return b.size() >= at + magic.size() &&
           std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

bool IsTiffHeader(std::span<const std::uint8_t> b) {
    // The length 4 is spelled out because the magics contain a NUL; a view made from the bare
    // literal would stop there and compare just "MM". Eight bytes also cover the IFD0 offset that
    // HasDngVersion reads.
    return b.size() >= 8 && (StartsWith(b, 0, std::string_view("II*\0", 4)) ||
                             StartsWith(b, 0, std::string_view("MM\0*", 4)));
}

bool HasDngVersion(std::span<const std::uint8_t> b) {
    // A DNG's IFD0 holds DNGVersion (0xC612); look for the tag in IFD0's entries.
    if (b.size() < 8) return false;
    // Relies on IsDng having checked the header: whatever does not start with 'I' is read as
    // big-endian.
    bool le = b[0] == 'I';
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        // A read past the end yields 0, which does not match the tag, so a truncated file is
        // simply not a DNG.
        if (at + 2 > b.size()) return 0;
        return le ? (b[at] | b[at + 1] << 8) : (b[at] << 8 | b[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint64_t {
        if (at + 4 > b.size()) return 0;
        // The top byte is widened before its shift. As an int, 0x80 << 24 would be negative and
        // would fill the upper 32 bits of the result with ones.
        return le ? (std::uint64_t{b[at]} | b[at + 1] << 8 | b[at + 2] << 16 |
                     std::uint64_t{b[at + 3]} << 24)
                  : (std::uint64_t{b[at]} << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
    };
    std::uint64_t ifd = u32(4);
    if (ifd + 2 > b.size()) return false;
    std::uint32_t count = u16(static_cast<std::size_t>(ifd));
    for (std::uint32_t i = 0; i < count && i < 4096; ++i) {
        // Entries are 12 bytes each and follow the 2-byte count: with IFD0 at 8 they start at 10,
        // 22, 34. The 64-bit sum cannot wrap for a 32-bit offset.
        std::uint64_t at = ifd + 2 + 12ull * i;
        if (at + 12 > b.size()) break;
        if (u16(static_cast<std::size_t>(at)) == 0xC612) return true;
    }
    return false;
}

bool ExtensionIn(const SniffInput& in, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), in.Extension()) != list.end();
}

// The ftyp box at the start of an ISO base media file: its major brand and the compatible
// brands that lie in the head.
struct Brands {
    bool present = false;
    std::string_view major;
    std::vector<std::string_view> compatible;
};

Brands BrandsOf(std::span<const std::uint8_t> b) {
    Brands out;
    if (b.size() < 8 || !StartsWith(b, 4, "ftyp")) return out;
    out.present = true;
    // A head cut off before byte 12 still counts as having an ftyp, with an empty major brand, so
    // IsMp4 accepts it.
    if (b.size() < 12) return out;
    // The brands are views into the head, so a Brands must not outlive those bytes.
    out.major = std::string_view(reinterpret_cast<const char*>(b.data()) + 8, 4);
    std::uint64_t size = std::uint64_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3];
    std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(size, b.size()));
    // Bytes 12 to 15 hold the minor version, so the list starts at 16. It ends with the box or the
    // head, whichever is shorter: a box of 24 bytes gives the brands at 16 and 20, and a size
    // field of 0 or 1 gives none.
    for (std::size_t at = 16; at + 4 <= end; at += 4)
        out.compatible.emplace_back(reinterpret_cast<const char*>(b.data()) + at, 4);
    return out;
}

bool MajorIn(const SniffInput& in, std::initializer_list<std::string_view> brands) {
    Brands b = BrandsOf(in.Head());
    return b.present && std::find(brands.begin(), brands.end(), b.major) != brands.end();
}

bool Is3gpBrand(std::string_view brand) {
    return brand.starts_with("3gp") || brand.starts_with("3g2");
}

bool AnyCompatible(const Brands& b, bool (*pred)(std::string_view)) {
    return std::any_of(b.compatible.begin(), b.compatible.end(), pred);
}

bool IsQt(std::string_view brand) {
    return brand == "qt  ";
}

// Top-level box types a QuickTime movie without an ftyp begins with.
bool IsBareMovie(std::span<const std::uint8_t> b) {
    if (b.size() < 8) return false;
    for (std::string_view type : {"moov", "mdat", "wide", "free", "skip", "pnot"})
        if (StartsWith(b, 4, type)) return true;
    return false;
}

}  // namespace

bool IsJpeg(const SniffInput& in) {
    return StartsWith(in.Head(), 0, "\xFF\xD8\xFF");
}

bool IsRw2(const SniffInput& in) {
    return StartsWith(in.Head(), 0, std::string_view("IIU\0", 4));
}

bool IsCr2(const SniffInput& in) {
    return IsTiffHeader(in.Head()) && StartsWith(in.Head(), 8, "CR");
}

bool IsIiq(const SniffInput& in) {
    return IsTiffHeader(in.Head()) &&
           (ExtensionIn(in, {"iiq"}) || StartsWith(in.Head(), 8, "IIII") ||
            StartsWith(in.Head(), 8, "MMMM"));
}

bool IsNef(const SniffInput& in) {
    return IsTiffHeader(in.Head()) && ExtensionIn(in, {"nef", "nrw"});
}

bool IsArw(const SniffInput& in) {
    return IsTiffHeader(in.Head()) && ExtensionIn(in, {"arw", "sr2", "srf"});
}

bool IsDng(const SniffInput& in) {
    // The name is tried first, so that a file named .dng does not cause the whole file to be read.
    return IsTiffHeader(in.Head()) && (ExtensionIn(in, {"dng"}) || HasDngVersion(in.Whole()));
}

bool IsTiff(const SniffInput& in) {
    return IsTiffHeader(in.Head());
}

bool IsCrw(const SniffInput& in) {
    return StartsWith(in.Head(), 0, "II") && StartsWith(in.Head(), 6, "HEAPCCDR");
}

bool IsRaf(const SniffInput& in) {
    return StartsWith(in.Head(), 0, "FUJIFILMCCD-RAW");
}

bool IsMrw(const SniffInput& in) {
    return StartsWith(in.Head(), 0, std::string_view("\0MRM", 4));
}

bool IsX3f(const SniffInput& in) {
    return StartsWith(in.Head(), 0, "FOVb");
}

bool IsJxl(const SniffInput& in) {
    return StartsWith(in.Head(), 0, "\xFF\x0A") ||
           StartsWith(in.Head(), 0, std::string_view("\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12));
}

bool IsPng(const SniffInput& in) {
    return StartsWith(in.Head(), 0, "\x89PNG\x0D\x0A\x1A\x0A");
}

bool IsWebp(const SniffInput& in) {
    // Bytes 4 to 7 are the RIFF size, which differs from file to file, and are left out of the
    // comparison.
    return StartsWith(in.Head(), 0, "RIFF") && StartsWith(in.Head(), 8, "WEBP");
}

// A HEIF file of a coding (HEVC, AV1) says so by its major brand, or by a compatible brand
// beside the structural major brand mif1/msf1.
bool IsHeifOf(const SniffInput& in, std::initializer_list<std::string_view> coding) {
    Brands b = BrandsOf(in.Head());
    if (!b.present) return false;
    auto of = [&](std::string_view brand) {
        return std::find(coding.begin(), coding.end(), brand) != coding.end();
    };
    if (of(b.major)) return true;
    // Major "mif1" with a compatible "heic" passes for HEIC, but major "isom" with the same
    // compatible brand does not.
    return (b.major == "mif1" || b.major == "msf1") &&
           std::any_of(b.compatible.begin(), b.compatible.end(), of);
}

bool IsHeic(const SniffInput& in) {
    return IsHeifOf(in, {"heic", "heix", "heim", "heis"});
}

bool IsHeif(const SniffInput& in) {
    return MajorIn(in, {"mif1", "msf1"});
}

bool IsAvif(const SniffInput& in) {
    return IsHeifOf(in, {"avif", "avis"});
}

bool IsCr3(const SniffInput& in) {
    return MajorIn(in, {"crx "});
}

bool IsM4a(const SniffInput& in) {
    return MajorIn(in, {"M4A ", "M4B "});
}

bool IsQuickTime(const SniffInput& in) {
    Brands b = BrandsOf(in.Head());
    if (!b.present) return IsBareMovie(in.Head());
    if (IsQt(b.major)) return true;
    // Four zero bytes stand for a missing major brand; only then does a compatible "qt  " decide.
    return b.major == std::string_view("\0\0\0\0", 4) && AnyCompatible(b, IsQt);
}

bool Is3gp(const SniffInput& in) {
    Brands b = BrandsOf(in.Head());
    if (!b.present) return false;
    // With major "isom", a compatible "3gp4" is enough, unless "qt  " is listed too; that file is
    // left to IsMp4.
    return Is3gpBrand(b.major) || (AnyCompatible(b, Is3gpBrand) && !AnyCompatible(b, IsQt));
}

bool IsMp4(const SniffInput& in) {
    return BrandsOf(in.Head()).present;
}

bool IsSidecar(const SniffInput& in) {
    return ExtensionIn(in, {"xmp"});
}

}  // namespace ipFilesNs::formatTest
