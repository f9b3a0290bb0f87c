/*
 * The caller's variant carries the bytes between a record and a byte vector in both directions,
 * and each step runs only if the one before it did not fail.
 */
#include "rules/common/whole_record.h"

#include <algorithm>

#include "meridel/result_codes.h"

namespace ipRulesNs {

[[nodiscard]] CipResult ReadRecordBlock(CipBinaryRecord_i* record, CipVariant_i* scratch,
                                        std::size_t minimumSize, std::vector<std::uint8_t>* block,
                                        std::uint64_t limit) {
    // The cap comes before the 32-bit test: a 5 GiB record is refused under kWholeRecord, but
    // under kLargestRead it is cut to 4294967295 bytes and passes.
    const std::uint64_t count = std::min(record->GetSize(), limit);
    if (count > std::numeric_limits<std::uint32_t>::max()) return cip::kRuleMalformed;
    // Sized before the read, so an empty record still yields minimumSize zeros, and 5 bytes with a
    // minimum of 8 end in three zeros.
    block->assign(std::max<std::size_t>(static_cast<std::size_t>(count), minimumSize), 0);
    if (count == 0) return cip::kOk;
    CipResult rc = record->ReadValues(0, CipVT_Array | CipVT_Undefined,
                                      static_cast<std::uint32_t>(count), scratch);
    if (CipFailed(rc)) return rc;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t read = 0;
    rc = scratch->GetUndefinedArray(&bytes, &read);
    if (CipFailed(rc)) return rc;
    if (bytes != nullptr) std::copy_n(bytes, std::min<std::uint64_t>(read, count), block->begin());
    return cip::kOk;
}

[[nodiscard]] CipResult WriteRecordBytes(CipBinaryRecord_i* record, CipVariant_i* value,
                                         const std::vector<std::uint8_t>& bytes) {
    CipResult rc = value->Clear();
    if (CipFailed(rc)) return rc;
    rc = value->SetUInt8Array(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (CipFailed(rc)) return rc;
    return record->WriteValue(0, value);
}

}  // namespace ipRulesNs
