// Camera body serial number record (operation 0x80000052): the EXIF body serial number, or the
// maker note's serial number formatted as the maker prints it, as 8-bit text in 34 bytes.
#include <cstdio>

#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/record_header.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"
#include "rules/common/tree_nodes.h"
#include "rules/image/identity.h"
#include "rules/location/identifiers.h"
#include "value/ansi_text.h"

namespace ipRulesNs {
namespace {

constexpr std::size_t kSerialFieldOffset = 8;
constexpr std::size_t kSerialFieldSize = 34;

constexpr const char16_t* kExifBodySerialPath = u"/$(EXIF)/{ushort=0xa431}";
constexpr const char16_t* kMakerNoteSerialPath = u"/$(MAKERNOTE)/{ushort=0x000c}";
constexpr const char16_t* kImagePropSerialPath =
    u"/ImageProp/DeCamera/{ushort=0x3004}/{ushort=0x580b}[0]";

// Cameras of this sub-key carry no usable EXIF body serial number.
constexpr std::uint32_t kMakerNoteOnlySubKey = 0x80000287;

bool PrintsSerialAsHexAndDecimal(std::uint32_t subKey) {
    return subKey == 0x01140000u || subKey == 0x70333038u;
}

// The serial number text, or the empty text when the file has none.
std::u16string FindSerialText(CipMetadataQuery_i* metadata, CipVariant_i* value) {
    const std::uint32_t subKey = metadata->GetSubKey();
    if (subKey != kMakerNoteOnlySubKey) {
        Check(value->Clear());
        const char16_t* text = nullptr;
        if (CipSucceeded(metadata->GetValue(kExifBodySerialPath, value)) &&
            CipSucceeded(value->GetString(&text)) && text != nullptr)
            return text;
    }
    Check(value->Clear());
    if (CipFailed(metadata->GetValue(kMakerNoteSerialPath, value)) &&
        CipFailed(metadata->GetValue(kImagePropSerialPath, value)))
        return {};
    std::uint32_t serial = 0;
    if (CipFailed(value->GetUInt32(&serial)) || serial == 0) return {};
    return MakerNoteSerialText(serial, subKey);
}

}  // namespace

std::u16string MakerNoteSerialText(std::uint32_t serial, std::uint32_t subKey) {
    char text[16] = {};
    if (PrintsSerialAsHexAndDecimal(subKey))
        std::snprintf(text, sizeof text, "%04X%05u", serial >> 16, serial & 0xFFFFu);
    else
        std::snprintf(text, sizeof text, "%010u", serial);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

[[nodiscard]] CipResult RuleBodySerialNumber(CipMetadataQuery_i* metadata, std::int32_t mode,
                                             CipBinaryRecord_i* record,
                                             CipVariant_i* passed) noexcept {
    return Guarded([&] {
        if (metadata == nullptr) return cip::kRuleNullPointer;
        // The model class decides before the mode: other classes keep no serial number here.
        std::uint32_t modelClass = 0;
        {
            ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
            Check(GetModelClass(tree.get(), &modelClass));
        }
        if (modelClass != kModelClassSerialInMakerNote) return cip::kMakerValueAbsent;
        if (mode == kModeDecode || mode == kModeRemove) return cip::kOk;
        if (mode != kModeEncode) return cip::kRuleBadMode;
        if (record == nullptr) return cip::kRuleNullPointer;

        ScratchValue value(metadata, passed);
        Check(value.status());
        const std::u16string text = FindSerialText(metadata, value.get());
        ipValueNs::WideToAnsiText ansi;
        const std::size_t converted = text.empty() ? 0 : ansi.Convert(text.data(), text.size());
        if (converted == 0 || ansi.Text() == nullptr || ansi.Text()[0] == 0)
            return cip::kValueAbsent;

        RecordWriter bytes = PayloadRecord(kSerialFieldSize);
        // A longer text is cut to the field; it has no terminator when it fills the field.
        const std::size_t length = std::char_traits<char>::length(ansi.Text());
        bytes.putBytes(kSerialFieldOffset, ansi.Text(),
                       length < kSerialFieldSize ? length : kSerialFieldSize);
        Check(bytes.writeTo(record));
        return cip::kHandled;
    });
}

}  // namespace ipRulesNs
