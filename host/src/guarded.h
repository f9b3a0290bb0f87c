// The boundary of every host interface operation: no exception leaves it.
#pragma once

#include <new>

#include "meridel_host/reference_host.h"

namespace ipHostNs {

template <class Body>
CipResult Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kHostOutOfMemory;
    } catch (...) {
        return kHostUnexpected;
    }
}

}  // namespace ipHostNs
