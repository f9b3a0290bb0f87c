// The process-wide count of living library objects.
#pragma once

#include <atomic>
#include <cstdint>

namespace ipCOMNs {

std::atomic<std::int32_t>& LivingObjectCounter() noexcept;

}  // namespace ipCOMNs
