// Maker-note group callbacks that build a whole record: camera rotation (both ways), item 130
// of tag 0x0011, the tag 0x0034 ratio and the focal-plane resolution.
#include "rules/image/maker_notes.h"

#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/record_header.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"
#include "rules/common/tree_nodes.h"
#include "rules/common/whole_record.h"
#include "rules/image/maker_note_access.h"
#include "rules/image/maker_note_layout.h"

namespace ipRulesNs {
namespace {

// Rotation code: item 1 of tag 0x0004 in the second layout, the high byte of item 12 in the
// first.
constexpr const char16_t* kRotationSecondLayoutPath = u"/$(MAKERNOTE)/{ushort=0x0004}[1]";
constexpr const char16_t* kRotationFirstLayoutPath = u"/$(MAKERNOTE)/{ushort=0x0004}[12]";

constexpr const char16_t* kTag11Item130Path = u"/$(MAKERNOTE)/{ushort=0x0011}[130]";

constexpr const char16_t* kTag34Path = u"/$(MAKERNOTE)/{ushort=0x0034}";
// The items under tag 0x0034 are read as 32-bit numbers, their counterparts under tag 0x0011 as
// 16-bit ones.
constexpr const char16_t* kTag34NumeratorPath = u"/$(MAKERNOTE)/{ushort=0x0034}[17]";
constexpr const char16_t* kTag34DenominatorPath = u"/$(MAKERNOTE)/{ushort=0x0034}[18]";
constexpr const char16_t* kTag34FactorPath = u"/$(MAKERNOTE)/{ushort=0x0034}[21]";
constexpr const char16_t* kTag11NumeratorPath = u"/$(MAKERNOTE)/{ushort=0x0011}[6]";
constexpr const char16_t* kTag11DenominatorPath = u"/$(MAKERNOTE)/{ushort=0x0011}[7]";
constexpr const char16_t* kTag11FactorPath = u"/$(MAKERNOTE)/{ushort=0x0011}[2]";
// Where the factor lives when item 2 holds the 16-bit "not recorded" value.
constexpr const char16_t* kTag11WideFactorPath = u"/$(MAKERNOTE)/{ushort=0x0011}[4][5]";
constexpr std::uint16_t kFactorNotRecorded = 65535;
// Undoes the factor of 1000 that MakerNoteRatio multiplies in; the two must change together.
constexpr std::uint32_t kRatioDenominator = 1000;

constexpr const char16_t* kFocalPlaneXPath = u"/$(EXIF)/{ushort=0xa20e}";
constexpr const char16_t* kFocalPlaneYPath = u"/$(EXIF)/{ushort=0xa20f}";
constexpr const char16_t* kFocalPlaneUnitPath = u"/$(EXIF)/{ushort=0xa210}";

// Lenient, unlike its counterpart below: an unknown code such as 5 counts as no rotation instead
// of failing the encode.
std::uint32_t AngleOfRotationCode(std::uint16_t code) {
    switch (code) {
        case 1:
            return 90;
        case 2:
            return 180;
        case 3:
            return 270;
        default:
            return 0;
    }
}

// Accepts only the four exact angles. Any other, 45 or 360 for instance, returns false and leaves
// `code` unset.
bool RotationCodeOfAngle(std::uint32_t angle, std::uint16_t* code) {
    switch (angle) {
        case 0:
            *code = 0;
            return true;
        case 90:
            *code = 1;
            return true;
        case 180:
            *code = 2;
            return true;
        case 270:
            *code = 3;
            return true;
        default:
            return false;
    }
}

[[nodiscard]] CipResult EncodeRotation(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                       CipVariant_i* passed) {
    ScratchValue value(metadata, passed);
    Check(value.status());
    std::uint16_t code = 0;
    // In the first layout an item of 0x0300 is shifted down to code 3, which becomes 270 degrees.
    // DecodeRotation has to choose the item by the same test, or a written rotation would not be
    // read back.
    if (SelectMakerNoteLayout(metadata) == MakerNoteLayout::kSecond)
        code = ReadUInt16At(metadata, value.get(), kRotationSecondLayoutPath);
    else
        code = static_cast<std::uint16_t>(
            ReadUInt16At(metadata, value.get(), kRotationFirstLayoutPath) >> 8);
    // The size counts the bytes from offset 8 on and must match the fields put there, here one
    // 32-bit angle.
    RecordWriter bytes = PayloadRecord(4);
    bytes.putU32(8, AngleOfRotationCode(code));
    Check(WriteRecordBytes(record, value.get(), bytes.bytes()));
    return cip::kOk;
}

[[nodiscard]] CipResult DecodeRotation(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                       CipVariant_i* passed) {
    std::uint32_t angle = 0;
    Check(record->ReadUInt32(8, &angle));
    std::uint16_t code = 0;
    // The angle is judged before any write, so a record with an unsupported one leaves the maker
    // note as it was.
    if (!RotationCodeOfAngle(angle, &code)) return cip::kRuleMalformed;
    ScratchValue value(metadata, passed);
    Check(value.status());
    // For 270 degrees the code is 3, stored as 3 in the second layout and as 0x0300 in the first,
    // where EncodeRotation's shift brings it back to 3.
    if (SelectMakerNoteLayout(metadata) == MakerNoteLayout::kSecond)
        WriteUInt16At(metadata, value.get(), kRotationSecondLayoutPath, code);
    else
        WriteUInt16At(metadata, value.get(), kRotationFirstLayoutPath,
                      static_cast<std::uint16_t>(code << 8));
    return cip::kOk;
}

[[nodiscard]] CipResult EncodeTag34Value(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                         CipVariant_i* value) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    std::uint32_t a = 0, b = 0, f = 0;
    // Tag 0x0034 wins whenever it exists. If it exists but one of its items cannot be read, the
    // read throws; there is no fallback to tag 0x0011.
    if (NodeExists(tree.get(), kTag34Path)) {
        a = ReadUInt32At(metadata, value, kTag34NumeratorPath);
        b = ReadUInt32At(metadata, value, kTag34DenominatorPath);
        f = ReadUInt32At(metadata, value, kTag34FactorPath);
    } else {
        a = ReadUInt16At(metadata, value, kTag11NumeratorPath);
        b = ReadUInt16At(metadata, value, kTag11DenominatorPath);
        f = ReadUInt16At(metadata, value, kTag11FactorPath);
        if (f == kFactorNotRecorded) {
            // Items 4 and 5 hold the factor's two halves; a host may give them as one 32-bit
            // value or as the pair of items.
            Check(value->Clear());
            Check(metadata->GetValue(kTag11WideFactorPath, value));
            // Leaves one 32-bit number in `value` for either form, so the getter below suits both.
            // Halves 0x86A0 and 0x0001 give 100000.
            Check(JoinUInt16Pair(value));
            Check(value->GetUInt32(&f));
        }
    }
    // Keeps zero divisors away from MakerNoteRatio: b divides a, and the quotient then divides f.
    // A zero f would give a ratio of 0, which is treated as absent too.
    if (a == 0 || b == 0 || f == 0) return cip::kRuleAbsent;
    RecordWriter bytes = PayloadRecord(8);
    // With a = 1, b = 2 and f = 30 the quotient is 0.5 and the ratio 60000, recorded as 60000 over
    // 1000, that is 60.
    bytes.putRational(8, PackRational(MakerNoteRatio(a, b, f), kRatioDenominator));
    Check(WriteRecordBytes(record, value, bytes.bytes()));
    return cip::kOk;
}

// Collects all three properties before building the record, so a missing one throws with nothing
// written. Each number is copied to a local because `value` is reused for the next.
[[nodiscard]] CipResult EncodeFocalPlaneResolution(CipMetadataQuery_i* metadata,
                                                   CipBinaryRecord_i* record, CipVariant_i* value) {
    std::uint64_t x = 0, y = 0;
    Check(metadata->GetValue(kFocalPlaneXPath, value));
    Check(value->GetURational(&x));
    Check(metadata->GetValue(kFocalPlaneYPath, value));
    Check(value->GetURational(&y));
    const std::uint16_t unit = ReadUInt16At(metadata, value, kFocalPlaneUnitPath);
    // The whole 26-byte record; its header words are completed by the walk's closing step.
    RecordWriter bytes(26);
    // The fields fill the record exactly: x at bytes 8 to 15, y at 16 to 23 and the unit at 24 and
    // 25.
    bytes.putRational(8, x);
    bytes.putRational(16, y);
    bytes.putU16(24, unit);
    Check(WriteRecordBytes(record, value, bytes.bytes()));
    return cip::kOk;
}

}  // namespace

