// The reference-counted object base and the creation protocol shared by every class.
//
// A class T derives first from CipInterfaceImplObjectRoot<MultiThreadPolicy>, then from its
// interfaces (the first is its primary interface), and provides
//     void* FindInterface(const CipGuid& iid) noexcept;   // pointer for iid, or nullptr
//     void BeforeDestroy() noexcept;                       // step before destruction
// CipInterfaceImplObject<T> is the most-derived class: it supplies the three root operations
// once, so every interface of the object shares one reference count.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "com/living_count.h"
#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "meridel/unknown.h"

namespace ipCOMNs {

class CipInterfaceImplBase {
  public:
    CipInterfaceImplBase() noexcept { LivingObjectCounter().fetch_add(1); }
    ~CipInterfaceImplBase() { LivingObjectCounter().fetch_sub(1); }
    CipInterfaceImplBase(const CipInterfaceImplBase&) = delete;
    CipInterfaceImplBase& operator=(const CipInterfaceImplBase&) = delete;
};

// Every change of a count is an atomic read-modify-write.
struct MultiThreadPolicy {
    static std::int32_t Increment(std::atomic<std::int32_t>& v) noexcept { return ++v; }
    static std::int32_t Decrement(std::atomic<std::int32_t>& v) noexcept { return --v; }
};

template <class ThreadPolicy>
class CipInterfaceImplObjectRoot : public CipInterfaceImplBase {
  protected:
    std::atomic<std::int32_t> refCount_{0};
    void BeforeDestroy() noexcept {}
};

template <class T>
class CipInterfaceImplObject final : public T {
  public:
    using T::T;

    [[nodiscard]] CipResult QueryInterface(const CipGuid& iid, void** out) override {
        if (out == nullptr) return cip::kNullPointer;
        void* found = T::FindInterface(iid);
        if (found == nullptr) {
            *out = nullptr;
            return cip::kNoInterface;
        }
        *out = found;
        AddRef();
        return cip::kOk;
    }

    std::uint32_t AddRef() override {
        return static_cast<std::uint32_t>(MultiThreadPolicy::Increment(this->refCount_));
    }

    std::uint32_t Release() override {
        const std::int32_t n = MultiThreadPolicy::Decrement(this->refCount_);
        if (n == 0) {
            T::BeforeDestroy();
            delete this;
        }
        return static_cast<std::uint32_t>(n);
    }

    virtual ~CipInterfaceImplObject() = default;
};

// The creation protocol: either exactly one reference reaches *out, or no object is left.
template <class T, class... Args>
[[nodiscard]] CipResult CreateInstance(const CipGuid& iid, void** out, Args&&... args) noexcept {
    if (out == nullptr) return cip::kNullPointer;
    auto* object = new (std::nothrow) CipInterfaceImplObject<T>(static_cast<Args&&>(args)...);
    if (object == nullptr) return cip::kOutOfMemory;
    CipUnknown_i* holder = nullptr;
    CipResult rc = object->QueryInterface(cip::kIidUnknown, reinterpret_cast<void**>(&holder));
    if (CipFailed(rc)) {
        delete object;
        return rc;
    }
    rc = holder->QueryInterface(iid, out);
    holder->Release();
    return rc;
}

}  // namespace ipCOMNs
