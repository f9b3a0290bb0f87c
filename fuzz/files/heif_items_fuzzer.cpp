// The HEIF item layer and writer on arbitrary bytes: a file the layer accepts gives its
// metadata items without reading outside the input; an edit it writes reads back, keeps every
// image item's bytes and gives the same bytes when written again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "heif/heif_writer.h"

namespace {

using namespace ipFilesNs;

bool Write(const std::vector<std::uint8_t>& bytes, const heif::HeifEdit& edit,
           std::vector<std::uint8_t>* out, heif::HeifImage* image, bmff::ByteSource* source) {
    *source = bmff::ByteSource(bytes);
    if (!heif::ReadHeif(*source, "fuzz.heic", image).ok()) return false;
    MemoryOutput written;
    if (!heif::WriteHeif(*image, *source, edit, written).ok()) return false;
    *out = written.Bytes();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    bmff::ByteSource source(bytes);
    heif::HeifImage image;
    if (!heif::ReadHeif(source, "fuzz.heic", &image).ok()) return 0;
    std::vector<std::uint8_t> tiff;
    std::string packet;
    bool found = false;
    (void)heif::ReadExif(image, source, &tiff, &found);
    (void)heif::ReadXmp(image, source, &packet, &found);
    (void)image.PrimarySize();
    (void)image.PrimaryOrientation();

    // The selector picks what happens to each item: kept, set or removed.
    auto change = [](unsigned kind, std::vector<std::uint8_t> value) {
        if (kind == 1) return heif::ItemChange::SetTo(std::move(value));
        if (kind == 2) return heif::ItemChange::Removed();
        return heif::ItemChange{};
    };
    const heif::HeifEdit edit{
        change(selector % 3u, {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        change((selector / 3u) % 3u, {'<', 'x', '/', '>'})};
    std::vector<std::uint8_t> once, twice;
    heif::HeifImage first, second;
    bmff::ByteSource firstSource, secondSource;
    if (!Write(bytes, edit, &once, &first, &firstSource)) return 0;
    heif::HeifImage written;
    bmff::ByteSource writtenSource(once);
    if (!heif::ReadHeif(writtenSource, "written.heic", &written).ok()) std::abort();
    if (!heif::CheckImageItemsKept(first, firstSource, written, writtenSource).ok()) std::abort();
    if (!Write(once, edit, &twice, &second, &secondSource) || twice != once) std::abort();
    return 0;
}
