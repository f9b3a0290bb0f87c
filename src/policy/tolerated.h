// Failures a walk lets pass: absent values and out-of-range positions of the library's own
// codes, and two reasons that only the caller's components raise.
#pragma once

#include <cstdint>

#include "meridel/types.h"

namespace ipPolicyNs {

// Reasons (the low 16 bits) a walk goes on after.
inline constexpr std::uint32_t kReasonOutOfRange = 0x0013;  // 0x80100013: a position past the end
inline constexpr std::uint32_t kReasonAbsent = 0x0081;      // an absent value
inline constexpr std::uint32_t kReasonRaisedByCaller = 0x0082;  // only the caller's components
// The caller's components also raise failures of this group (bits 15-8), whatever the low byte.
inline constexpr std::uint32_t kToleratedCallerGroup = 0x0B;

constexpr bool IsToleratedFailure(CipResult rc) {
    const auto bits = static_cast<std::uint32_t>(rc);
    const std::uint32_t reason = bits & 0xFFFFu;
    return reason == kReasonOutOfRange || reason == kReasonAbsent ||
           reason == kReasonRaisedByCaller || ((bits >> 8) & 0xFFu) == kToleratedCallerGroup;
}

// A negative code that is not tolerated ends the walk.
constexpr bool EndsWalk(CipResult rc) {
    return CipFailed(rc) && !IsToleratedFailure(rc);
}

}  // namespace ipPolicyNs
