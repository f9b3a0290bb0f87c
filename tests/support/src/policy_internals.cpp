/*
 * Instantiates the reconciler class and requests its policy interface, which gives tests the same
 * reference type that MakePolicy returns.
 */
#include "support/src/policy_internals.h"

#include <gtest/gtest.h>

#include "com/object_base.h"
#include "policy/reconciler.h"

namespace meridel_test {

PolicyRef MakeReconciler() {
    PolicyRef policy;
    EXPECT_EQ(ipCOMNs::CreateInstance<ipPolicyNs::CipMeridelReconciler>(cip::kIidPolicy,
                                                                        policy.putVoid()),
              cip::kOk);
    return policy;
}

}  // namespace meridel_test
