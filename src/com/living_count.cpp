/*
 * Keeps one process-wide object count in a static initialised on first use.
 */
#include "com/living_count.h"

namespace ipCOMNs {

std::atomic<std::int32_t>& LivingObjectCounter() noexcept {
    static std::atomic<std::int32_t> count{0};
    return count;
}

}  // namespace ipCOMNs
