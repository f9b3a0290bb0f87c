// Thumbnail and preview image data.
#include "rules/image/image_data.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

using ipRulesNs::RuleImageDataDecode;
using ipRulesNs::RuleImageDataEncode;
using ipRulesNs::RuleThumbnailFromIfd0;

// Bytes or a host object that saves itself.
inline constexpr std::uint32_t kTypeImageData = kTypeBytes | kTypeInterface;

// clang-format off

// EXIF thumbnail in the APP1 segment's IFD1; decoded back to the same node.
// List 5: thumbnail-data (operation 0x80000008), formats 0x202, 0x203.
constexpr RuleRecord kThumbnailDataApp1[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/app1/[1]ifd/image", kTypeImageData, RuleImageDataEncode),
    endGroup(),
    group(8, 0, kTypeBytes, kDecode),
        source(u"@[1:1],/app1/[1]ifd/image", kTypeImageData, RuleImageDataDecode),
    endGroup(),
    endList(),
};

// Thumbnail image of IFD1; decoded back to the same node.
// List 6: thumbnail-data (operation 0x80000008), formats 0x308, 0x309, 0x30A, 0x30B, 0x110.
constexpr RuleRecord kThumbnailDataIfd1[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/[1]ifd/image", kTypeImageData, RuleImageDataEncode),
    endGroup(),
    group(8, 0, kTypeBytes, kDecode),
        source(u"@[1:1],/[1]ifd/image", kTypeImageData, RuleImageDataDecode),
    endGroup(),
    endList(),
};

// Thumbnail image of IFD0.
// List 7: thumbnail-data (operation 0x80000008), format 0x10F.
constexpr RuleRecord kThumbnailDataIfd0[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/[0]ifd/image", kTypeImageData, RuleImageDataEncode),
    endGroup(),
    endList(),
};

// The whole file is its own thumbnail.
// List 8: thumbnail-data (operation 0x80000008), formats 0x204, 0x205, 0x206, 0x207.
constexpr RuleRecord kThumbnailDataWholeFile[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/", kTypeImageData, RuleImageDataEncode),
    endGroup(),
    endList(),
};

// The companion thumbnail file.
// List 9: thumbnail-data (operation 0x80000008), format 0x9xx.
constexpr RuleRecord kThumbnailDataThm[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/$(THM)", kTypeImageData, RuleImageDataEncode),
    endGroup(),
    endList(),
};

// The companion thumbnail file, then the raw format's thumbnail object.
// List 10: thumbnail-data (operation 0x80000008), any format.
constexpr RuleRecord kThumbnailDataAny[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/$(THM)", kTypeImageData, RuleImageDataEncode),
        source(u"@[1:1],/ZPXThumbnail", kTypeInterface, RuleImageDataEncode),
    endGroup(),
    endList(),
};

// The raw format's preview object.
// List 16: preview-data (operation 0x80000009), format 0x10E.
constexpr RuleRecord kPreviewDataZpx[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/ZPXPreview", kTypeInterface, RuleImageDataEncode),
    endGroup(),
    endList(),
};

// The whole file, saved by its host object, is the preview.
// List 17: preview-data (operation 0x80000009), formats 0x202, 0x203.
constexpr RuleRecord kPreviewDataWholeFile[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/", kTypeInterface, RuleImageDataEncode),
    endGroup(),
    endList(),
};

// The IFD0 image, uncompressed 4-sample pixels turned into RGB triples.
// List 18: preview-data (operation 0x80000009), format 0x3xx.
constexpr RuleRecord kPreviewDataTiff[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/[0]ifd/image", kTypeImageData, RuleThumbnailFromIfd0),
    endGroup(),
    endList(),
};

// The PRVW block's preview image.
// List 19: preview-data (operation 0x80000009), format 0x9xx.
constexpr RuleRecord kPreviewDataPrvw[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/PreviewImages/PRVW/PreviewImageData", kTypeImageData, RuleImageDataEncode),
    endGroup(),
    endList(),
};

// The IFD0 image.
// List 20: preview-data (operation 0x80000009), any format.
constexpr RuleRecord kPreviewDataIfd0[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/[0]ifd/image", kTypeImageData, RuleImageDataEncode),
    endGroup(),
    endList(),
};

// clang-format on

}  // namespace ipPolicyNs
