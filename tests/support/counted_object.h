// Reference counting for the COM objects a test makes on the heap (wrappers, fakes): each starts
// with its creator's reference, is deleted at its last Release, and counts itself while alive,
// so a test can show that the library released every one it was handed.
#pragma once

#include <atomic>
#include <cstdint>

#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "meridel/unknown.h"

namespace meridel_test {

// Counted objects alive now.
int LiveCountedObjects();

namespace counted_detail {
std::atomic<int>& LiveCount();
}  // namespace counted_detail

// Answers kIidUnknown and the identifiers Answers accepts, as Interface.
template <class Interface>
class CountedObject : public Interface {
  public:
    CountedObject() { ++counted_detail::LiveCount(); }
    virtual ~CountedObject() { --counted_detail::LiveCount(); }
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;

    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        if (out == nullptr) return cip::kNullPointer;
        if (iid == cip::kIidUnknown || Answers(iid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return cip::kOk;
        }
        *out = nullptr;
        return cip::kNoInterface;
    }
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        const std::uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    virtual bool Answers(const CipGuid&) const { return false; }

  private:
    std::atomic<std::uint32_t> refs_{1};
};

}  // namespace meridel_test
