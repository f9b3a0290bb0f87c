// Which failures a walk lets pass.
#include "policy/tolerated.h"

#include <gtest/gtest.h>

#include "meridel/result_codes.h"
#include "support/leak_check.h"

namespace policy_test {
namespace {

using ipPolicyNs::EndsWalk;

// Runs a table of result codes through EndsWalk and checks which of them stop a walk. Success
// codes and failures for an absent or out-of-range value let it go on, while a refused type or
// nothing to do ends it. The remaining rows probe single parts of the low 16 bits.
class ToleratedFailureTest : public meridel_test::LeakCheckedTest {};

TEST_F(ToleratedFailureTest, ReasonAndBits15To8DecideWhetherWalkEnds) {
    struct Case {
        const char* name;
        CipResult rc;
        bool ends;
    };
    // The low byte alone does not decide: 0x80000181 ends the walk because its low 16 bits are
    // 0x0181, while 0xC0230BFF passes because bits 15-8 are 0x0B.
    const Case cases[] = {
        {"absent value", cip::kValueAbsent, false},
        {"absent maker value", cip::kMakerValueAbsent, false},
        {"absent in a rule", cip::kRuleAbsent, false},
        {"position out of range", cip::kOutOfRange, false},
        {"caller reason 0x0082", cip::code(0x88990082), false},
        {"bits 15-8 0x0B", cip::code(0x80000B00), false},
        {"bits 15-8 0x0B, any low byte", cip::code(0xC0230BFF), false},
        {"reason 0x0083", cip::code(0x80000083), true},
        {"0x81 in the low byte only", cip::code(0x80000181), true},
        {"type refused", cip::kEncodeTypeRefused, true},
        {"nothing to do", cip::kNothingToDo, true},
        {"success", cip::kOk, false},
        {"informational success", cip::kHandled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EndsWalk(c.rc), c.ends);
    }
}

}  // namespace
}  // namespace policy_test
