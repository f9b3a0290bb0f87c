// The read-only view of the built-in dispatch table.
#include <set>

#include "meridel/records/rule_table.h"
#include "policy/applier.h"
#include "tables/dispatch_table.h"

namespace meridel::tables {

DispatchEntries BuiltInDispatchTable() {
    return {ipPolicyNs::kDispatchTable, ipPolicyNs::kDispatchEntryCount};
}

const RuleRecord* BuiltInList(std::uint32_t operation, std::uint32_t format, std::uint32_t subKey) {
    ipPolicyNs::CipBasicPolicyApplier applier;
    return applier.Lookup(operation, subKey, format, ipPolicyNs::kDispatchTable,
                          ipPolicyNs::kDispatchEntryCount);
}

const std::vector<std::uint32_t>& TableOperations() {
    static const std::vector<std::uint32_t> operations = [] {
        std::vector<std::uint32_t> ops;
        std::set<std::uint32_t> seen;
        for (const DispatchEntry& e : BuiltInDispatchTable())
            if (seen.insert(e.operation).second) ops.push_back(e.operation);
        return ops;
    }();
    return operations;
}

}  // namespace meridel::tables
