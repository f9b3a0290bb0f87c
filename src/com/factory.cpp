/*
 * Creates policy objects through the shared creation protocol and answers interface queries for
 * the factory.
 */
#include "com/factory.h"

#include "com/create_instance.h"

namespace ipCOMNs {

CipResult CipMeridelFactory::CreatePolicy(void*, void*, CipPolicy_i** out) {
    return CreateInstanceByClass(cip::kClsidPolicy, cip::kIidPolicy, reinterpret_cast<void**>(out));
}

void* CipMeridelFactory::FindInterface(const CipGuid& iid) noexcept {
    if (iid == cip::kIidPolicyFactory || iid == cip::kIidUnknown) {
        // The cast fixes which base subobject the untyped pointer refers to.
        return static_cast<CipPolicyFactory_i*>(this);
    }
    return nullptr;
}

}  // namespace ipCOMNs
