// Image dimensions and frame information.
#include "rules/image/dimensions.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

using ipRulesNs::RuleCoerceToUInt16;
using ipRulesNs::RuleJpegFrameInfo;
using ipRulesNs::RuleRelatedImageHeight;
using ipRulesNs::RuleRelatedImageWidth;
using ipRulesNs::RuleThumbnailFrameInfo;

// A width or height stored with 16 or 32 bits.
inline constexpr std::uint32_t kTypeUInt16Or32 = kTypeUInt16 | kTypeUInt32;

// clang-format off

// Width and height of the related (full-size) image: the interoperability tags, then the
// maker note's size array.
// List 2: image-size (operation 0x80000005), formats 0x205, 0x613, 0x614, 0x816, 0x206.
constexpr RuleRecord kRelatedImageSize[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(EXIF)/interop/{ushort=0x1001}", kTypeUInt16),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0012}", arrayOf(kTypeUInt16), RuleRelatedImageWidth),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(EXIF)/interop/{ushort=0x1002}", kTypeUInt16),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0012}", arrayOf(kTypeUInt16), RuleRelatedImageHeight),
    endGroup(),
    endList(),
};

// Image width and height from IFD0, then the EXIF pixel dimensions.
// List 3: image-size (operation 0x80000005), format 0x9xx.
constexpr RuleRecord kRelatedImageSizeIfd[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(IFD)/{ushort=0x0100}", kTypeUInt16Or32, RuleCoerceToUInt16),
        source(u"@[1:1],/$(EXIF)/{ushort=0xa002}", kTypeUInt16Or32, RuleCoerceToUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(IFD)/{ushort=0x0101}", kTypeUInt16Or32, RuleCoerceToUInt16),
        source(u"@[1:1],/$(EXIF)/{ushort=0xa003}", kTypeUInt16Or32, RuleCoerceToUInt16),
    endGroup(),
    endList(),
};

// Image width and height: the JPEG frame, the EXIF pixel dimensions, the interoperability
// tags, IFD0, then the image property directory.
// List 4: image-size (operation 0x80000005), any format.
constexpr RuleRecord kRelatedImageSizeFrame[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/sof/width", kTypeUInt16),
        source(u"@[1:1],/$(EXIF)/{ushort=0xA002}", kTypeUInt16Or32, RuleCoerceToUInt16),
        source(u"@[1:1],/$(EXIF)/interop/{ushort=0x1001}", kTypeUInt16Or32, RuleCoerceToUInt16),
        source(u"@[1:1],/$(IFD)/{ushort=0x0100}", kTypeUInt16Or32, RuleCoerceToUInt16),
        source(u"@[1:1],/ImageProp/{uint=0x1810}[0]", kTypeUInt32, RuleCoerceToUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/sof/height", kTypeUInt16),
        source(u"@[1:1],/$(EXIF)/{ushort=0xA003}", kTypeUInt16Or32, RuleCoerceToUInt16),
        source(u"@[1:1],/$(EXIF)/interop/{ushort=0x1002}", kTypeUInt16Or32, RuleCoerceToUInt16),
        source(u"@[1:1],/$(IFD)/{ushort=0x0101}", kTypeUInt16Or32, RuleCoerceToUInt16),
        source(u"@[1:1],/ImageProp/{uint=0x1810}[1]", kTypeUInt32, RuleCoerceToUInt16),
    endGroup(),
    endList(),
};

// Frame information of the main JPEG frame.
// List 63: frame-info (operation 0x80000017), format 0x2xx.
constexpr RuleRecord kJpegFrameInfo[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(16),
    lengthField(),
    group(8, 8, kTypeBytes, kEncode, RuleJpegFrameInfo),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Frame information of the EXIF thumbnail's JPEG frame.
// List 64: thumbnail-frame-info (operation 0x80000018), format 0x2xx.
constexpr RuleRecord kThumbnailFrameInfo[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(16),
    lengthField(),
    group(8, 8, kTypeBytes, kEncode, RuleThumbnailFrameInfo),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// clang-format on

}  // namespace ipPolicyNs
