// The policy object: binds the rule applier to the built-in dispatch table, hands migration to
// the migration walker and tidies the metadata of an edited image. It holds no state besides
// its reference count.
#pragma once

#include "com/object_base.h"
#include "meridel/host.h"
#include "meridel/policy.h"
#include "policy/applier.h"

namespace ipPolicyNs {

class CipMeridelReconciler : public ipCOMNs::CipInterfaceImplObjectRoot<ipCOMNs::MultiThreadPolicy>,
                             public CipPolicy_i,
                             public CipPolicyInitialize_i {
  public:
    // CipPolicy_i
    [[nodiscard]] CipResult Encode(std::uint32_t operation, CipMetadataQuery_i* metadata,
                                   CipBinaryRecord_i* record) override;
    [[nodiscard]] CipResult Decode(std::uint32_t operation, CipMetadataQuery_i* metadata,
                                   CipBinaryRecord_i* record) override;
    [[nodiscard]] CipResult Remove(std::uint32_t operation, CipMetadataQuery_i* metadata) override;
    [[nodiscard]] CipResult CheckFormat(CipMetadataQuery_i* metadata) override;
    [[nodiscard]] CipResult Migrate(CipMetadataQuery_i* source, CipMetadataQuery_i* destination,
                                    void* unused) override;
    [[nodiscard]] CipResult Reconcile(void* unused, CipMetadataQuery_i* metadata,
                                      CipEditOptions_i* options) override;

    // CipPolicyInitialize_i
    [[nodiscard]] CipResult Initialize() override;

  protected:
    // Destroyed only through CipInterfaceImplObject's virtual destructor.
    ~CipMeridelReconciler() = default;
    void* FindInterface(const CipGuid& iid) noexcept;

  private:
    CipBasicPolicyApplier applier_;
};

}  // namespace ipPolicyNs
