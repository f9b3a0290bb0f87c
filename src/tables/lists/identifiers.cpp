// Identifiers and privacy removal.
#include "rules/location/identifiers.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

using ipRulesNs::RuleRemovePrivacyTags;
using ipRulesNs::RuleVkfbIdentifiers;

// clang-format off
// Movie file identifiers of the VKFB box: version, own, next and previous identifier.
// List 83: movie-identifiers (operation 0x8000004F), formats 0x614, 0x816.
constexpr RuleRecord kVkfbIdentifiers[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(60),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode | kDecode, RuleVkfbIdentifiers),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Removal of owner, author, serial-number, location and comment properties.
// List 84: privacy-removal (operation 0x80000050), formats 0x202, 0x203, 0x614, 0x816.
constexpr RuleRecord kPrivacyTags[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kRemove, RuleRemovePrivacyTags),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// clang-format on

}  // namespace ipPolicyNs
