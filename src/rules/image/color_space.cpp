// Colour space encode: the choice of method and the two methods.
#include "rules/image/color_space.h"

#include <optional>

#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"
#include "rules/common/tree_nodes.h"
#include "rules/common/whole_record.h"
#include "rules/image/color_calibration.h"
#include "rules/image/color_space_tags.h"
#include "rules/image/maker_note_access.h"
#include "rules/image/maker_note_layout.h"

namespace ipRulesNs {
namespace {

// The code is the 16-bit word at offset 8, so it fills the last two of these ten bytes.
constexpr std::size_t kColorSpaceRecordSize = 10;

// Formats whose colour space the first method judges from the EXIF tags.
bool JudgedFromExif(std::uint32_t format) {
    switch (format) {
        case 0x10F:
        case 0x110:
        case 0x203:
        case 0x30A:
        case 0x30B:
        case 0x613:
        case 0x614:
        case 0x715:
        case 0x816:
        case 0x917:
        case 0x918:
        case 0x919:
            return true;
        default:
            return false;
    }
}

// Sub-keys whose cameras record sRGB unless something says otherwise.
bool DefaultsToSrgb(std::uint32_t subKey) {
    // Only the second method asks this; the answer both makes it look past an EXIF sRGB code and
    // turns an unknown result into sRGB.
    return subKey == 0x80000001u || subKey == 0x80000167u;
}

// The colour space of the selected picture style, or unknown.
std::uint16_t StyleTableCode(CipMetadataQuery_i* metadata, CipMetadataTree_i* tree,
                             CipVariant_i* value) {
    if (!NodeExists(tree, kStyleSelectorReadPath)) return kColorSpaceUnknown;
    const std::uint16_t style = ReadUInt16At(metadata, value, kStyleSelectorReadItemPath);
    if (style < kFirstStyle || style > kLastStyle) return kColorSpaceUnknown;
    // Tested before the table is looked for, so the Adobe RGB style is recognised even in a file
    // without a style table.
    if (style == kAdobeRgbStyle) return kColorSpaceAdobeRgb;
    if (!NodeExists(tree, kStyleTablePath)) return kColorSpaceUnknown;
    const std::span<const std::uint16_t> table = ReadStyleTable(metadata, value);
    // A table too short for the selected entry counts as absent.
    const std::uint32_t item = kStyleEntryItems * style;
    // Style 5, for example, selects item 15, so the table must hold at least 16 items.
    if (item >= table.size()) return kColorSpaceUnknown;
    return table[item];
}

// The first source that answers wins: the maker-note code, whatever its value, then the fixed sRGB
// of kZpxFormat, then the EXIF tag, and last the calibration tags. The calibration therefore
// counts only when the maker note has no code and the EXIF code is not sRGB.
std::uint16_t FirstMethodCode(CipMetadataQuery_i* metadata, CipMetadataTree_i* tree,
                              CipVariant_i* value, std::uint32_t format,
                              std::optional<std::uint16_t> makerNoteCode) {
    if (makerNoteCode) return *makerNoteCode;
    if (format == kZpxFormat) return kColorSpaceSrgb;
    if (!JudgedFromExif(format) || !NodeExists(tree, kExifColorSpacePath))
        return kColorSpaceUnknown;
    if (ReadUInt16At(metadata, value, kExifColorSpacePath) == kColorSpaceSrgb)
        return kColorSpaceSrgb;
    return HoldsAdobeRgbCalibration(metadata, tree, value, CalibrationTags::kWithoutYCbCr)
               ? kColorSpaceAdobeRgb
               : kColorSpaceUnknown;
}

// Ranks the sources differently from the first method: except for kZpxFormat, the EXIF tag must
// exist before anything else counts, and matching calibration outranks the maker-note code. The
// picture style is consulted only when both of those give nothing.
std::uint16_t SecondMethodCode(CipMetadataQuery_i* metadata, CipMetadataTree_i* tree,
                               CipVariant_i* value, std::uint32_t format,
                               std::optional<std::uint16_t> makerNoteCode) {
    if (format == kZpxFormat) return makerNoteCode.value_or(kColorSpaceSrgb);
    if (!NodeExists(tree, kExifColorSpacePath)) return kColorSpaceUnknown;
    const std::uint16_t exifCode = ReadUInt16At(metadata, value, kExifColorSpacePath);
    const bool srgbByDefault = DefaultsToSrgb(metadata->GetSubKey());
    std::uint16_t code = kColorSpaceSrgb;
    // An EXIF code of 1 settles the matter for most sub-keys, without a look at calibration or
    // maker note. With EXIF code 0xFFFF, no matching calibration and maker-note code 2, the result
    // is 2.
    if (exifCode != kColorSpaceSrgb || srgbByDefault) {
        if (HoldsAdobeRgbCalibration(metadata, tree, value, CalibrationTags::kWithYCbCr))
            code = kColorSpaceAdobeRgb;
        else if (makerNoteCode)
            code = *makerNoteCode;
        else
            code = StyleTableCode(metadata, tree, value);
    }
    // Replaces only the unknown code; any other maker-note or style table code passes through. A
    // file without the EXIF tag has already returned unknown above, whatever its sub-key.
    if (srgbByDefault && code == kColorSpaceUnknown) code = kColorSpaceSrgb;
    return code;
}

// Whether formats 0x900 to 0x9FF are forced to the first method or go by the maker-note layout
// like the others.
enum class FamilyNine { kUsesFirstMethod, kFollowsSelector };

// Shared encode of both group callbacks; they differ only in the familyNine argument. Whatever
// Check throws on the way is turned into the returned code by Guarded.
[[nodiscard]] CipResult EncodeColorSpace(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                         CipVariant_i* passed, FamilyNine familyNine) {
    return Guarded([&] {
        if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
        ColorSpaceMethod method = SelectMakerNoteLayout(metadata) == MakerNoteLayout::kSecond
                                      ? ColorSpaceMethod::kSecond
                                      : ColorSpaceMethod::kFirst;
        // The mask keeps the format's high byte: 0x917 & 0xFF00 is 0x900 and matches, while 0x816
        // gives 0x800 and keeps the method chosen by layout.
        if (familyNine == FamilyNine::kUsesFirstMethod && (metadata->GetFormat() & 0xFF00) == 0x900)
            method = ColorSpaceMethod::kFirst;
        ScratchValue value(metadata, passed);
        Check(value.status());
        RecordWriter bytes(kColorSpaceRecordSize);
        bytes.putU16(8, ColorSpaceCode(metadata, value.get(), method));
        Check(WriteRecordBytes(record, value.get(), bytes.bytes()));
        return cip::kOk;
    });
}

}  // namespace

// The maker-note code is read before the method is applied, so a failing read of an existing tag
// throws even where the method would not have used the code. An absent tag leaves the optional
// empty, which the methods tell apart from a stored code of 0xFFFF.
std::uint16_t ColorSpaceCode(CipMetadataQuery_i* metadata, CipVariant_i* value,
                             ColorSpaceMethod method) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    const std::uint32_t format = metadata->GetFormat();
    const char16_t* makerNotePath =
        format == kZpxFormat ? kZpxColorSpacePath : kMakerNoteColorSpacePath;
    std::optional<std::uint16_t> makerNoteCode;
    if (NodeExists(tree.get(), makerNotePath))
        makerNoteCode = ReadUInt16At(metadata, value, makerNotePath);
    return method == ColorSpaceMethod::kFirst
               ? FirstMethodCode(metadata, tree.get(), value, format, makerNoteCode)
               : SecondMethodCode(metadata, tree.get(), value, format, makerNoteCode);
}

[[nodiscard]] CipResult RuleColorSpaceRecord(CipMetadataQuery_i* metadata, std::int32_t mode,
                                             CipBinaryRecord_i* record,
                                             CipVariant_i* value) noexcept {
    // The last entry answers kNotHandled without acting, which leaves the lambda only encode and
    // decode to tell apart.
    return RunInModes(mode, {kActs, kActs, Answers(cip::kNotHandled)}, [&] {
        return mode == kModeEncode
                   ? EncodeColorSpace(metadata, record, value, FamilyNine::kUsesFirstMethod)
                   : DecodeColorSpace(metadata, record, value);
    });
}

[[nodiscard]] CipResult RuleColorSpaceQuery(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept {
    return RunInModes(mode, kEncodeOnly, [&] {
        return EncodeColorSpace(metadata, record, value, FamilyNine::kFollowsSelector);
    });
}

}  // namespace ipRulesNs
