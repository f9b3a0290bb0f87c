// XMP structures.
#include "rules/location/xmp_structures.h"
#include "rules/location/xmp_regions.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

using ipRulesNs::RuleDcSubject;
using ipRulesNs::RuleIptcLocationCreated;
using ipRulesNs::RuleMwgCollections;
using ipRulesNs::RuleMwgRegions;

// clang-format off
// Collections of the Metadata Working Group; removed as a whole bag.
// List 67: collections (operation 0x80000043), formats 0x1xx, 0x202, 0x203, 0x3xx.
constexpr RuleRecord kMwgCollections[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeInt32, kEncode | kDecode, RuleMwgCollections),  // callback-written: offset and size are not used
    endGroup(),
    group(8, 4, kTypeInt32, kRemove),
        source(u"@[1:1],/$(XMP)/<xmpbag>mwg-coll:Collections", kTypeString),
    endGroup(),
    endList(),
};

// Image regions of the Metadata Working Group; removed as a whole structure.
// List 68: image-regions (operation 0x80000045), formats 0x202, 0x203, 0x3xx, 0x110, 0x9xx.
constexpr RuleRecord kMwgRegions[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeInt32, kEncode | kDecode, RuleMwgRegions),  // callback-written: offset and size are not used
    endGroup(),
    group(8, 4, kTypeInt32, kRemove),
        source(u"@[1:1],/$(XMP)/<xmpstruct>mwg-rs:Regions", kTypeString),
    endGroup(),
    endList(),
};

// Dublin Core subject keywords; removed as a whole bag.
// List 69: subjects (operation 0x80000047), formats 0x1xx, 0x9xx, 0x202, 0x203, 0x3xx.
constexpr RuleRecord kDcSubject[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeInt32, kEncode | kDecode, RuleDcSubject),  // callback-written: offset and size are not used
    endGroup(),
    group(8, 4, kTypeInt32, kRemove),
        source(u"@[1:1],/$(XMP)/<xmpbag>dc:subject", kTypeString),
    endGroup(),
    endList(),
};

// IPTC Extension location created; removed as a whole bag.
// List 70: location-created (operation 0x80000046), formats 0x110, 0x9xx, 0x202, 0x203, 0x3xx.
constexpr RuleRecord kIptcLocationCreated[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 8, kTypeBytes, kEncode | kDecode, RuleIptcLocationCreated),  // callback-written: offset and size are not used
    endGroup(),
    group(8, 8, kTypeBytes, kRemove),
        source(u"@[1:1],/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated", kTypeString),
    endGroup(),
    endList(),
};

// clang-format on

}  // namespace ipPolicyNs