std::uint32_t MakerNoteRatio(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    // Single precision throughout, as the recorded values were computed.
    const float quotient = static_cast<float>(a) / static_cast<float>(b);
    const float ratio = static_cast<float>(f) / quotient * 1000.0f;
    // Must come before the cast, which is undefined for a float outside the 32-bit range. The
    // negated comparison also catches NaN, as from a = 0 and b = 0, which a plain >= test would
    // let through.
    if (!(ratio < 4294967296.0f)) return 0xFFFFFFFFu;
    return ratio <= 0.0f ? 0u : static_cast<std::uint32_t>(ratio);
}

// Serves encode and decode alike, and answers a remove with kNotHandled, where the item 130
// callback below answers kOk.
[[nodiscard]] CipResult RuleMakerNoteTag04(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record,
                                           CipVariant_i* value) noexcept {
    if (mode == kModeRemove) return cip::kNotHandled;
    if (mode != kModeEncode && mode != kModeDecode) return cip::kRuleBadMode;
    return Guarded([&] {
        // Both helpers use these two pointers without a test of their own, so this has to come
        // first.
        if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
        return mode == kModeEncode ? EncodeRotation(metadata, record, value)
                                   : DecodeRotation(metadata, record, value);
    });
}

[[nodiscard]] CipResult RuleMakerNoteTag11Item130(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                  CipBinaryRecord_i* record,
                                                  CipVariant_i* passed) noexcept {
    if (mode == kModeDecode) return cip::kNotHandled;
    if (mode == kModeRemove) return cip::kOk;
    if (mode != kModeEncode) return cip::kRuleBadMode;
    return Guarded([&] {
        if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
        // Only metadata whose sub-key is 0 is served; any other is turned away before a scratch
        // value is made or the tree opened.
        if (metadata->GetSubKey() != 0) return cip::kRuleBadSubKey;
        ScratchValue value(metadata, passed);
        Check(value.status());
        ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
        // Tested ahead of the read so that a missing item is reported as kRuleAbsent and not with
        // whatever code the failed query gives.
        if (!NodeExists(tree.get(), kTag11Item130Path)) return cip::kRuleAbsent;
        RecordWriter bytes = PayloadRecord(2);
        bytes.putU16(8, ReadUInt16At(metadata, value.get(), kTag11Item130Path));
        Check(WriteRecordBytes(record, value.get(), bytes.bytes()));
        return cip::kOk;
    });
}

[[nodiscard]] CipResult RuleMakerNoteTag34Value(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                CipBinaryRecord_i* record,
                                                CipVariant_i* value) noexcept {
    // EncodeTag34Value may throw from its reads and writes, and nothing here catches that, so this
    // noexcept function depends on RunEncodeGroup to turn it into a result code.
    return RunEncodeGroup(metadata, mode, record, value, EncodeTag34Value);
}

[[nodiscard]] CipResult RuleFocalPlaneResolution(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                 CipBinaryRecord_i* record,
                                                 CipVariant_i* value) noexcept {
    // EncodeFocalPlaneResolution uses `metadata` and `value` unchecked, so null pointers have to
    // be dealt with before it is called.
    return RunEncodeGroup(metadata, mode, record, value, EncodeFocalPlaneResolution);
}

}  // namespace ipRulesNs
