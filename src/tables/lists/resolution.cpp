// Image and focal-plane resolution.
#include "rules/image/maker_notes.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

// Focal-plane resolution and its unit, written whole by the group callback.
// List 78: focal-plane-resolution (operation 0x8000004C), formats 0x203, 0x30A, 0x30B.
constexpr RuleRecord kFocalPlaneResolution[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 8, kTypeURational, kEncode, ipRulesNs::RuleFocalPlaneResolution),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Image resolution and its unit.
// List 87: resolution (operation 0x80000057), formats 0x203, 0x30A, 0x30B.
constexpr RuleRecord kResolution[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(26),
    lengthField(),
    group(8, 8, kTypeURational, kEncode | kDecode),
        source(u"@[1:1],/$(IFD)/{ushort=282}", kTypeURational),
        source(u"@[1:1],/$(1stIFD)/{ushort=282}", kTypeURational),
    endGroup(),
    group(16, 8, kTypeURational, kEncode | kDecode),
        source(u"@[1:1],/$(IFD)/{ushort=283}", kTypeURational),
        source(u"@[1:1],/$(1stIFD)/{ushort=283}", kTypeURational),
    endGroup(),
    group(24, 2, kTypeUInt16, kEncode | kDecode),
        source(u"@[1:1],/$(IFD)/{ushort=296}", kTypeUInt16),
        source(u"@[1:1],/$(1stIFD)/{ushort=296}", kTypeUInt16),
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
