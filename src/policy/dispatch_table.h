// The built-in dispatch table, constant data shared by every policy object.
#pragma once

#include <cstdint>

#include "policy/rule_record.h"

namespace ipPolicyNs {

extern const DispatchEntry kDispatchTable[];
// Active entries of kDispatchTable: 195 once every list is built.
extern const std::uint32_t kDispatchEntryCount;

}  // namespace ipPolicyNs
