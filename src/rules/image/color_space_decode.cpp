// Colour space decode: the code of the record written back into the EXIF colour space, the
// calibration tags, the maker note's colour space and picture style, the interoperability
// directory and the EXIF version, in that order.
#include <array>
#include <span>
#include <vector>

#include "rules/common/atoi_prefix.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/scratch_value.h"
#include "rules/common/tree_nodes.h"
#include "rules/common/whole_record.h"
#include "rules/image/color_calibration.h"
#include "rules/image/color_space.h"
#include "rules/image/color_space_tags.h"
#include "rules/image/maker_note_access.h"

namespace ipRulesNs {
namespace {

// Only the header words and the code are defined; nothing past them is read.
constexpr std::size_t kColorSpaceRecordSize = 10;

// Four ASCII digits with no terminating zero, since the tag is written as an undefined array of
// exactly this size.
constexpr std::array<std::uint8_t, 4> kInteropVersion = {'0', '1', '0', '0'};
constexpr std::array<std::uint8_t, 4> kExifVersion0221 = {'0', '2', '2', '1'};
// EXIF versions up to 0220 cannot express Adobe RGB through the interoperability index.
constexpr std::int32_t kLastVersionBelow0221 = 220;

// The formats decode writes to; any other is answered with kRuleNotApplicable before the record is
// read or a tag is touched.
bool DecodesFormat(std::uint32_t format) {
    return format == 0x203 || format == 0x204 || format == 0x30A || format == 0x30B;
}

// Like SetBytes and SetText, this clears the shared value, fills it and stores it at the path; the
// first failing step throws, so a later tag is not reached.
void SetRationals(CipMetadataQuery_i* metadata, CipVariant_i* value, const char16_t* path,
                  std::span<const std::uint64_t> items) {
    Check(value->Clear());
    Check(value->SetURationalArray(items.data(), static_cast<std::uint32_t>(items.size())));
    Check(metadata->SetValue(path, value));
}

void SetBytes(CipMetadataQuery_i* metadata, CipVariant_i* value, const char16_t* path,
              std::span<const std::uint8_t> bytes) {
    Check(value->Clear());
    Check(value->SetUndefinedArray(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    Check(metadata->SetValue(path, value));
}

void SetText(CipMetadataQuery_i* metadata, CipVariant_i* value, const char16_t* path,
             const char16_t* text) {
    Check(value->Clear());
    Check(value->SetString(text));
    Check(metadata->SetValue(path, value));
}

void WriteCalibration(CipMetadataQuery_i* metadata, CipVariant_i* value, std::uint32_t format,
                      std::uint16_t code) {
    // Stale calibration goes first, whatever the new code; the removals may find nothing.
    static_cast<void>(metadata->RemoveValue(kYCbCrCoefficientsPath));
    static_cast<void>(metadata->RemoveValue(kWhitePointPath));
    static_cast<void>(metadata->RemoveValue(kPrimaryChromaticitiesPath));
    static_cast<void>(metadata->RemoveValue(kGammaPath));
    // For sRGB and any other code the four tags stay removed, so HoldsAdobeRgbCalibration no
    // longer finds a match.
    if (code != kColorSpaceAdobeRgb) return;
    // Only format 0x203 gets the YCbCr coefficients back; in the other formats that tag stays
    // absent after the removal above.
    if (format == 0x203)
        SetRationals(metadata, value, kYCbCrCoefficientsPath, kAdobeRgbYCbCrCoefficients);
    SetRationals(metadata, value, kWhitePointPath, kAdobeRgbWhitePoint);
    SetRationals(metadata, value, kPrimaryChromaticitiesPath, kAdobeRgbPrimaries);
    Check(value->Clear());
    Check(value->SetURational(kAdobeRgbGamma));
    Check(metadata->SetValue(kGammaPath, value));
}

// Updates only maker-note tags that already exist. With a style table, the code goes into the
// selected style's entry and the selector stays as it is; without one, only Adobe RGB can be
// expressed, by selecting its style.
void WriteMakerNote(CipMetadataQuery_i* metadata, CipMetadataTree_i* tree, CipVariant_i* value,
                    CipVariant_i* reader, std::uint16_t code) {
    if (NodeExists(tree, kMakerNoteColorSpacePath))
        WriteUInt16At(metadata, value, kMakerNoteColorSpacePath, code);
    if (!NodeExists(tree, kStyleSelectorWritePath)) return;
    const std::uint16_t style = ReadUInt16At(metadata, reader, kStyleSelectorWriteItemPath);
    if (NodeExists(tree, kStyleTablePath)) {
        if (style < kFirstStyle || style > kLastStyle) return;
        const std::span<const std::uint16_t> stored = ReadStyleTable(metadata, reader);
        // Style 2 leads to item 6, the first of that entry's three items, the same place
        // StyleTableCode reads from.
        const std::uint32_t item = kStyleEntryItems * style;
        // A table too short for the entry is left as it is; nothing is written past its end.
        if (item >= stored.size()) return;
        // The stored items are borrowed from the reader and read-only, so the change is made in a
        // copy, and the whole table is written back with just one item altered.
        std::vector<std::uint16_t> table(stored.begin(), stored.end());
        table[item] = code;
        Check(value->Clear());
        Check(value->SetUInt16Array(table.data(), static_cast<std::uint32_t>(table.size())));
        Check(metadata->SetValue(kStyleTablePath, value));
    } else if (code == kColorSpaceAdobeRgb) {
        WriteUInt16At(metadata, value, kStyleSelectorWriteItemPath, kAdobeRgbStyle);
    }
}

// Brings an existing interoperability directory into line with the code and does not create a
// missing one. Only sRGB (R98) and Adobe RGB (R03) have an index here; for any other code the
// whole directory is removed rather than left naming a colour space that no longer holds.
void WriteInterop(CipMetadataQuery_i* metadata, CipMetadataTree_i* tree, CipVariant_i* value,
                  std::uint16_t code) {
    const bool expressible = code == kColorSpaceSrgb || code == kColorSpaceAdobeRgb;
    if (NodeExists(tree, kInteropIndexPath)) {
        if (expressible) {
            static_cast<void>(metadata->RemoveValue(kInteropIndexPath));
            SetText(metadata, value, kInteropIndexPath, code == kColorSpaceSrgb ? u"R98" : u"R03");
        } else {
            static_cast<void>(tree->RemoveNode(kInteropDirectoryPath));
        }
    }
    // Asked separately because a directory may hold a version without an index, and because the
    // step above may just have removed the directory.
    if (NodeExists(tree, kInteropVersionPath)) {
        if (expressible)
            SetBytes(metadata, value, kInteropVersionPath, kInteropVersion);
        else
            static_cast<void>(tree->RemoveNode(kInteropDirectoryPath));
    }
}

// The EXIF version's leading bytes (at most four), as bytes or as text. A value that is
// neither throws the byte getter's failure code.
std::vector<std::uint8_t> VersionBytes(CipVariant_i* value) {
    const std::uint8_t* items = nullptr;
    std::uint32_t count = 0;
    // This result is kept so that, when the later getters fail too, the caller sees the first
    // failure and not the last.
    const CipResult asBytes = value->GetUndefinedArray(&items, &count);
    if (CipSucceeded(asBytes) || CipSucceeded(value->GetUInt8Array(&items, &count))) {
        if (items == nullptr) return {};
        return std::vector<std::uint8_t>(items, items + (count < 4 ? count : 4));
    }
    const char16_t* text = nullptr;
    if (CipFailed(value->GetString(&text))) Fail(asBytes);
    std::vector<std::uint8_t> bytes;
    // Stops at the terminating zero, so a text shorter than four characters gives fewer bytes, and
    // a null text gives none.
    for (std::size_t i = 0; text != nullptr && i < 4 && text[i] != 0; ++i)
        bytes.push_back(text[i] < 0x80 ? static_cast<std::uint8_t>(text[i]) : '?');
    return bytes;
}

// Runs for every code, sRGB included, and also writes the version where the tag is missing. A
// stored "0230" reads as 230, above 220, and is kept; "0220" is replaced by "0221".
void RaiseExifVersion(CipMetadataQuery_i* metadata, CipMetadataTree_i* tree, CipVariant_i* value,
                      CipVariant_i* reader) {
    if (NodeExists(tree, kExifVersionPath)) {
        Check(reader->Clear());
        Check(metadata->GetValue(kExifVersionPath, reader));
        const std::vector<std::uint8_t> version = VersionBytes(reader);
        // A version shorter than four bytes counts as one below 0221.
        if (version.size() == 4 &&
            AtoiPrefix(version.data(), version.size()) > kLastVersionBelow0221)
            return;
    }
    SetBytes(metadata, value, kExifVersionPath, kExifVersion0221);
}

}  // namespace

// Checks pointers and format, reads the code from the record, then updates the tags group by
// group. A step that throws ends the decode with its code, and the tags written before it stay
// written.
[[nodiscard]] CipResult DecodeColorSpace(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                         CipVariant_i* passed) {
    return Guarded([&] {
        if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
        const std::uint32_t format = metadata->GetFormat();
        if (!DecodesFormat(format)) return cip::kRuleNotApplicable;
        ScratchValue value(metadata, passed);
        Check(value.status());
        // A second value for reading, so that filling the first one for a write does not disturb
        // items still borrowed from a read.
        ipCOMNs::ComPtr<CipVariant_i> reader;
        Check(ScratchValue::Make(metadata, reader));
        if (!reader) return cip::kRuleNullPointer;
        ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);

        std::vector<std::uint8_t> bytes;
        Check(ReadRecordBlock(record, reader.get(), kColorSpaceRecordSize, &bytes,
                              kColorSpaceRecordSize));
        const std::uint16_t code = RecordReader(bytes.data(), bytes.size()).u16(8);

        // The EXIF tag gets only 1 or 0xFFFF. Adobe RGB, code 2, is stored here as 0xFFFF and is
        // told apart by the calibration tags written next, which is how the encode methods
        // recognise it.
        WriteUInt16At(metadata, value.get(), kExifColorSpacePath,
                      code == kColorSpaceSrgb ? kColorSpaceSrgb : kColorSpaceUnknown);
        WriteCalibration(metadata, value.get(), format, code);
        WriteMakerNote(metadata, tree.get(), value.get(), reader.get(), code);
        WriteInterop(metadata, tree.get(), value.get(), code);
        RaiseExifVersion(metadata, tree.get(), value.get(), reader.get());
        return cip::kOk;
    });
}

}  // namespace ipRulesNs
