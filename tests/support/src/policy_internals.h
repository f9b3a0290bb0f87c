// The policy class made without the entry point and the factory, for the library's own tests.
#pragma once

#include "support/policy_call.h"

namespace meridel_test {

// The policy class made directly. A step that fails fails the current test and gives an empty
// reference.
PolicyRef MakeReconciler();

}  // namespace meridel_test
