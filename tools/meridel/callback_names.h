// The name of a rule callback, from its address.
#pragma once

#include "tables/rule_record.h"

namespace meridel_tool {

const char* CallbackName(ipPolicyNs::RuleCallback callback);

}  // namespace meridel_tool
