// An owning interface pointer: releases its reference on every path out of a scope. Header-only,
// so the library gains no symbol; callers of the public interfaces use it as the library does.
#pragma once

#include <cstddef>
#include <utility>

namespace cip {

template <class I>
class ComPtr {
  public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes over a reference the caller already owns.
    static ComPtr Adopt(I* p) noexcept {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    ComPtr(const ComPtr& o) noexcept : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() noexcept {
        if (I* p = std::exchange(p_, nullptr)) p->Release();
    }
    I& operator*() const noexcept { return *p_; }
    I* get() const noexcept { return p_; }
    I* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Out-parameter slot: releases what is held and hands out the address to fill.
    I** put() noexcept {
        reset();
        return &p_;
    }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }
    I* detach() noexcept { return std::exchange(p_, nullptr); }

  private:
    I* p_ = nullptr;
};

}  // namespace cip

// The name the library's own code and the tools use.
namespace ipCOMNs {
using cip::ComPtr;
}  // namespace ipCOMNs
