// Thumbnail and preview dimensions (operations 0x80000006 and 0x80000007).
#include "rules/image/dimensions.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

using ipRulesNs::RuleCoerceToUInt16;
using ipRulesNs::RuleDeVarekPrivateSize;
using ipRulesNs::RuleZpxThumbnailSize;

// Thumbnail size of the raw format: fixed, written whole by the group's callback.
// List 11: thumbnail-size (operation 0x80000006), format 0x10E.
constexpr RuleRecord kThumbnailSizeZpx[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode, RuleZpxThumbnailSize),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Thumbnail width and height from IFD0.
// List 12: thumbnail-size (operation 0x80000006), format 0x10F.
constexpr RuleRecord kThumbnailSizeIfd0[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/[0]ifd/{ushort=0x0100}", kTypeUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/[0]ifd/{ushort=0x0101}", kTypeUInt16),
    endGroup(),
    endList(),
};

// Thumbnail width and height from the JPEG frame.
// List 13: thumbnail-size (operation 0x80000006), formats 0x204, 0x205, 0x206, 0x207.
constexpr RuleRecord kThumbnailSizeJpeg[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/sof/width", kTypeUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/sof/height", kTypeUInt16),
    endGroup(),
    endList(),
};

// Thumbnail width and height from the companion thumbnail's frame.
// List 14: thumbnail-size (operation 0x80000006), format 0x9xx.
constexpr RuleRecord kThumbnailSizeThm[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/$(THM)/sof/width", kTypeUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/$(THM)/sof/height", kTypeUInt16),
    endGroup(),
    endList(),
};

// Thumbnail width and height: the EXIF thumbnail's frame, IFD1, IFD1's image frame, then the
// companion thumbnail's frame.
// List 15: thumbnail-size (operation 0x80000006), any format.
constexpr RuleRecord kThumbnailSizeIfd1[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/app1/[1]ifd/image/sof/width", kTypeUInt16),
        source(u"@[1:1],/[1]ifd/{ushort=0x0100}", kTypeUInt16 | kTypeUInt32, RuleCoerceToUInt16),
        source(u"@[1:1],/[1]ifd/image/sof/width", kTypeUInt16),
        source(u"@[1:1],/$(THM)/sof/width", kTypeUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/app1/[1]ifd/image/sof/height", kTypeUInt16),
        source(u"@[1:1],/[1]ifd/{ushort=0x0101}", kTypeUInt16 | kTypeUInt32, RuleCoerceToUInt16),
        source(u"@[1:1],/[1]ifd/image/sof/height", kTypeUInt16),
        source(u"@[1:1],/$(THM)/sof/height", kTypeUInt16),
    endGroup(),
    endList(),
};

// Preview size of the raw format: by model, else from the private directory; written whole by
// the group's callback.
// List 21: preview-size (operation 0x80000007), format 0x10E.
constexpr RuleRecord kPreviewSizeDeVarekPrivate[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode, RuleDeVarekPrivateSize),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Preview width and height from the JPEG frame.
// List 22: preview-size (operation 0x80000007), formats 0x202, 0x203.
constexpr RuleRecord kPreviewSizeJpeg[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/sof/width", kTypeUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/sof/height", kTypeUInt16),
    endGroup(),
    endList(),
};

// Preview width and height from the PRVW block's frame.
// List 23: preview-size (operation 0x80000007), format 0x9xx.
constexpr RuleRecord kPreviewSizePrvw[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/PreviewImages/PRVW/PreviewImageData/sof/width", kTypeUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/PreviewImages/PRVW/PreviewImageData/sof/height", kTypeUInt16),
    endGroup(),
    endList(),
};

// Preview width and height: the IFD0 image's frame, then IFD0.
// List 24: preview-size (operation 0x80000007), any format.
constexpr RuleRecord kPreviewSizeIfd0[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/[0]ifd/image/sof/width", kTypeUInt16),
        source(u"@[1:1],/[0]ifd/{ushort=0x0100}", kTypeUInt16 | kTypeUInt32, RuleCoerceToUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode | kDecode | kRemove),
        source(u"@[1:1],/[0]ifd/image/sof/height", kTypeUInt16),
        source(u"@[1:1],/[0]ifd/{ushort=0x0101}", kTypeUInt16 | kTypeUInt32, RuleCoerceToUInt16),
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
