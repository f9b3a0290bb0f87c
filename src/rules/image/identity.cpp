// File type, sub-key and maker name records: group callbacks that write the whole record.
#include "rules/image/identity.h"

#include <new>
#include <optional>

#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/record_header.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"
#include "rules/common/whole_record.h"

namespace ipRulesNs {
namespace {

// The view's size is 5 and leaves out the terminating 0, so code that sizes a buffer from it must
// add one.
constexpr std::u16string_view kZpxMakerName = u"Varek";

// The record 1, 4, code.
[[nodiscard]] CipResult WriteCodeRecord(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                        CipVariant_i* passed, std::uint32_t code) {
    // The status is checked before the scratch value is used, so no record is built when the value
    // could not be set up.
    ScratchValue value(metadata, passed);
    Check(value.status());
    RecordWriter bytes = PayloadRecord(4);
    bytes.putU32(8, code);
    return WriteRecordBytes(record, value.get(), bytes.bytes());
}

// Shared body of the two code callbacks; `code` is a callable that derives the 32-bit number from
// the metadata. The mode is settled first, so decode and remove return their answers even when the
// pointers are null.
template <class Code>
[[nodiscard]] CipResult CodeRecordCallback(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record, CipVariant_i* value,
                                           Code code) {
    if (mode == kModeDecode) return cip::kNotHandled;
    if (mode == kModeRemove) return cip::kOk;
    if (mode != kModeEncode) return cip::kRuleBadMode;
    return Guarded([&] {
        // Only these two pointers are required here. The passed value is not tested and goes on to
        // ScratchValue as it is.
        if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
        return WriteCodeRecord(metadata, record, value, code(metadata));
    });
}

// The name with its terminating 0 after the two header words: 20 bytes.
[[nodiscard]] CipResult WriteMakerNameRecord(CipMetadataQuery_i*, CipBinaryRecord_i* record,
                                             CipVariant_i* value) {
    // Counted in bytes of 16-bit characters: 2 * (5 + 1) = 12, which with the 8 header bytes makes
    // 20.
    const std::size_t textBytes = 2 * (kZpxMakerName.size() + 1);
    // The optional lets the record be built inside the try block and still be in scope for the
    // write after it.
    std::optional<RecordWriter> bytes;
    try {
        bytes.emplace(PayloadRecord(textBytes));
    } catch (const std::bad_alloc&) {
        return cip::kOutOfMemory;
    }
    bytes->putText16(8, kZpxMakerName);
    return WriteRecordBytes(record, value, bytes->bytes());
}

}  // namespace

// Several formats can share a code: 0x204 gives 0x10E, the same as format 0x10E itself, so a
// reader cannot recover the format from the code. A value not listed, such as 0x300, comes back
// unchanged.
std::uint32_t FileTypeCode(std::uint32_t format) {
    switch (format) {
        case 0x204:
            return 0x10E;
        case 0x205:
            return 0x715;
        case 0x206:
            return 0x613;
        case 0x207:
            return 1;
        default:
            return format;
    }
}

[[nodiscard]] CipResult RuleFileTypeCode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                         CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    return CodeRecordCallback(metadata, mode, record, value,
                              [](CipMetadataQuery_i* m) { return FileTypeCode(m->GetFormat()); });
}

[[nodiscard]] CipResult RuleFileSubtypeCode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept {
    // The sub-key is stored as it is, with no mapping like the one for file types.
    return CodeRecordCallback(metadata, mode, record, value,
                              [](CipMetadataQuery_i* m) { return m->GetSubKey(); });
}

[[nodiscard]] CipResult RuleMakerName(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    // The text is the same constant for every file; the writer ignores the metadata it is given.
    return RunEncodeGroup(metadata, mode, record, value, WriteMakerNameRecord);
}

}  // namespace ipRulesNs
