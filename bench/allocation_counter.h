// Counts heap allocations made through operator new in the benchmark binary.
#pragma once

#include <cstdint>

namespace meridel_bench {

std::uint64_t AllocationCount();

}  // namespace meridel_bench
