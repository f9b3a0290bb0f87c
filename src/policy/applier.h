// The rule applier: walks one rule list per call, in the encode, decode or remove phase, over
// the caller's metadata object and binary record. It keeps no state: every walk lives for one
// call, and the only object it obtains is the scratch value, released before it returns.
#pragma once

#include <cstdint>

#include "meridel/host.h"
#include "tables/rule_record.h"

namespace ipPolicyNs {

class CipBasicPolicyApplier {
  public:
    virtual ~CipBasicPolicyApplier() = default;

    // Metadata to binary record; callbacks get mode 1.
    virtual CipResult Encode(std::uint32_t operation, const DispatchEntry* table,
                             std::uint32_t count, CipMetadataQuery_i* metadata,
                             CipBinaryRecord_i* record);
    // Binary record to metadata; callbacks get mode 2.
    virtual CipResult Decode(std::uint32_t operation, const DispatchEntry* table,
                             std::uint32_t count, CipMetadataQuery_i* metadata,
                             CipBinaryRecord_i* record);
    // Deletes the properties of the groups that take part in removal; callbacks get mode 4
    // with a null record and value.
    virtual CipResult Remove(std::uint32_t operation, const DispatchEntry* table,
                             std::uint32_t count, CipMetadataQuery_i* metadata);
    // The list of the first entry, in table order, that matches; null when none does.
    virtual const RuleRecord* Lookup(std::uint32_t operation, std::uint32_t subKey,
                                     std::uint32_t format, const DispatchEntry* table,
                                     std::uint32_t count);

  private:
    const RuleRecord* ListFor(std::uint32_t operation, const DispatchEntry* table,
                              std::uint32_t count, CipMetadataQuery_i* metadata);
};

}  // namespace ipPolicyNs
