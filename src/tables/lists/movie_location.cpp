// Location texts of movies.
#include "rules/location/gps_loci.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

// QuickTime location name.
// List 79: location-name (operation 0x8000004D), format 0x614.
constexpr RuleRecord kLocationName[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 2, kTypeString, kEncode | kDecode | kRemove),
        source(u"@[1:1],/moov/meta/ilst['key:com.apple.quicktime.location.name']", kTypeString),
    endGroup(),
    endList(),
};

// Language and additional notes of the 3GPP location box (the notes record).
// List 85: location-notes (operation 0x80000051), format 0x816.
constexpr RuleRecord kLociNotes[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(14),
    lengthField(),
    group(8, 4, kTypeBytes, kEncode | kDecode, ipRulesNs::RuleLociNotes),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
