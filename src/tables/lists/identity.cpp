// Texts that name the camera, the lens and the author.
#include "rules/image/identity.h"
#include "rules/image/camera_queries.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

// Camera model: IFD0, then the camera directory's model entry.
// List 1: model-name (operation 0x80000003), any format.
constexpr RuleRecord kModelName[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 0, kTypeString, kEncode),
        source(u"@[1:1],/$(IFD)/{ushort=0x0110}", kTypeString),
        source(u"@[1:1],/$(DECAMERA)/{uint=0x080a}", arrayOf(kTypeString), ipRulesNs::RuleModelNameFallback),
    endGroup(),
    endList(),
};

// Maker name of format 0x10E, written by the group callback.
// List 44: maker-name (operation 0x80000004), format 0x10E.
constexpr RuleRecord kMakerNameZpx[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 0, kTypeString, kEncode, ipRulesNs::RuleMakerName),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Camera maker name.
// List 45: maker-name (operation 0x80000004), any format.
constexpr RuleRecord kMakerName[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 0, kTypeString, kEncode),
        source(u"@[1:1],/$(IFD)/{ushort=0x010f}", kTypeString),
    endGroup(),
    endList(),
};

// Lens model.
// List 65: lens-model (operation 0x8000003B), formats 0x203, 0x3xx.
constexpr RuleRecord kLensModel[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeString, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0xA434}", kTypeString),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0095}", kTypeString),
    endGroup(),
    endList(),
};

// Artist: IFD0, else the XMP creators joined.
// List 71: artist (operation 0x80000040), format 0x203.
constexpr RuleRecord kArtist[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeString, kEncode),
        source(u"@[1:1],/$(IFD)/{ushort=0x013b}", kTypeString),
        source(u"@[1:1],/$(XMP)/<xmpseq>dc:creator", arrayOf(kTypeString), ipRulesNs::RuleDcCreator),
    endGroup(),
    endList(),
};

// Copyright.
// List 72: copyright (operation 0x80000041), format 0x203.
constexpr RuleRecord kCopyright[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeString, kEncode),
        source(u"@[1:1],/$(IFD)/{ushort=0x8298}", kTypeString),
        source(u"@[1:1],/$(XMP)/<xmpalt>dc:rights", kTypeString),
    endGroup(),
    endList(),
};

// Camera body serial number as 8-bit text, written by the group callback.
// List 90: body-serial-number (operation 0x80000052), any format.
constexpr RuleRecord kBodySerialNumber[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeString, kEncode, ipRulesNs::RuleBodySerialNumber),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
