// The walker's boundary: no exception leaves a walk; an exhausted allocation gives 0x80100040 and
// anything else 0x80100001.
#pragma once

#include <new>

#include "meridel/result_codes.h"

namespace ipMigrateNs {

template <class Body>
[[nodiscard]] CipResult GuardedWalk(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return cip::kOutOfMemory;
    } catch (...) {
        return cip::kUnexpected;
    }
}

}  // namespace ipMigrateNs
