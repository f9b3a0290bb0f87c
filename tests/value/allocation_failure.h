// Test-only control of the global allocator: while an AllocationFailure lives, the allocations
// after the first `allowed` ones fail (operator new throws std::bad_alloc, the nothrow forms
// return null).
#pragma once

#include <cstddef>

namespace value_test {

class AllocationFailure {
  public:
    explicit AllocationFailure(std::size_t allowed);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // Whether an allocation has been refused.
    bool triggered() const;
};

}  // namespace value_test
