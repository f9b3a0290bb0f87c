// Remove walks over hand-built lists: which paths go, callbacks, tolerated absences.
#include <gtest/gtest.h>

#include "meridel/result_codes.h"
#include "policy/applier_fixture.h"

namespace policy_test {
namespace {

using ipHostNs::Value;
using meridel_test::MakeMetadata;

// Everything a remove test may find removed or kept.
meridel_test::MetadataRef AllFour() {
    // Removal changes the metadata, so each test takes a fresh set from here. The tests look only
    // at which paths remain, never at the numbers.
    return MakeMetadata(kFormat, {{kWidth, Value::UInt16(1)},
                                  {kHeight, Value::UInt16(2)},
                                  {kExifWidth, Value::UInt16(3)},
                                  {kExifHeight, Value::UInt16(4)}});
}

// The two EXIF properties survive for different reasons: the width is named only by a group
// without the remove mode, and the height is not named in the list at all.
TEST_F(ApplierTest, RemoveDeletesSourcesOfRemoveGroupsOnly) {
    // The source's type mask plays no part: a text mask still removes a number.
    constexpr RuleRecord list[] = {
        header(12),
        lengthField(),
        group(8, 2, kTypeUInt16, kRemove),
        source(kWidth, kTypeString),
        source(kHeight, kTypeUInt16),
        endGroup(),
        group(10, 2, kTypeUInt16, kEncode | kDecode),
        source(kExifWidth, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = AllFour();
    EXPECT_EQ(Remove(list, metadata.get()), cip::kOk);
    EXPECT_FALSE(metadata->Contains(kWidth));
    EXPECT_FALSE(metadata->Contains(kHeight));
    EXPECT_TRUE(metadata->Contains(kExifWidth));
    EXPECT_TRUE(metadata->Contains(kExifHeight));
}

// The present width stands between two absent properties. The first absence shows that the walk
// goes on, and the last shows that an earlier successful removal does not hide a later tolerated
// failure. A caller can thus get a failure code although something was removed.
TEST_F(ApplierTest, RemoveGoesOnPastAbsentPropertyAndReturnsLastCode) {
    constexpr RuleRecord list[] = {
        header(10),
        lengthField(),
        group(8, 2, kTypeUInt16, kRemove),
        source(u"/$(IFD)/{ushort=0x0131}", kTypeString),
        source(kWidth, kTypeUInt16),
        source(u"/$(IFD)/{ushort=0x0132}", kTypeString),
        endGroup(),
        endList(),
    };
    auto metadata = AllFour();
    const CipResult rc = Remove(list, metadata.get());
    // The last removal found nothing: its tolerated failure is the walk's result.
    EXPECT_TRUE(CipFailed(rc));
    EXPECT_EQ(static_cast<std::uint32_t>(rc) & 0xFFFF, 0x0081u);
    EXPECT_FALSE(metadata->Contains(kWidth));
}

// In the first group, not handled keeps the width, success lets the height go, and handled keeps
// the EXIF width and skips the rest of the group, including the EXIF height. The second group's
// callback answers handled, so the EXIF height is spared again.
TEST_F(ApplierTest, RemoveCallbacksSteerTheRemovals) {
    constexpr RuleRecord list[] = {
        header(12),
        lengthField(),
        group(8, 2, kTypeUInt16, kRemove),
        source(kWidth, kTypeUInt16, Returns<cip::kNotHandled>),
        source(kHeight, kTypeUInt16, Returns<cip::kOk>),
        source(kExifWidth, kTypeUInt16, Returns<cip::kHandled>),
        source(kExifHeight, kTypeUInt16),
        endGroup(),
        group(10, 2, kTypeUInt16, kRemove, Returns<cip::kHandled>),
        source(kExifHeight, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = AllFour();
    // The second group's callback is the last step of the walk, so its code is the result, even
    // though the height was removed earlier.
    EXPECT_EQ(Remove(list, metadata.get()), cip::kHandled);
    EXPECT_TRUE(metadata->Contains(kWidth));
    EXPECT_FALSE(metadata->Contains(kHeight));
    EXPECT_TRUE(metadata->Contains(kExifWidth));
    EXPECT_TRUE(metadata->Contains(kExifHeight));
    // Three source callbacks and one group callback make four calls. The EXIF height sources have
    // no callback and would leave no trace here.
    ASSERT_EQ(Calls().size(), 4u);
    for (const CallbackCall& call : Calls()) {
        EXPECT_EQ(call.mode, ipRulesNs::kModeRemove);
        // A remove walk has neither a record nor a scratch value, so a callback shared between
        // modes must check the mode before it uses either pointer.
        EXPECT_EQ(call.record, nullptr);
        EXPECT_EQ(call.value, nullptr);
    }
}

// There is no rollback. The callback runs before its own source's property is deleted, so the
// failing height stays too, and the second group with the EXIF width is never reached.
TEST_F(ApplierTest, RemoveStopsAtFailureThatIsNotTolerated) {
    constexpr RuleRecord list[] = {
        header(12),
        lengthField(),
        group(8, 2, kTypeUInt16, kRemove),
        source(kWidth, kTypeUInt16),
        source(kHeight, kTypeUInt16, Returns<cip::kRuleNotApplicable>),
        endGroup(),
        group(10, 2, kTypeUInt16, kRemove),
        source(kExifWidth, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = AllFour();
    EXPECT_EQ(Remove(list, metadata.get()), cip::kRuleNotApplicable);
    // Removed before the failure stays removed; nothing after it is touched.
    EXPECT_FALSE(metadata->Contains(kWidth));
    EXPECT_TRUE(metadata->Contains(kHeight));
    EXPECT_TRUE(metadata->Contains(kExifWidth));
}

// A list can match the operation and still have nothing to remove. That gives the same code as an
// operation with no entry, so callers cannot tell the two apart.
TEST_F(ApplierTest, RemoveWithoutRemoveGroupReportsNothingToDo) {
    constexpr RuleRecord list[] = {
        header(10),
        lengthField(),
        group(8, 2, kTypeUInt16, kEncode | kDecode),
        source(kWidth, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = AllFour();
    EXPECT_EQ(Remove(list, metadata.get()), cip::kNothingToDo);
    EXPECT_TRUE(metadata->Contains(kWidth));
}

// The two null checks answer differently from the unknown operation, which has valid arguments but
// no matching entry. The width is checked once at the end, so it covers all three calls.
TEST_F(ApplierTest, RemoveRefusesNullArgumentsAndUnknownOperations) {
    constexpr RuleRecord list[] = {
        header(10), lengthField(), group(8, 2, kTypeUInt16, kRemove), source(kWidth, kTypeUInt16),
        endGroup(), endList(),
    };
    const DispatchEntry table[] = {entry(kOperation, anyFormat(), list)};
    auto metadata = AllFour();
    EXPECT_EQ(applier_.Remove(kOperation, table, 1, nullptr), cip::kNullPointer);
    EXPECT_EQ(applier_.Remove(kOperation, nullptr, 1, metadata.get()), cip::kNullPointer);
    EXPECT_EQ(applier_.Remove(kOperation + 1, table, 1, metadata.get()), cip::kNothingToDo);
    EXPECT_TRUE(metadata->Contains(kWidth));
}

}  // namespace
}  // namespace policy_test
