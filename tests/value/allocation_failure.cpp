// Replaces the global allocation functions of the test binary. Every form that allocates or
// frees ordinary (not over-aligned) storage is replaced, so that each block is released by the
// allocator that made it, also under the address sanitizer.
#include "allocation_failure.h"

#include <cstdlib>
#include <new>

namespace {

bool gArmed = false;
bool gTriggered = false;
std::size_t gRemaining = 0;

void* Allocate(std::size_t size) noexcept {
    if (gArmed) {
        if (gRemaining == 0) {
            gTriggered = true;
            return nullptr;
        }
        --gRemaining;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace value_test {

AllocationFailure::AllocationFailure(std::size_t allowed) {
    gRemaining = allowed;
    gTriggered = false;
    gArmed = true;
}

AllocationFailure::~AllocationFailure() {
    gArmed = false;
}

bool AllocationFailure::triggered() const {
    return gTriggered;
}

}  // namespace value_test

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
