/*
 * Makes the factory and then one policy from it; a failure in either step is kept as text and
 * leaves the policy null, which ok() reports as false.
 */
#include <cstdio>

#include "meridel_report/report.h"

namespace ipReportNs {

Engine::Engine() {
    ipCOMNs::ComPtr<CipPolicyFactory_i> factory;
    CipResult rc = CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid());
    if (CipSucceeded(rc)) rc = factory->CreatePolicy(nullptr, nullptr, policy_.put());
    if (CipFailed(rc)) {
        char text[64];
        std::snprintf(text, sizeof text, "cannot create the policy (0x%08X)",
                      static_cast<unsigned>(rc));
        error_ = text;
        policy_ = {};
    }
}

}  // namespace ipReportNs
