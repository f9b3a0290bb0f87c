// User comment and description.
#include "rules/image/identity.h"
#include "rules/location/identifiers.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

// User comment bytes: EXIF, the image property directory, then the movies' embedded EXIF;
// written back in place by the decode group's callback.
// List 39: user-comment (operation 0x80000055), any format.
constexpr RuleRecord kUserComment[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x9286}", kTypeBytes),
        source(u"@[1:1],/ImageProp/{uint=0x0805}", kTypeBytes),
        source(u"@[1:1],/moov/udta/VKTH/VKDA/app1/ifd/exif/{ushort=0x9286}", kTypeBytes),
        source(u"@[1:1],/moov/uuid/VKTH/VKDA/app1/ifd/exif/{ushort=0x9286}", kTypeBytes),
    endGroup(),
    group(8, 0, kTypeBytes, kDecode, ipRulesNs::RuleUserCommentDecode),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Image description: the XMP dc:description text; decoded by the second group's callback.
// List 66: description (operation 0x80000011), formats 0x3xx, 0x1xx, 0x9xx, 0x203, 0x202.
constexpr RuleRecord kDescription[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeString, kEncode | kRemove),
        source(u"@[1:1],/$(XMP)/<xmpalt>dc:description", kTypeString, ipRulesNs::RuleDescription),
    endGroup(),
    group(8, 2, kTypeString, kDecode, ipRulesNs::RuleDescription),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
