// The loci box's language and additional notes <-> the notes record.
#include "com/com_ptr.h"
#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/record_header.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"
#include "rules/common/tree_nodes.h"
#include "rules/common/whole_record.h"
#include "rules/location/gps_loci.h"
#include "rules/location/gps_paths.h"

namespace ipRulesNs {

namespace P = gps_paths;

namespace {

// Byte offsets in the record: the three letters take 8 to 10 and the text starts at 12, so byte 11
// holds the 0 after the letters.
constexpr std::size_t kLengthField = 4;
constexpr std::size_t kLanguageField = 8;
constexpr std::size_t kNotesField = 12;
// Room the binary record reserves beyond the record, so its storage does not move while it grows.
constexpr std::size_t kReserveExtra = 1024;

}  // namespace

// Each letter is five bits counted up from 0x60, with the first letter in the highest bits; bit 15
// is masked away. The default 0x15C7 splits into 5, 14 and 7, giving 0x65, 0x6E, 0x67, or "eng".
// Results lie in 0x60 to 0x7F, so an unpacked letter is never 0, the value DecodeNotes rejects.
std::array<std::uint8_t, 3> UnpackLanguage(std::uint16_t code) {
    return {static_cast<std::uint8_t>(((code >> 10) & 0x1F) + 0x60),
            static_cast<std::uint8_t>(((code >> 5) & 0x1F) + 0x60),
            static_cast<std::uint8_t>((code & 0x1F) + 0x60)};
}

// Inverse of UnpackLanguage for letters from 0x60 to 0x7F. Inside that range each difference fits
// its five bits, which keeps the three fields apart.
std::uint16_t PackLanguage(const std::array<std::uint8_t, 3>& letters) {
    const unsigned code =
        ((letters[0] - 0x60u) << 10) | ((letters[1] - 0x60u) << 5) | (letters[2] - 0x60u);
    return static_cast<std::uint16_t>(code);
}

std::vector<std::uint8_t> PackLociNotes(const LociNotesRecord& notes) {
    // The 6 covers the four language bytes and the two-byte terminating 0: three characters of
    // notes give a length of 12.
    RecordWriter w = PayloadRecord(2 * notes.notes.size() + 6);
    for (std::size_t i = 0; i < 3; ++i)
        w.putU8(kLanguageField + i, notes.language[i]);
    w.putText16(kNotesField, notes.notes);
    return w.bytes();
}

// The letters are read whatever the length field says; a length of 0 only leaves the notes empty.
LociNotesRecord UnpackLociNotes(const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    LociNotesRecord notes;
    for (std::size_t i = 0; i < 3; ++i)
        notes.language[i] = r.u8(kLanguageField + i);
    // The text ends at its terminating 0 or at the record's end, whichever comes first.
    if (r.u32(kLengthField) != 0) notes.notes = r.text16(kNotesField);
    return notes;
}

namespace {

[[nodiscard]] CipResult EncodeNotes(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                    CipVariant_i* value) {
    ScratchValue scratch(metadata, value);
    Check(scratch.status());
    GpsProperties properties(metadata, scratch.get());
    LociNotesRecord notes;
    // Both properties are read before the record is touched, so a box lacking either one ends the
    // encode with nothing written.
    Check(properties.readString(P::kLociNotes, &notes.notes));
    std::uint16_t language = 0;
    Check(properties.readUInt16(P::kLociLanguage, &language));
    notes.language = UnpackLanguage(language);
    const std::vector<std::uint8_t> bytes = PackLociNotes(notes);
    // Reserving is only preparation, so its result is dropped; the write below decides success.
    static_cast<void>(record->ReserveCapacity(bytes.size() + kReserveExtra));
    Check(record->WriteBytes(0, bytes.data(), bytes.size()));
    return cip::kOk;
}

[[nodiscard]] CipResult DecodeNotes(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                    CipVariant_i* value) {
    // The record is read through a variant of its own, apart from the one that carries the
    // property writes.
    ipCOMNs::ComPtr<CipVariant_i> reader;
    Check(ScratchValue::Make(metadata, reader));
    if (!reader) Fail(cip::kRuleNullPointer);
    ScratchValue scratch(metadata, value);
    Check(scratch.status());
    GpsProperties properties(metadata, scratch.get());

    // Notes go only into an existing box. Testing the parent first gives missing user data a
    // different code from user data without a box.
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    if (!NodeExists(tree.get(), P::kUserData)) Fail(cip::kRuleNotApplicable);
    if (!NodeExists(tree.get(), P::kLoci)) Fail(cip::kNoLociBox);

    std::vector<std::uint8_t> bytes;
    Check(ReadRecordBlock(record, reader.get(), 0, &bytes, kLargestRead));
    const LociNotesRecord notes = UnpackLociNotes(bytes.data(), bytes.size());
    // Checked before the first write, so a record without a language leaves the box as it was.
    if (notes.language[0] == 0) Fail(cip::kRuleMalformed);
    Check(properties.writeString(P::kLociNotes, notes.notes));
    Check(properties.writeUInt16(P::kLociLanguage, PackLanguage(notes.language)));
    return cip::kOk;
}

}  // namespace

[[nodiscard]] CipResult RuleLociNotes(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    // The table answers removal with kNotHandled, so the body only has to tell encoding from
    // decoding.
    return RunInModes(mode, {kActs, kActs, Answers(cip::kNotHandled)}, [&] {
        if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
        return mode == kModeEncode ? EncodeNotes(metadata, record, value)
                                   : DecodeNotes(metadata, record, value);
    });
}

}  // namespace ipRulesNs
