#include "policy_call.h"

#include "meridel/records/rule_table.h"

namespace meridel_fuzz {

Target ReadTarget(Input& in) {
    const meridel::tables::DispatchEntries table = meridel::tables::BuiltInDispatchTable();
    const auto& e = table[in.u16() % table.size()];
    const std::uint8_t low = in.u8();
    // Families and "any" entries take a fuzzed low byte; exact formats stay exact.
    std::uint32_t format = e.format;
    if (e.formatMask == 0xFF00u) format = (e.format & 0xFF00u) | low;
    if (e.formatMask == 0) format = (static_cast<std::uint32_t>(in.u8() % 0x10) << 8) | low;
    const std::uint32_t subKey = (in.u8() & 1) != 0 ? e.subKey : in.u32();
    return {e.operation, format, subKey};
}

CipPolicy_i* Policy() {
    static CipPolicy_i* policy = [] {
        ipCOMNs::ComPtr<CipPolicyFactory_i> factory;
        CipPolicy_i* p = nullptr;
        if (CipFailed(
                CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid())) ||
            CipFailed(factory->CreatePolicy(nullptr, nullptr, &p)))
            __builtin_trap();  // the fuzz run is meaningless without a policy
        return p;
    }();
    return policy;
}

}  // namespace meridel_fuzz
