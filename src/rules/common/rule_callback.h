// The contract between the rule applier and a callback: the function type and the modes.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// Mode passed to callbacks: the phase of the walk that runs them.
inline constexpr std::int32_t kModeEncode = 1;
inline constexpr std::int32_t kModeDecode = 2;
inline constexpr std::int32_t kModeRemove = 4;

using RuleCallback = CipResult (*)(CipMetadataQuery_i* metadata, std::int32_t mode,
                                   CipBinaryRecord_i* record, CipVariant_i* value);

}  // namespace ipRulesNs
