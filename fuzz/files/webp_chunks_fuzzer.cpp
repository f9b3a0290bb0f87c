// The WebP RIFF chunk layer: parse, serialise and compare with the input; then an edit chosen
// by the last input byte, whose result must parse again, show the edit with its VP8X flag, keep
// every other chunk and serialise to itself.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "webp/webp_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "webp_chunks_fuzzer: %s\n", what);
    std::abort();
}

void Require(bool condition, const char* what) {
    if (!condition) Fail(what);
}

Bytes Serialized(const ipFilesNs::WebpFile& file) {
    Bytes out;
    Require(file.Serialize(&out).ok(), "a parsed file does not serialise");
    return out;
}

// The chunks other than the metadata and VP8X, in order.
std::vector<Bytes> Kept(const ipFilesNs::WebpFile& file) {
    std::vector<Bytes> out;
    for (const auto& c : file.Chunks())
        if (c.fourcc != "EXIF" && c.fourcc != "XMP " && c.fourcc != "VP8X") {
            out.push_back(Bytes(c.fourcc.begin(), c.fourcc.end()));
            out.push_back(c.payload);
        }
    return out;
}

void CheckEdit(const ipFilesNs::WebpFile& original, std::uint8_t selector) {
    ipFilesNs::WebpFile file = original;
    const Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0};
    const std::string packet(selector, 'x');
    const bool set = selector % 3 != 2;
    ipFilesNs::Status status;
    if (selector % 3 == 0) status = file.SetExif(tiff);
    if (selector % 3 == 1) status = file.SetXmp(packet);
    if (!set) {
        status = file.SetExif(std::nullopt);
        Require(status.ok() && file.SetXmp(std::nullopt).ok(), "removing was refused");
    }
    // Refused only where a simple file's bitstream gives no canvas.
    if (!status.ok()) {
        Require(!original.Extended() && !original.Canvas(), "an edit was refused");
        return;
    }
    const Bytes out = Serialized(file);
    ipFilesNs::WebpFile reread;
    Require(ipFilesNs::WebpFile::Parse(out, &reread).ok(), "an edited file does not parse again");
    Require(Serialized(reread) == out, "an edited file does not serialise to itself");
    Require(Kept(reread) == Kept(original), "an image or unknown chunk changed");
    switch (selector % 3) {
        case 0:
            Require(reread.Exif() && reread.Exif()->size() == tiff.size() &&
                        (reread.Flags() & ipFilesNs::webpFlag::kExif),
                    "EXIF lost");
            break;
        case 1:
            Require(reread.Xmp() == packet && (reread.Flags() & ipFilesNs::webpFlag::kXmp),
                    "XMP lost");
            break;
        default:
            Require(!reread.Exif() && !reread.Xmp() &&
                        (reread.Flags() &
                         (ipFilesNs::webpFlag::kExif | ipFilesNs::webpFlag::kXmp)) == 0,
                    "a removed block is left");
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    ipFilesNs::WebpFile file;
    if (!ipFilesNs::WebpFile::Parse(bytes, &file).ok()) return 0;
    Require(Serialized(file) == Bytes(bytes.begin(), bytes.end()),
            "an unchanged file does not serialise to its bytes");
    (void)file.Canvas();
    (void)file.Animated();
    CheckEdit(file, size ? data[size - 1] : 0);
    return 0;
}
