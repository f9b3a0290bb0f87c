// What the policy object reports for a walk's result: informational successes (class 01) become
// 0, except those whose reason is "nothing to do" (0xE000); every other code passes unchanged.
#pragma once

#include "meridel/types.h"

namespace ipPolicyNs {

[[nodiscard]] constexpr CipResult ToCallerResult(CipResult rc) {
    const auto bits = static_cast<std::uint32_t>(rc);
    if ((bits >> 30) == 0x1 && (bits & 0xFFFFu) != 0xE000u) return 0;
    return rc;
}

}  // namespace ipPolicyNs
