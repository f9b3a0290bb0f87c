// Colour space.
#include "rules/image/color_space.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

using ipRulesNs::RuleColorSpaceQuery;
using ipRulesNs::RuleColorSpaceRecord;

// clang-format off
// Colour space code, worked out and written back by the group callback.
// List 41: color-space (operation 0x80000013), formats 0x3xx, 0x1xx, 0x2xx, 0x9xx.
constexpr RuleRecord kColorSpaceRecord[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode | kDecode, RuleColorSpaceRecord),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Colour space code, encode only.
// List 42: color-space-code-a (operation 0x8000004A), any format.
constexpr RuleRecord kColorSpaceCodeA[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode, RuleColorSpaceQuery),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Colour space code, encode only.
// List 43: color-space-code-b (operation 0x8000004B), any format.
constexpr RuleRecord kColorSpaceCodeB[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode, RuleColorSpaceQuery),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
