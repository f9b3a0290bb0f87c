/*
 * Turns text positions into memory addresses when a record is built, and back into offsets when
 * one is read, both relative to the base address of the record's storage. A writer must be bound
 * before its first text, since each reference is computed from that base, and written out last. A
 * reader works on its own copy of the bytes and throws on a bad reference.
 */
#include "rules/location/xmp_references.h"

#include "meridel/result_codes.h"
#include "rules/common/guard.h"
#include "rules/common/whole_record.h"

namespace ipRulesNs {

CipResult ReferencedRecordWriter::bind(CipBinaryRecord_i* record) {
    // The address is taken after the reservation, because growing the storage later could move it
    // and leave the stored references stale.
    static_cast<void>(record->ReserveCapacity(bytes_.size() + 1024));
    std::uint64_t unused = 0;
    return record->GetDataAddress(&base_, &unused);
}

void ReferencedRecordWriter::putText(std::size_t referenceOffset, std::u16string_view text) {
    // With a fixed part of 53 bytes, a first text "Ann" gets the reference base + 53 and moves the
    // cursor by 2 * 4 to 61.
    bytes_.putU64(referenceOffset, base_ + cursor_);
    bytes_.putText16(cursor_, text);
    cursor_ += 2 * (text.size() + 1);
}

CipResult ReferencedRecord::Read(CipBinaryRecord_i* record, CipVariant_i* scratch,
                                 ReferencedRecord* out) {
    std::uint64_t unused = 0;
    CipResult rc = record->GetDataAddress(&out->base_, &unused);
    if (CipFailed(rc)) return rc;
    rc = ReadRecordBlock(record, scratch, 0, &out->bytes_);
    if (CipFailed(rc)) return rc;
    out->reader_ = RecordReader(out->bytes_.data(), out->bytes_.size());
    return cip::kOk;
}

std::optional<std::u16string> ReferencedRecord::text(std::size_t referenceOffset,
                                                     std::size_t fixedPartSize) const {
    const std::uint64_t reference = reader_.u64(referenceOffset);
    if (reference == 0) return std::nullopt;
    // The reference must name a byte of the record's storage behind the fixed part; anything
    // else (another object's memory, the fixed part itself, a moved or freed record) is refused.
    if (reference < base_ || reference - base_ < fixedPartSize ||
        reference - base_ >= bytes_.size())
        Fail(cip::kRuleMalformed);
    // With base 0x1000, a fixed part of 53 and 61 bytes in all, 0x1035 becomes offset 53, while
    // 0x103D is refused as one past the end.
    const auto offset = static_cast<std::size_t>(reference - base_);
    if (!reader_.hasTerminatedText16(offset)) Fail(cip::kRuleMalformed);
    return reader_.text16(offset);
}

}  // namespace ipRulesNs
