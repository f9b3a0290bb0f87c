// The dispatch lookup: a linear scan in table order, so exceptions (one format before its
// family, a family before any format, a named sub-key before any sub-key) are listed first.
#include "policy/applier.h"

namespace ipPolicyNs {

const RuleRecord* CipBasicPolicyApplier::Lookup(std::uint32_t operation, std::uint32_t subKey,
                                                std::uint32_t format, const DispatchEntry* table,
                                                std::uint32_t count) {
    if (table == nullptr) return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        const DispatchEntry& e = table[i];
        if (e.operation != 0 && e.operation != operation) continue;
        if (e.format != 0 && e.format != (format & e.formatMask)) continue;
        if (e.subKey != 0 && e.subKey != (subKey & e.subKeyMask)) continue;
        return e.list;
    }
    return nullptr;
}

}  // namespace ipPolicyNs
