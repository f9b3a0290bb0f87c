#include "meridel_report/report.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "meridel_report/record_fields.h"

namespace ipReportNs {
namespace {

struct NamedOperation {
    std::uint32_t code;
    const char* name;
};

// One row per operation code of the dispatch table, in table order.
constexpr NamedOperation kNames[] = {
    {0x80000003, "model-name"},
    {0x80000005, "image-size"},
    {0x80000008, "thumbnail"},
    {0x80000006, "thumbnail-size"},
    {0x80000009, "preview"},
    {0x80000007, "preview-size"},
    {0x8000000E, "orientation"},
    {0x80000010, "rotation"},
    {0x80000019, "maker-note-tag-0001-item-3"},
    {0x8000002B, "maker-note-tag-0005"},
    {0x8000000D, "capture-time"},
    {0x80000038, "exposure-time"},
    {0x80000039, "f-number"},
    {0x8000003A, "exposure-bias"},
    {0x8000003C, "focal-length"},
    {0x8000003D, "flash"},
    {0x8000003E, "scene-capture-type"},
    {0x80000048, "maker-note-tag-0028"},
    {0x80000012, "rating"},
    {0x80000055, "user-comment"},
    {0x8000000F, "custom-rendered"},
    {0x80000013, "colour-space"},
    {0x8000004A, "colour-space-second"},
    {0x8000004B, "colour-space-third"},
    {0x80000004, "make"},
    {0x8000004E, "exif-version"},
    {0x80000015, "icc-profile"},
    {0x40000016, "maker-note-text-first"},
    {0x40000017, "maker-note-text-second"},
    {0x8000002E, "maker-note-value-32"},
    {0x8000002F, "version-code"},
    {0x80000042, "maker-note-ratio"},
    {0x80000034, "gps-block"},
    {0x80000035, "gps-directory"},
    {0x80000059, "gps-block-extended"},
    {0x80000017, "frame-first"},
    {0x80000018, "frame-second"},
    {0x8000003B, "lens-model"},
    {0x80000011, "description"},
    {0x80000043, "collections"},
    {0x80000045, "regions"},
    {0x80000047, "keywords"},
    {0x80000046, "location-created"},
    {0x80000040, "artist"},
    {0x80000041, "copyright"},
    {0x8000000C, "exif-segment"},
    {0x80000058, "exif-segment-summary"},
    {0x80000001, "file-type"},
    {0x80000002, "sub-key"},
    {0x8000003F, "iso"},
    {0x8000004C, "focal-plane-resolution"},
    {0x8000004D, "location-name"},
    {0x8000000A, "maker-note-tag-0013"},
    {0x80000032, "maker-note-tag-0011-item-130"},
    {0x8000004F, "movie-identifiers"},
    {0x80000050, "privacy-removal"},
    {0x80000051, "location-notes"},
    {0x80000054, "xmp-packet"},
    {0x80000057, "resolution"},
    {0x80000036, "maker-note-value"},
    {0x80000037, "maker-note-identifier"},
    {0x80000052, "serial-number"},
    {0x40000002, "model-name-query"},
    {0x40000004, "date-query"},
    {0x40000009, "shutter-query"},
    {0x4000000A, "aperture-query"},
    {0x4000000C, "exposure-bias-query"},
    {0x4000000D, "iso-query"},
    {0x40000011, "focal-length-query"},
    {0x40000014, "image-size-query"},
    {0x40000019, "flash-query"},
    {0x40000026, "colour-query"},
    {0x40000039, "gps-summary"},
    {0x40000157, "gps-summary-2"},
    {0x40000158, "gps-summary-3"},
    {0x40000159, "gps-summary-4"},
    {0x4000015A, "gps-summary-5"},
    {0x4000015B, "gps-summary-6"},
    {0x40000041, "artist-query"},
    {0x40000042, "copyright-query"},
    {0x40000005, "owner-query"},
};

}  // namespace

std::string OperationName(std::uint32_t operation) {
    for (const NamedOperation& n : kNames)
        if (n.code == operation) return n.name;
    return Hex(operation, 8);
}

std::optional<std::uint32_t> OperationByName(const std::string& nameOrNumber) {
    for (const NamedOperation& n : kNames)
        if (nameOrNumber == n.name) return n.code;
    const std::string& text = nameOrNumber;
    if (text.empty() || text[0] == '-') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

}  // namespace ipReportNs
