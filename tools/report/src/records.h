// The records the policy gives for one metadata object: every operation of the dispatch table
// whose encode succeeds for its format, in table order, with the record's live storage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meridel/com_ptr.h"
#include "meridel_host/reference_host.h"
#include "meridel_report/report.h"
#include "rules/common/record_bytes.h"

namespace ipReportNs {

struct EncodedRecord {
    std::uint32_t operation = 0;
    ipCOMNs::ComPtr<ipHostNs::BinaryRecord> record;
    // A reader over the record's storage, so references inside it resolve.
    ipRulesNs::RecordReader reader() const {
        const std::vector<std::uint8_t>& b = record->Bytes();
        return ipRulesNs::RecordReader(b.data(), b.size());
    }
};

class RecordSet {
  public:
    // Encodes every operation that applies; an operation whose encode fails (the property is
    // absent, or the format has no list) gives no record.
    RecordSet(CipPolicy_i* policy, ipHostNs::MetadataObject* metadata);

    const std::vector<EncodedRecord>& all() const { return records_; }
    // The record of an operation, or nullptr.
    const EncodedRecord* find(std::uint32_t operation) const;

  private:
    std::vector<EncodedRecord> records_;
};

// The distinct operation codes of the dispatch table, in table order.
const std::vector<std::uint32_t>& TableOperations();

// The text behind a string reference at offset at of a record whose fixed part (the entries
// before the texts) is fixedPart bytes; nullopt when the reference is null or does not name a
// terminated text inside the record.
std::optional<std::u16string> ReferencedText(const ipRulesNs::RecordReader& r, std::size_t at,
                                             std::size_t fixedPart);

}  // namespace ipReportNs
