// The library's policy object, made the way a caller makes it (CreateObject, then the factory),
// and calls through it with host records: what the rule tests use to reach a list through the
// dispatch table.
#pragma once

#include <cstdint>
#include <vector>

#include "meridel/com_ptr.h"
#include "meridel/meridel.h"
#include "meridel/records/rule_table.h"

namespace meridel_test {

using PolicyRef = ipCOMNs::ComPtr<CipPolicy_i>;

// Through CreateObject and the factory. A step that fails fails the current test and gives an
// empty reference.
PolicyRef MakePolicy();

struct PolicyOutcome {
    CipResult rc = 0;
    std::vector<std::uint8_t> record;
};

// Several calls through one policy object. Without a policy object every call answers
// cip::kUnexpected (MakePolicy has already failed the test).
class PolicyCaller {
  public:
    PolicyCaller() : policy_(MakePolicy()) {}

    CipPolicy_i* get() const { return policy_.get(); }

    // Encode of the operation into a new record, whose bytes come back with the result.
    PolicyOutcome encode(std::uint32_t operation, CipMetadataQuery_i* metadata) const;
    // The same, the bytes stored in *record.
    CipResult encode(std::uint32_t operation, CipMetadataQuery_i* metadata,
                     std::vector<std::uint8_t>* record) const;
    // Decode of a new record holding the bytes.
    CipResult decode(std::uint32_t operation, CipMetadataQuery_i* metadata,
                     const std::vector<std::uint8_t>& record) const;
    CipResult remove(std::uint32_t operation, CipMetadataQuery_i* metadata) const;
    CipResult migrate(CipMetadataQuery_i* source, CipMetadataQuery_i* destination) const;

  private:
    PolicyRef policy_;
};

// One call each through a new policy object.
PolicyOutcome EncodeThroughPolicy(std::uint32_t operation, CipMetadataQuery_i* metadata);
CipResult DecodeThroughPolicy(std::uint32_t operation, CipMetadataQuery_i* metadata,
                              const std::vector<std::uint8_t>& record);
CipResult RemoveThroughPolicy(std::uint32_t operation, CipMetadataQuery_i* metadata);
CipResult MigrateThroughPolicy(CipMetadataQuery_i* source, CipMetadataQuery_i* destination);

// The list the built-in dispatch table gives an operation on a format (sub-key 0), or nullptr.
const meridel::tables::RuleRecord* ListFor(std::uint32_t operation, std::uint32_t format);

}  // namespace meridel_test
