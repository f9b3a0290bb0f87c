// The class factory: the one class reachable from outside, it makes policy objects.
#pragma once

#include "com/object_base.h"
#include "meridel/policy.h"

namespace ipCOMNs {

class CipMeridelFactory : public CipInterfaceImplObjectRoot<MultiThreadPolicy>,
                          public CipPolicyFactory_i {
  public:
    [[nodiscard]] CipResult CreatePolicy(void* unused1, void* unused2, CipPolicy_i** out) override;

  protected:
    ~CipMeridelFactory() = default;
    void* FindInterface(const CipGuid& iid) noexcept;
};

}  // namespace ipCOMNs
