/*
 * Encodes each table operation once through the policy, in table order, and keeps the finished
 * records for lookup by operation code.
 */
#include "records.h"

#include "meridel/records/rule_table.h"
#include "meridel/result_codes.h"

namespace ipReportNs {

RecordSet::RecordSet(CipPolicy_i* policy, ipHostNs::MetadataObject* metadata) {
    for (const std::uint32_t op : meridel::tables::TableOperations()) {
        auto record =
            ipCOMNs::ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
        if (!record) continue;
        const CipResult rc = policy->Encode(op, metadata, record.get());
        // Having nothing to do is tested apart from failure, and it too leaves no entry.
        if (CipFailed(rc) || rc == cip::kNothingToDo) continue;
        const std::vector<std::uint8_t>& bytes = record->Bytes();
        // A finished encode sets the validity flag; a remove-only list leaves none.
        if (bytes.size() < 8 || bytes[0] != 1 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0)
            continue;
        records_.push_back({op, std::move(record)});
    }
}

// The pointer refers into records_, so it holds only while this set lives and is unchanged.
const EncodedRecord* RecordSet::find(std::uint32_t operation) const {
    for (const EncodedRecord& r : records_)
        if (r.operation == operation) return &r;
    return nullptr;
}

}  // namespace ipReportNs
