// The PNG chunk layer: parse, serialise and compare with the input; read every block; then an
// edit chosen by the last input byte, whose result must parse again, show the edit, keep every
// chunk with a CRC mismatch and serialise to itself.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "png/png_file.h"
#include "png/png_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Aborts instead of returning, so libFuzzer records the input as a crash and stderr tells which
// check broke.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "png_chunks_fuzzer: %s\n", what);
    std::abort();
}

// Not an assert, because some conditions do work of their own: Serialize and Parse fill their
// output inside them, which must also happen in a build with NDEBUG.
void Require(bool condition, const char* what) {
    if (!condition) Fail(what);
}

Bytes Serialized(const ipFilesNs::PngFile& file) {
    Bytes out;
    Require(file.Serialize(&out).ok(), "a parsed file does not serialise");
    return out;
}

std::size_t Damaged(const ipFilesNs::PngFile& file) {
    std::size_t n = 0;
    for (const auto& c : file.Chunks())
        n += c.crcMatches ? 0 : 1;
    return n;
}

void CheckEdit(const ipFilesNs::PngFile& original, std::uint8_t selector) {
    ipFilesNs::PngFile file = original;
    // A big-endian TIFF stream without entries: the 8-byte header points to offset 8, where an
    // entry count of 0 and a next-IFD offset of 0 follow, 14 bytes in all.
    const Bytes tiff{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    // The cases that use the packet have odd selectors, so it is never empty: selector 7 runs case
    // 3 with seven characters.
    const std::string packet(selector, 'x');
    ipFilesNs::Status status;
    switch (selector % 4) {
        case 0:
            status = file.SetExif(tiff);
            break;
        case 1:
            status = file.SetXmp(packet);
            break;
        case 2:
            status = file.SetExif(std::nullopt);
            // Runs only after the first removal succeeded, so that a refusal by SetExif is not
            // overwritten in status.
            if (status.ok()) status = file.SetXmp(std::nullopt);
            break;
        case 3:
            status = file.SetXmp(packet);
            if (status.ok()) status = file.SetExif(tiff);
            break;
    }
    // Refused only where a damaged chunk would be replaced.
    if (!status.ok()) {
        Require(Damaged(original) > 0, "an edit of a sound file was refused");
        return;
    }
    const Bytes out = Serialized(file);
    ipFilesNs::PngFile reread;
    Require(ipFilesNs::PngFile::Parse(out, &reread).ok(), "an edited file does not parse again");
    Require(Serialized(reread) == out, "an edited file does not serialise to itself");
    // Compared with the edited file, not the original: a serialiser that wrote fresh CRCs for
    // damaged chunks would bring the reread count to 0 and fail here.
    Require(Damaged(reread) == Damaged(file), "a CRC mismatch was written over");
    switch (selector % 4) {
        case 0:
            Require(reread.Exif() == tiff && !reread.ExifIsLegacy(), "EXIF lost");
            break;
        case 1:
            Require(reread.Xmp() == packet, "XMP lost");
            break;
        case 2:
            Require(!reread.Exif() && !reread.Xmp(), "a removed block is left");
            break;
        default:
            Require(reread.Exif() == tiff && reread.Xmp() == packet, "a block is lost");
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    {
        // The raw-profile decoder on its own, over the input as text.
        Bytes profile;
        (void)ipFilesNs::DecodeRawProfile(
            std::string_view(reinterpret_cast<const char*>(data), size), &profile);
    }
    ipFilesNs::PngFile file;
    if (!ipFilesNs::PngFile::Parse(bytes, &file).ok()) return 0;
    Require(Serialized(file) == Bytes(bytes.begin(), bytes.end()),
            "an unchanged file does not serialise to its bytes");
    Require(file.Warnings().size() >= Damaged(file), "a CRC mismatch without a warning");
    (void)file.Width();
    (void)file.CreationTime();
    (void)file.Exif();
    (void)file.Xmp();
    // The selector byte is also part of the parsed file. In one that ends with the standard IEND
    // chunk it is 0x82, and 130 % 4 = 2 picks the removals.
    CheckEdit(file, size ? data[size - 1] : 0);
    return 0;
}
