// GPS records and their removal.
#include "tables/lists/lists.h"
#include "rules/location/gps_loci.h"
#include "rules/location/gps_quicktime.h"
#include "rules/location/gps_record.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe.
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
    header(179),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode, RuleGpsRecord),
    endGroup(),
    group(8, 24, arrayOf(kTypeURational), kDecode, RuleGpsRecord),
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
    header(179),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode | kDecode | kRemove, RuleGpsRecordQuickTime),
    endGroup(),
    endList(),
};

// GPS block (179 bytes) from and to the 3GPP location box.
// List 56: gps-block (operation 0x80000034), format 0x816.
constexpr RuleRecord kGpsRecordLoci[] = {
    header(179),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode | kDecode | kRemove, RuleGpsRecordLoci),
    endGroup(),
    endList(),
};

// Removal of the EXIF GPS directory.
// List 57: gps-removal (operation 0x80000035), formats 0x203, 0x110, 0x206, 0x30A, 0x30B, 0x614 with sub-key
// 0x80000327, 0x614 with sub-key 0x80000404.
constexpr RuleRecord kGpsRemovalExif[] = {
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
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kRemove, RuleGpsRemoveQuickTime),
    endGroup(),
    endList(),
};

// Removal of the 3GPP location box.
// List 59: gps-removal (operation 0x80000035), format 0x816.
constexpr RuleRecord kGpsRemovalLoci[] = {
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kRemove, RuleGpsRemoveLoci),
    endGroup(),
    endList(),
};

// Extended GPS block (199 bytes, with version and status) from and to the EXIF GPS directory;
// remove deletes its properties.
// List 60: gps-block-extended (operation 0x80000059), formats 0x203, 0x110, 0x206, 0x30A, 0x30B, 0x9xx, 0x614 with
// sub-key 0x80000327, 0x614 with sub-key 0x80000404.
constexpr RuleRecord kGpsRecordExtendedExif[] = {
    header(199),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode, RuleGpsRecordExtended),
    endGroup(),
    group(8, 24, arrayOf(kTypeURational), kDecode, RuleGpsRecordExtended),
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
    header(199),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode | kDecode | kRemove,
          RuleGpsRecordExtendedQuickTime),
    endGroup(),
    endList(),
};

// Extended GPS block (199 bytes) from and to the 3GPP location box and the EXIF GPS directory.
// List 62: gps-block-extended (operation 0x80000059), format 0x816.
constexpr RuleRecord kGpsRecordExtendedLoci[] = {
    header(199),
    lengthField(),
    group(8, 24, arrayOf(kTypeURational), kEncode | kDecode | kRemove, RuleGpsRecordExtendedLoci),
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
