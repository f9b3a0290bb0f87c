// The name of a rule callback, from its address.
#pragma once

#include "policy/rule_record.h"

namespace meridel_tool {

const char* CallbackName(ipPolicyNs::RuleCallback callback);

}  // namespace meridel_tool
