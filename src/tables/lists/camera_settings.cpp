// Camera settings of the EXIF directory.
#include "rules/image/maker_notes.h"
#include "rules/location/exposure.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

// Exposure time: seconds from 0.3 s up at offset 8, a fraction 1/N below at offset 12; from the
// EXIF exposure time, else the shutter speed value.
// List 30: exposure-time (operation 0x80000038), format 0x203.
constexpr RuleRecord kExposureTime[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(20),
    lengthField(),
    group(8, 4, kTypeFloat, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x829A}", kTypeURational, ipRulesNs::RuleExposureTimeEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x9201}", kTypeSRational, ipRulesNs::RuleShutterSpeedEncode),
    endGroup(),
    group(12, 8, kTypeSRational, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x829A}", kTypeURational, ipRulesNs::RuleExposureTimeFraction),
        source(u"@[1:1],/$(EXIF)/{ushort=0x9201}", kTypeSRational, ipRulesNs::RuleShutterSpeedFraction),
    endGroup(),
    endList(),
};

// F-number with one decimal, from the EXIF F-number, else the aperture value.
// List 31: f-number (operation 0x80000039), format 0x203.
constexpr RuleRecord kFNumber[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeFloat, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x829D}", kTypeURational, ipRulesNs::RuleFNumberEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x9202}", kTypeURational, ipRulesNs::RuleApertureValueEncode),
    endGroup(),
    endList(),
};

// Exposure bias.
// List 32: exposure-bias (operation 0x8000003A), any format.
constexpr RuleRecord kExposureBias[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(16),
    lengthField(),
    group(8, 8, kTypeSRational, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x9204}", kTypeSRational, ipRulesNs::RuleExposureBiasEncode),
    endGroup(),
    endList(),
};

// Focal length.
// List 33: focal-length (operation 0x8000003C), format 0x203.
constexpr RuleRecord kFocalLength[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(16),
    lengthField(),
    group(8, 8, kTypeURational, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x920A}", kTypeURational),
    endGroup(),
    endList(),
};

// Flash.
// List 34: flash (operation 0x8000003D), format 0x203.
constexpr RuleRecord kFlash[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x9209}", kTypeUInt16),
    endGroup(),
    endList(),
};

// White balance.
// List 35: white-balance (operation 0x8000003E), format 0x203.
constexpr RuleRecord kWhiteBalance[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0xA403}", kTypeUInt16),
    endGroup(),
    endList(),
};

// EXIF custom rendered; decoded back by the group callback.
// List 40: custom-rendered (operation 0x8000000F), formats 0x203, 0x3xx.
constexpr RuleRecord kCustomRendered[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0xa401}", kTypeUInt16),
    endGroup(),
    group(8, 2, kTypeUInt16, kDecode, ipRulesNs::RuleCustomRenderedDecode),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// ISO sensitivity: a first group without sources, then the standard output sensitivity, the
// recommended exposure index, else the ISO speed ratings widened to 32 bits.
// List 77: iso-sensitivity (operation 0x8000003F), formats 0x203, 0x816.
constexpr RuleRecord kIsoSensitivity[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode),
    endGroup(),
    group(8, 4, kTypeUInt32, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x8832}", kTypeUInt32),
        source(u"@[1:1],/$(EXIF)/{ushort=0x8833}", kTypeUInt32),
        source(u"@[1:1],/$(EXIF)/{ushort=0x8827}", kTypeUInt16, ipRulesNs::RuleIsoSpeedRatings),
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
