// Edit options: the caller's description of an edit, read by Reconcile as one flag word.
#include <new>

#include "host_object.h"
#include "meridel/identifiers.h"
#include "meridel_host/reference_host.h"

namespace ipHostNs {

namespace {

class EditOptions final : public HostObject<CipEditOptions_i> {
  public:
    explicit EditOptions(std::uint32_t flags) : flags_(flags) {}

    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        return AnswerInterface(iid, out);
    }

    // Every selector answers the same word; the library asks only for selector 0.
    CipResult GetFlags(std::uint32_t, std::uint32_t* flags) override {
        if (flags == nullptr) return kHostNullArgument;
        *flags = flags_;
        return 0;
    }

  private:
    std::uint32_t flags_;
};

}  // namespace

CipEditOptions_i* CreateEditOptions(std::uint32_t flags) {
    return new (std::nothrow) EditOptions(flags);
}

}  // namespace ipHostNs
