/*
 * Keeps one atomic counter for all threads; relaxed order is enough because the number stands for
 * no other data.
 */
#include "live_count.h"

#include <atomic>
#include <cstdint>

#include "meridel_host/reference_host.h"

namespace ipHostNs {

namespace {
std::atomic<std::int32_t> liveObjects{0};
}  // namespace

void AdjustLiveObjectCount(int delta) {
    liveObjects.fetch_add(delta, std::memory_order_relaxed);
}

std::int32_t LiveObjectCount() {
    return liveObjects.load(std::memory_order_relaxed);
}

}  // namespace ipHostNs
