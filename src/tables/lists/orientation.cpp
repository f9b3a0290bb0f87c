// Orientation.
#include "rules/image/orientation.h"
#include "rules/image/dimensions.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

using ipRulesNs::RuleCoerceToUInt16;
using ipRulesNs::RuleOrientationDecode;
using ipRulesNs::RuleOrientationEncode;

// clang-format off

// Rotation angle: from the IFD0 orientation code, else the image property angle; decoded back
// as a code where the file holds one.
// List 25: orientation (operation 0x8000000E), any format.
constexpr RuleRecord kOrientation[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(IFD)/{ushort=0x0112}", kTypeUInt16, RuleOrientationEncode),
        source(u"@[1:1],/ImageProp/{uint=0x1810}[3]", kTypeUInt32, RuleCoerceToUInt16),
    endGroup(),
    group(8, 2, kTypeUInt16, kDecode, RuleOrientationDecode),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// clang-format on

}  // namespace ipPolicyNs
