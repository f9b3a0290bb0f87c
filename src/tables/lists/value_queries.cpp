// Value queries (operations 0x4000xxxx): one group each, encode only.
#include "rules/image/camera_queries.h"
#include "rules/image/dimensions.h"
#include "rules/location/date_gps_values.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

using ipRulesNs::RuleAperture;
using ipRulesNs::RuleCameraOwnerName;
using ipRulesNs::RuleColorSpace;
using ipRulesNs::RuleExposureBias;
using ipRulesNs::RuleFixedValueA;
using ipRulesNs::RuleFixedValueB;
using ipRulesNs::RuleFlash;
using ipRulesNs::RuleFocalLength;
using ipRulesNs::RuleImageSize;
using ipRulesNs::RuleIsoSpeed;
using ipRulesNs::RuleModelNameFallback;
using ipRulesNs::RuleShutterSpeed;

// Value query: a fixed test value.
// List 49: fixed-value-a (operation 0x40000016), any format.
constexpr RuleRecord kFixedValueA[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(16),
    lengthField(),
    group(8, 8, kTypeDouble, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=17}", arrayOf(kTypeUInt16), RuleFixedValueA),
    endGroup(),
    endList(),
};

// Value query: a second fixed test value.
// List 50: fixed-value-b (operation 0x40000017), any format.
constexpr RuleRecord kFixedValueB[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(16),
    lengthField(),
    group(8, 8, kTypeDouble, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=17}", arrayOf(kTypeUInt16), RuleFixedValueB),
    endGroup(),
    endList(),
};

// Value query: the camera model, from IFD0 or the camera directory's model entry.
// List 91: model-name-query (operation 0x40000002), any format.
constexpr RuleRecord kModelNameQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 0, kTypeString, kEncode),
        source(u"/$(IFD)/{ushort=0x0110}", kTypeString),
        source(u"/$(DECAMERA)/{uint=0x080a}", arrayOf(kTypeString), RuleModelNameFallback),
    endGroup(),
    endList(),
};

// Value query: the moment the picture was taken, as text (`DateRecord`).
// List 92: date-taken-query (operation 0x40000004), any format.
constexpr RuleRecord kDateTimeOriginalQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(14),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode, ipRulesNs::RuleDateTimeOriginal),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Value query: shutter speed and exposure time.
// List 93: shutter-speed-query (operation 0x40000009), any format.
constexpr RuleRecord kShutterSpeedQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(28),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode, RuleShutterSpeed),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Value query: f-number and aperture value.
// List 94: aperture-query (operation 0x4000000A), any format.
constexpr RuleRecord kApertureQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(28),
    lengthField(),
    group(12, 8, kTypeBytes, kEncode, RuleAperture),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Value query: exposure bias.
// List 95: exposure-bias-query (operation 0x4000000C), any format.
constexpr RuleRecord kExposureBiasQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(22),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode, RuleExposureBias),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Value query: ISO sensitivity.
// List 96: iso-speed-query (operation 0x4000000D), any format.
constexpr RuleRecord kIsoSpeedQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(30),
    lengthField(),
    group(14, 2, kTypeUInt16, kEncode, RuleIsoSpeed),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Value query: focal length and lens range.
// List 97: focal-length-query (operation 0x40000011), any format.
constexpr RuleRecord kFocalLengthQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(38),
    lengthField(),
    group(12, 16, kTypeBytes, kEncode, RuleFocalLength),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Value query: the image size summary.
// List 98: image-size-query (operation 0x40000014), any format.
constexpr RuleRecord kImageSizeQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(60),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode, RuleImageSize),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Value query: flash.
// List 99: flash-query (operation 0x40000019), any format.
constexpr RuleRecord kFlashQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeBytes, kEncode, RuleFlash),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Value query: colour description.
// List 100: color-query (operation 0x40000026), any format.
constexpr RuleRecord kColorSpaceQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(126),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode, RuleColorSpace),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Value query: the GPS values of the EXIF GPS directory (`GpsSummaryRecord`).
// List 101: gps-summary-query (operations 0x40000039, 0x40000157, 0x40000158, 0x40000159, 0x4000015A, 0x4000015B),
// any format.
constexpr RuleRecord kGpsSummaryQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(131),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode, ipRulesNs::RuleGpsSummary),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Value query: the artist text.
// List 102: artist-query (operation 0x40000041), any format.
constexpr RuleRecord kArtistQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 0, kTypeString, kEncode),
        source(u"/$(IFD)/{ushort=0x013B}", kTypeString),
    endGroup(),
    endList(),
};

// Value query: the copyright text.
// List 103: copyright-query (operation 0x40000042), any format.
constexpr RuleRecord kCopyrightQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 0, kTypeString, kEncode),
        source(u"/$(IFD)/{ushort=0x8298}", kTypeString),
    endGroup(),
    endList(),
};

// Value query: the camera owner name.
// List 104: camera-owner-query (operation 0x40000005), any format.
constexpr RuleRecord kCameraOwnerNameQuery[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode, RuleCameraOwnerName),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
