// Reference counting shared by every host object: one atomic count, starting at one (the
// creator's reference), and membership in the live-object count for the object's lifetime.
#pragma once

#include <atomic>
#include <cstdint>

#include "live_count.h"
#include "meridel/identifiers.h"
#include "meridel/types.h"
#include "meridel_host/reference_host.h"

// A slot the library never calls, declared by the interface so that the named operations sit at
// their slot numbers: it answers kHostNotImplemented.
#define HOST_UNUSED_SLOT(n)                     \
    CipResult Placeholder##n() override {       \
        return ::ipHostNs::kHostNotImplemented; \
    }

namespace ipHostNs {

template <class Primary>
class HostObject : public Primary {
  public:
    std::uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t Release() override {
        const std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;

  protected:
    HostObject() { AdjustLiveObjectCount(1); }
    virtual ~HostObject() { AdjustLiveObjectCount(-1); }

    // Hands out one new reference through out.
    CipResult Answer(void* interfacePointer, void** out) {
        *out = interfacePointer;
        AddRef();
        return 0;
    }

    // QueryInterface of an object reached through its primary interface alone: it answers
    // kIidUnknown and, when given, its own interface identifier.
    CipResult AnswerInterface(const CipGuid& iid, void** out, const CipGuid* own = nullptr) {
        if (out == nullptr) return kHostNullArgument;
        if (iid == cip::kIidUnknown || (own != nullptr && iid == *own)) {
            return Answer(static_cast<Primary*>(this), out);
        }
        *out = nullptr;
        return kHostNoInterface;
    }

  private:
    std::atomic<std::uint32_t> refs_{1};
};

}  // namespace ipHostNs
