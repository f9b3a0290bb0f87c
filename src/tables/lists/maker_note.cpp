// Values read from maker notes and private directories.
#include "rules/image/maker_notes.h"
#include "rules/location/identifiers.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

using ipRulesNs::RuleMakerNoteTag01Decode;
using ipRulesNs::RuleMakerNoteTag04;
using ipRulesNs::RuleMakerNoteTag11Item130;
using ipRulesNs::RuleMakerNoteTag11Pair;
using ipRulesNs::RuleMakerNoteTag13Decode;
using ipRulesNs::RuleMakerNoteTag34Value;
using ipRulesNs::RuleMovieVkcvValue;

// Camera rotation in degrees from maker-note tag 0x0004, both ways.
// List 26: camera-rotation (operation 0x80000010), formats 0x203, 0x3xx.
constexpr RuleRecord kMakerNoteTag04[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 0, kTypeUInt32, kEncode | kDecode, RuleMakerNoteTag04),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Maker-note tag 0x0001, item 3.
// List 27: maker-note-tag-0001-item-3 (operation 0x80000019), format 0x2xx.
constexpr RuleRecord kMakerNoteTag01Item3[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0001}[3]", kTypeUInt16),
    endGroup(),
    group(8, 2, kTypeUInt16, kDecode, RuleMakerNoteTag01Decode),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Maker-note tag 0x0005, items 0 to 5.
// List 28: maker-note-tag-0005 (operation 0x8000002B), format 0x203.
constexpr RuleRecord kMakerNoteTag05Items[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(20),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0005}[0]", kTypeUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0005}[1]", kTypeUInt16),
    endGroup(),
    group(12, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0005}[2]", kTypeUInt16),
    endGroup(),
    group(14, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0005}[3]", kTypeUInt16),
    endGroup(),
    group(16, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0005}[4]", kTypeUInt16),
    endGroup(),
    group(18, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0005}[5]", kTypeUInt16),
    endGroup(),
    endList(),
};

// Maker-note tag 0x0028, 16 bytes.
// List 36: maker-note-tag-0028 (operation 0x80000048), formats 0x203, 0x8xx, 0x6xx.
constexpr RuleRecord kMakerNoteTag28[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(24),
    lengthField(),
    group(8, 16, arrayOf(kTypeUInt8), kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0028}", arrayOf(kTypeUInt8)),
    endGroup(),
    endList(),
};

// Maker-note tag 0x0034 item 28, else items 120 and 121 of tag 0x0011 joined.
// List 51: maker-note-tag-0034-item-28 (operation 0x8000002E), formats 0x6xx, 0x8xx, 0x205, 0x206.
constexpr RuleRecord kMakerNoteTag34Item28[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeUInt32, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0034}[28]", kTypeUInt32),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0011}[120][121]", arrayOf(kTypeUInt16), RuleMakerNoteTag11Pair),
    endGroup(),
    endList(),
};

// Maker-note tag 0x0011 item 3, else the version code of the movie's VKCV box.
// List 52: maker-note-tag-0011-item-3 (operation 0x8000002F), formats 0x6xx, 0x8xx, 0x205, 0x206.
constexpr RuleRecord kMakerNoteTag11Item3[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=0x0011}[3]", kTypeUInt16),
        source(u"@[1:1],/moov/udta/VKCV", kTypeBytes, RuleMovieVkcvValue),
        source(u"@[1:1],/moov/uuid/VKCV", kTypeBytes, RuleMovieVkcvValue),
    endGroup(),
    endList(),
};

// Ratio of maker-note tag 0x0034 (or 0x0011) as a rational over 1000.
// List 53: maker-note-ratio (operation 0x80000042), formats 0x8xx, 0x6xx, 0x205, 0x206.
constexpr RuleRecord kMakerNoteTag34Value[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(16),
    lengthField(),
    group(8, 8, kTypeURational, kEncode, RuleMakerNoteTag34Value),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Private-directory tag 0x1039, items 0 to 3.
// List 80: maker-note-tag-0013 (operation 0x8000000A), format 0x10E.
constexpr RuleRecord kDeVarekPrivateTag1039[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(16),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(DEVAREKPVT)/{uint=0x1039}[0]", kTypeUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(DEVAREKPVT)/{uint=0x1039}[1]", kTypeUInt16),
    endGroup(),
    group(12, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(DEVAREKPVT)/{uint=0x1039}[2]", kTypeUInt16),
    endGroup(),
    group(14, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(DEVAREKPVT)/{uint=0x1039}[3]", kTypeUInt16),
    endGroup(),
    endList(),
};

// Maker-note tag 19, items 0 to 3; decoded back by the group callback.
// List 81: maker-note-tag-0013 (operation 0x8000000A), formats 0x203, 0x30A, 0x30B.
constexpr RuleRecord kMakerNoteTag13[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(16),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=19}[0]", kTypeUInt16),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=19}[1]", kTypeUInt16),
    endGroup(),
    group(12, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=19}[2]", kTypeUInt16),
    endGroup(),
    group(14, 2, kTypeUInt16, kEncode),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=19}[3]", kTypeUInt16),
    endGroup(),
    group(8, 2, kTypeUInt16, kDecode, RuleMakerNoteTag13Decode),  // callback-written: offset and size are not used
    endGroup(),
    group(8, 2, kTypeUInt16, kRemove),
        source(u"@[1:1],/$(MAKERNOTE)/{ushort=19}", kTypeUInt16),
    endGroup(),
    endList(),
};

// Maker-note tag 0x0011, item 130.
// List 82: maker-note-tag-0011-item-130 (operation 0x80000032), formats 0x614, 0x816.
constexpr RuleRecord kMakerNoteTag11Item130[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode, RuleMakerNoteTag11Item130),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Maker-note value chosen by the camera's model class.
// List 88: maker-note-model-value (operation 0x80000036), any format.
constexpr RuleRecord kMakerNoteTag2E[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(10),
    lengthField(),
    group(8, 2, kTypeInt16, kEncode, ipRulesNs::RuleMakerNoteTag2E),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Maker-note tag 0x0033 as 32 hexadecimal digits.
// List 89: maker-note-identifier (operation 0x80000037), any format.
constexpr RuleRecord kMakerNoteTag33Hex[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(42),
    lengthField(),
    group(8, 34, kTypeBytes, kEncode, ipRulesNs::RuleMakerNoteTag33Hex),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
