#include "alias_table.h"

namespace ipHostNs {

namespace {

// Format families by bits 15-8 of the format code.
constexpr std::uint32_t kRaw = 0x100;        // 0x1xx: raw formats, TIFF-like or with ImageProp
constexpr std::uint32_t kJpeg = 0x200;       // 0x2xx
constexpr std::uint32_t kTiff = 0x300;       // 0x3xx
constexpr std::uint32_t kQuickTime = 0x600;  // 0x6xx: boxes under "/moov/udta"
constexpr std::uint32_t kMp4 = 0x800;        // 0x8xx: boxes under "/moov/uuid"
constexpr std::uint32_t kRawBox = 0x900;     // 0x9xx: raw formats with preview boxes

struct AliasRow {
    std::u16string_view alias;
    std::uint32_t family;
    std::u16string_view location;  // canonical form
};

// Movies carry their EXIF, GPS directory and thumbnail in the thumbnail box VKTH, whose VKDA
// item is a small JPEG; their XMP sits in a box of its own.
constexpr AliasRow kAliases[] = {
    {u"IFD", kRaw, u"/ifd"},
    {u"IFD", kJpeg, u"/app1/ifd"},
    {u"IFD", kTiff, u"/ifd"},
    {u"IFD", kQuickTime, u"/moov/udta/VKTH/VKDA/app1/ifd"},
    {u"IFD", kMp4, u"/moov/uuid/VKTH/VKDA/app1/ifd"},
    {u"IFD", kRawBox, u"/ifd"},

    {u"1stIFD", kRaw, u"/[1]ifd"},
    {u"1stIFD", kJpeg, u"/app1/[1]ifd"},
    {u"1stIFD", kTiff, u"/[1]ifd"},
    {u"1stIFD", kQuickTime, u"/moov/udta/VKTH/VKDA/app1/[1]ifd"},
    {u"1stIFD", kMp4, u"/moov/uuid/VKTH/VKDA/app1/[1]ifd"},
    {u"1stIFD", kRawBox, u"/[1]ifd"},

    {u"EXIF", kRaw, u"/ifd/exif"},
    {u"EXIF", kJpeg, u"/app1/ifd/exif"},
    {u"EXIF", kTiff, u"/ifd/exif"},
    {u"EXIF", kQuickTime, u"/moov/udta/VKTH/VKDA/app1/ifd/exif"},
    {u"EXIF", kMp4, u"/moov/uuid/VKTH/VKDA/app1/ifd/exif"},
    {u"EXIF", kRawBox, u"/ifd/exif"},

    {u"GPS", kRaw, u"/ifd/gps"},
    {u"GPS", kJpeg, u"/app1/ifd/gps"},
    {u"GPS", kTiff, u"/ifd/gps"},
    {u"GPS", kQuickTime, u"/moov/udta/VKTH/VKDA/app1/ifd/gps"},
    {u"GPS", kMp4, u"/moov/uuid/VKTH/VKDA/app1/ifd/gps"},
    {u"GPS", kRawBox, u"/ifd/gps"},

    {u"MAKERNOTE", kRaw, u"/ifd/exif/makernote"},
    {u"MAKERNOTE", kJpeg, u"/app1/ifd/exif/makernote"},
    {u"MAKERNOTE", kTiff, u"/ifd/exif/makernote"},
    {u"MAKERNOTE", kQuickTime, u"/moov/udta/VKTH/VKDA/app1/ifd/exif/makernote"},
    {u"MAKERNOTE", kMp4, u"/moov/uuid/VKTH/VKDA/app1/ifd/exif/makernote"},
    {u"MAKERNOTE", kRawBox, u"/ifd/exif/makernote"},

    // The camera model identifier: maker-note tag 0x0010.
    {u"MODELID", kRaw, u"/ifd/exif/makernote/{uint=0x0010}"},
    {u"MODELID", kJpeg, u"/app1/ifd/exif/makernote/{uint=0x0010}"},
    {u"MODELID", kTiff, u"/ifd/exif/makernote/{uint=0x0010}"},
    {u"MODELID", kQuickTime, u"/moov/udta/VKTH/VKDA/app1/ifd/exif/makernote/{uint=0x0010}"},
    {u"MODELID", kMp4, u"/moov/uuid/VKTH/VKDA/app1/ifd/exif/makernote/{uint=0x0010}"},
    {u"MODELID", kRawBox, u"/ifd/exif/makernote/{uint=0x0010}"},

    {u"XMP", kRaw, u"/ifd/xmp"},
    {u"XMP", kJpeg, u"/app1/xmp"},
    {u"XMP", kTiff, u"/ifd/xmp"},
    {u"XMP", kQuickTime, u"/moov/udta/XMP_"},
    {u"XMP", kMp4, u"/moov/uuid/XMP_"},
    {u"XMP", kRawBox, u"/ifd/xmp"},

    {u"IPTC", kRaw, u"/ifd/iptc"},
    {u"IPTC", kJpeg, u"/app13/irb/8bimiptc/iptc"},
    {u"IPTC", kTiff, u"/ifd/iptc"},
    {u"IPTC", kRawBox, u"/ifd/iptc"},

    // The embedded thumbnail image (a node that may hold the image and its "sof" children).
    {u"THM", kRaw, u"/[1]ifd/image"},
    {u"THM", kJpeg, u"/app1/[1]ifd/image"},
    {u"THM", kTiff, u"/[1]ifd/image"},
    {u"THM", kQuickTime, u"/moov/udta/VKTH/VKDA"},
    {u"THM", kMp4, u"/moov/uuid/VKTH/VKDA"},
    {u"THM", kRawBox, u"/PreviewImages/THMB/ThumbnailImageData"},

    // Camera and maker-private property groups of the raw formats with an ImageProp tree.
    {u"DECAMERA", kRaw, u"/ImageProp/DeCamera"},
    {u"DEVAREKPVT", kRaw, u"/ImageProp/DeVarekPrivate"},
};

}  // namespace

std::optional<std::u16string_view> AliasLocation(std::u16string_view name, std::uint32_t format) {
    const std::uint32_t family = format & 0xFF00;
    for (const AliasRow& row : kAliases) {
        if (row.family == family && row.alias == name) return row.location;
    }
    return std::nullopt;
}

}  // namespace ipHostNs
