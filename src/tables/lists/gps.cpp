// GPS records and their removal.
#include "rules/location/gps_loci.h"
#include "rules/location/gps_quicktime.h"
#include "rules/location/gps_record.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

using ipRulesNs::RuleGpsRecord;
using ipRulesNs::RuleGpsRecordExtended;
using ipRulesNs::RuleGpsRecordExtendedLoci;
using ipRulesNs::RuleGpsRecordExtendedQuickTime;
using ipRulesNs::RuleGpsRecordLoci;
using ipRulesNs::RuleGpsRecordQuickTime;
using ipRulesNs::RuleGpsRemoveLoci;
using ipRulesNs::RuleGpsRemoveQuickTime;

// GPS block (179 bytes) from and to the EXIF GPS directory; remove deletes its properties.
// List 54: gps-block (operation 0x80000034), formats 0x203, 0x110, 0x206, 0x30A, 0x30B, 0x9xx, 0x614 with
// sub-key 0x80000327, 0x614 with sub-key 0x80000404.
constexpr RuleRecord kGpsRecordExif[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(179),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode, RuleGpsRecord),  // callback-written: offset and size are not used
    endGroup(),
    group(8, 24, arrayOf(kTypeURational), kDecode, RuleGpsRecord),  // callback-written: offset and size are not used
    endGroup(),
    group(8, 2, kTypeUInt16, kRemove),
        source(u"@[1:1],/$(GPS)/{ushort=0x0001}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x0002}", arrayOf(kTypeURational)),
        source(u"@[1:1],/$(GPS)/{ushort=0x0003}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x0004}", arrayOf(kTypeURational)),
        source(u"@[1:1],/$(GPS)/{ushort=0x0005}", kTypeUInt8),
        source(u"@[1:1],/$(GPS)/{ushort=0x0006}", kTypeURational),
        source(u"@[1:1],/$(GPS)/{ushort=0x0010}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x0011}", kTypeURational),
        source(u"@[1:1],/$(GPS)/{ushort=0x0012}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x001D}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x0007}", arrayOf(kTypeURational)),
    endGroup(),
    endList(),
};

// GPS block (179 bytes) from and to the QuickTime location keys.
// List 55: gps-block (operation 0x80000034), format 0x614.
constexpr RuleRecord kGpsRecordQuickTime[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(179),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode | kDecode | kRemove, RuleGpsRecordQuickTime),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// GPS block (179 bytes) from and to the 3GPP location box.
// List 56: gps-block (operation 0x80000034), format 0x816.
constexpr RuleRecord kGpsRecordLoci[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(179),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode | kDecode | kRemove, RuleGpsRecordLoci),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Removal of the EXIF GPS directory.
// List 57: gps-removal (operation 0x80000035), formats 0x203, 0x110, 0x206, 0x30A, 0x30B, 0x614 with sub-key
// 0x80000327, 0x614 with sub-key 0x80000404.
constexpr RuleRecord kGpsRemovalExif[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kRemove),
        source(u"@[1:1],/$(GPS)", kTypeInterface),
    endGroup(),
    endList(),
};

// Removal of the QuickTime location keys.
// List 58: gps-removal (operation 0x80000035), format 0x614.
constexpr RuleRecord kGpsRemovalQuickTime[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kRemove, RuleGpsRemoveQuickTime),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Removal of the 3GPP location box.
// List 59: gps-removal (operation 0x80000035), format 0x816.
constexpr RuleRecord kGpsRemovalLoci[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kRemove, RuleGpsRemoveLoci),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Extended GPS block (199 bytes, with version and status) from and to the EXIF GPS directory;
// remove deletes its properties.
// List 60: gps-block-extended (operation 0x80000059), formats 0x203, 0x110, 0x206, 0x30A, 0x30B, 0x9xx, 0x614 with
// sub-key 0x80000327, 0x614 with sub-key 0x80000404.
constexpr RuleRecord kGpsRecordExtendedExif[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(199),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode, RuleGpsRecordExtended),  // callback-written: offset and size are not used
    endGroup(),
    group(8, 24, arrayOf(kTypeURational), kDecode, RuleGpsRecordExtended),  // callback-written: offset and size are not used
    endGroup(),
    group(8, 2, kTypeUInt16, kRemove),
        source(u"@[1:1],/$(GPS)/{ushort=0x0001}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x0002}", arrayOf(kTypeURational)),
        source(u"@[1:1],/$(GPS)/{ushort=0x0003}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x0004}", arrayOf(kTypeURational)),
        source(u"@[1:1],/$(GPS)/{ushort=0x0005}", kTypeUInt8),
        source(u"@[1:1],/$(GPS)/{ushort=0x0006}", kTypeURational),
        source(u"@[1:1],/$(GPS)/{ushort=0x0009}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x0010}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x0011}", kTypeURational),
        source(u"@[1:1],/$(GPS)/{ushort=0x0012}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x001D}", kTypeString),
        source(u"@[1:1],/$(GPS)/{ushort=0x0007}", arrayOf(kTypeURational)),
    endGroup(),
    endList(),
};

// Extended GPS block (199 bytes) from and to the QuickTime location keys and the EXIF GPS
// directory.
// List 61: gps-block-extended (operation 0x80000059), format 0x614.
constexpr RuleRecord kGpsRecordExtendedQuickTime[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(199),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode | kDecode | kRemove, RuleGpsRecordExtendedQuickTime),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Extended GPS block (199 bytes) from and to the 3GPP location box and the EXIF GPS directory.
// List 62: gps-block-extended (operation 0x80000059), format 0x816.
constexpr RuleRecord kGpsRecordExtendedLoci[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(199),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode | kDecode | kRemove, RuleGpsRecordExtendedLoci),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
