// The built-in dispatch table, constant data shared by every policy object.
#pragma once

#include <cstdint>

#include "tables/rule_record.h"

namespace ipPolicyNs {

extern const DispatchEntry kDispatchTable[];
// Entries of kDispatchTable (195).
extern const std::uint32_t kDispatchEntryCount;

}  // namespace ipPolicyNs
