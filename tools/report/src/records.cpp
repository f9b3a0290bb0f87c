/*
 * Collects the records the policy can encode for one metadata object and resolves the text
 * references inside them. TableOperations supplies the distinct codes, the constructor tries each
 * one, and find searches those that were kept. References are absolute addresses into a record's
 * storage, so that storage must stay alive and in place while they are read.
 */
#include "records.h"

#include <set>

#include "meridel/result_codes.h"
#include "policy/dispatch_table.h"

namespace ipReportNs {

const std::vector<std::uint32_t>& TableOperations() {
    static const std::vector<std::uint32_t> operations = [] {
        std::vector<std::uint32_t> ops;
        std::set<std::uint32_t> seen;
        for (std::uint32_t i = 0; i < ipPolicyNs::kDispatchEntryCount; ++i) {
            const std::uint32_t op = ipPolicyNs::kDispatchTable[i].operation;
            // The set only detects repeats; the vector keeps the order of first appearance.
            if (seen.insert(op).second) ops.push_back(op);
        }
        return ops;
    }();
    return operations;
}

RecordSet::RecordSet(CipPolicy_i* policy, ipHostNs::MetadataObject* metadata) {
    for (const std::uint32_t op : TableOperations()) {
        auto record =
            ipCOMNs::ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
        if (!record) continue;
        const CipResult rc = policy->Encode(op, metadata, record.get());
        if (CipFailed(rc) || rc == cip::kNothingToDo) continue;
        const std::vector<std::uint8_t>& bytes = record->Bytes();
        // A finished encode sets the validity flag; a remove-only list leaves none.
        if (bytes.size() < 8 || bytes[0] != 1 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0)
            continue;
        records_.push_back({op, std::move(record)});
    }
}

// The operations are distinct, so at most one record matches. The pointer refers into this set and
// must not outlive it.
const EncodedRecord* RecordSet::find(std::uint32_t operation) const {
    for (const EncodedRecord& r : records_)
        if (r.operation == operation) return &r;
    return nullptr;
}

std::optional<std::u16string> ReferencedText(const ipRulesNs::RecordReader& r, std::size_t at,
                                             std::size_t fixedPart) {
    // With storage at 0x1000, size 0x40 and a fixed part of 12, 0x100C is accepted as offset 12,
    // while 0x1008 and 0x1040 are refused. The test against base comes first because the unsigned
    // subtraction would wrap for a lower address.
    const std::uint64_t reference = r.u64(at);
    if (reference == 0 || r.data() == nullptr) return std::nullopt;
    const auto base = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(r.data()));
    // The address is compared against the storage's bounds before anything is read there.
    if (reference < base || reference - base < fixedPart || reference - base >= r.size())
        return std::nullopt;
    const auto offset = static_cast<std::size_t>(reference - base);
    if (!r.hasTerminatedText16(offset)) return std::nullopt;
    return r.text16(offset);
}

}  // namespace ipReportNs
