// File type, subtype and EXIF version.
#include "rules/image/identity.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

// EXIF version.
// List 46: exif-version (operation 0x8000004E), any format.
constexpr RuleRecord kExifVersion[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeBytes, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x9000}", kTypeBytes | kTypeString),
    endGroup(),
    endList(),
};

// File type code, written by the group callback.
// List 75: file-type (operation 0x80000001), any format.
constexpr RuleRecord kFileTypeCode[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode, ipRulesNs::RuleFileTypeCode),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// The metadata object's sub-key, written by the group callback.
// List 76: file-subtype (operation 0x80000002), any format.
constexpr RuleRecord kFileSubtypeCode[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode, ipRulesNs::RuleFileSubtypeCode),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
