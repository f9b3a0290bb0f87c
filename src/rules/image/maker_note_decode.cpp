// Decode group callbacks that write a record's values back into the maker note or the EXIF
// directory. None of them creates the directory it writes into.
#include <vector>

#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/scratch_value.h"
#include "rules/common/tree_nodes.h"
#include "rules/common/whole_record.h"
#include "rules/image/maker_note_access.h"
#include "rules/image/maker_notes.h"

namespace ipRulesNs {
namespace {

constexpr const char16_t* kMakerNotePath = u"/$(MAKERNOTE)";
constexpr const char16_t* kExifPath = u"/$(EXIF)";
// Entry i pairs with the record's 16-bit field at offset 8 + 2 * i, so the four entries use
// offsets 8, 10, 12 and 14. The order of the paths is therefore part of the record format.
constexpr const char16_t* kTag13ItemPaths[] = {
    u"/$(MAKERNOTE)/{ushort=0x0013}[0]", u"/$(MAKERNOTE)/{ushort=0x0013}[1]",
    u"/$(MAKERNOTE)/{ushort=0x0013}[2]", u"/$(MAKERNOTE)/{ushort=0x0013}[3]"};
// Header words and four 16-bit items; nothing past them is copied.
constexpr std::size_t kTag13RecordSize = 16;
constexpr const char16_t* kTag01Item3Path = u"/$(MAKERNOTE)/{ushort=0x0001}[3]";
constexpr const char16_t* kCustomRenderedPath = u"/$(EXIF)/{ushort=0xa401}";

// The 16-bit value at offset 8 into `target`, provided the directory `container` exists.
[[nodiscard]] CipResult DecodeUInt16Into(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                         CipVariant_i* value, const char16_t* container,
                                         const char16_t* target) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    // Checked before the record is read, so a missing directory gives kRuleAbsent with neither the
    // record nor `value` touched.
    if (!NodeExists(tree.get(), container)) return cip::kRuleAbsent;
    std::uint16_t v = 0;
    // A failed read throws here, before the write, and the target keeps its old number.
    Check(record->ReadUInt16(8, &v));
    WriteUInt16At(metadata, value, target, v);
    return cip::kOk;
}

// Sets the items one at a time in index order. A failing write throws and ends the loop, with the
// items before it already set.
[[nodiscard]] CipResult DecodeTag13(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                    CipVariant_i* value) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    if (!NodeExists(tree.get(), kMakerNotePath)) return cip::kRuleAbsent;
    // The record block goes through a variant of its own, which leaves `value` to the item writes;
    // each of them clears and refills it.
    ipCOMNs::ComPtr<CipVariant_i> reader;
    Check(ScratchValue::Make(metadata, reader));
    if (!reader) return cip::kRuleNullPointer;
    std::vector<std::uint8_t> bytes;
    Check(ReadRecordBlock(record, reader.get(), kTag13RecordSize, &bytes, kTag13RecordSize));
    // Built only after the read has filled `bytes`, because it takes the vector's pointer and size
    // as they are at this moment.
    const RecordReader fields(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < std::size(kTag13ItemPaths); ++i)
        WriteUInt16At(metadata, value, kTag13ItemPaths[i], fields.u16(8 + 2 * i));
    return cip::kOk;
}

}  // namespace

// DecodeTag13 reports failures by throwing from Check, while this function is noexcept: an
// exception has to be stopped inside RunDecodeGroup, or the program would terminate.
[[nodiscard]] CipResult RuleMakerNoteTag13Decode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                 CipBinaryRecord_i* record,
                                                 CipVariant_i* value) noexcept {
    return RunDecodeGroup(metadata, mode, record, value, DecodeTag13);
}

[[nodiscard]] CipResult RuleMakerNoteTag01Decode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                 CipBinaryRecord_i* record,
                                                 CipVariant_i* value) noexcept {
    return RunDecodeGroup(metadata, mode, record, value,
                          [](CipMetadataQuery_i* m, CipBinaryRecord_i* r, CipVariant_i* v) {
                              // Supplies the two paths, which gives the shared decoder the same
                              // three-parameter form as DecodeTag13.
                              return DecodeUInt16Into(m, r, v, kMakerNotePath, kTag01Item3Path);
                          });
}

[[nodiscard]] CipResult RuleCustomRenderedDecode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                 CipBinaryRecord_i* record,
                                                 CipVariant_i* value) noexcept {
    return RunDecodeGroup(metadata, mode, record, value,
                          [](CipMetadataQuery_i* m, CipBinaryRecord_i* r, CipVariant_i* v) {
                              // The EXIF directory is the container tested here, so this write
                              // does not depend on a maker note being present.
                              return DecodeUInt16Into(m, r, v, kExifPath, kCustomRenderedPath);
                          });
}

}  // namespace ipRulesNs
