// Failures a walk lets pass: absent values and out-of-range positions of the library's own
// codes, and two reasons that only the caller's components raise.
#pragma once

#include "meridel/types.h"

namespace ipPolicyNs {

constexpr bool IsToleratedFailure(CipResult rc) {
    const auto bits = static_cast<std::uint32_t>(rc);
    const std::uint32_t reason = bits & 0xFFFFu;
    return reason == 0x0013 || reason == 0x0081 || reason == 0x0082 ||
           ((bits >> 8) & 0xFFu) == 0x0B;
}

// A negative code that is not tolerated ends the walk.
constexpr bool EndsWalk(CipResult rc) {
    return CipFailed(rc) && !IsToleratedFailure(rc);
}

}  // namespace ipPolicyNs
