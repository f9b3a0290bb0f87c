// The records the policy gives for one metadata object: every operation of the dispatch table
// whose encode succeeds for its format, in table order, with the record's live storage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meridel/com_ptr.h"
#include "meridel/operations.h"
#include "meridel/records/record_reader.h"
#include "meridel_host/reference_host.h"
#include "meridel_report/report.h"

namespace ipReportNs {

struct EncodedRecord {
    std::uint32_t operation = 0;
    ipCOMNs::ComPtr<ipHostNs::BinaryRecord> record;
    // A reader over the record's storage, so references inside it resolve.
    meridel::records::RecordReader reader() const {
        const std::vector<std::uint8_t>& b = record->Bytes();
        return meridel::records::RecordReader(b.data(), b.size());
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
    // The record of T's operation decoded as T, or nullopt.
    template <class T>
    std::optional<T> read() const {
        const EncodedRecord* e = find(cip::code(T::kOperation));
        if (e == nullptr) return std::nullopt;
        return T::Read(e->reader());
    }

  private:
    std::vector<EncodedRecord> records_;
};

}  // namespace ipReportNs
