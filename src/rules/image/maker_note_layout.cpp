/*
 * Decides the layout from two independent signals, a number queried from the metadata and a test
 * of the sub-key, and still gives an answer when the query fails.
 */
#include "rules/image/maker_note_layout.h"

#include "com/com_ptr.h"
#include "meridel/result_codes.h"
#include "rules/common/scratch_value.h"

namespace ipRulesNs {
namespace {

constexpr const char16_t* kLayoutSelectorPath = u"/$(MAKERNOTE)/{ushort=0x003f}";

}  // namespace

bool SubKeySelectsSecondLayout(std::uint32_t subKey) noexcept {
    // For example, 0x80000281 passes by its top bit, while 0x01140001 has that bit clear and
    // equals neither constant.
    return (subKey & 0x80000000u) != 0 || subKey == 0x01140000u || subKey == 0x01668000u;
}

// `metadata` must not be null; it is dereferenced without a test.
MakerNoteLayout SelectMakerNoteLayout(CipMetadataQuery_i* metadata) noexcept {
    std::uint32_t selector = 0;
    ipCOMNs::ComPtr<CipVariant_i> value;
    // Without a value of its own the selector cannot be read; the sub-key still decides.
    if (CipSucceeded(ScratchValue::Make(metadata, value)) && value &&
        CipSucceeded(metadata->GetValue(kLayoutSelectorPath, value.get()))) {
        std::uint32_t read = 0;
        if (CipSucceeded(value->GetUInt32(&read))) selector = read;
    }
    const bool second = selector == 1 || SubKeySelectsSecondLayout(metadata->GetSubKey());
    return second ? MakerNoteLayout::kSecond : MakerNoteLayout::kFirst;
}

}  // namespace ipRulesNs
