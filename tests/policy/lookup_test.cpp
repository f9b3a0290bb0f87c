// The dispatch lookup: first match in table order, format families, sub-key entries.
#include <gtest/gtest.h>

#include "policy/applier.h"
#include "support/leak_check.h"
#include "support/src/lookup_cases.h"

namespace policy_test {
namespace {

using namespace ipPolicyNs;

// Distinct lists, told apart by their header size.
constexpr RuleRecord kListA[] = {header(1), endList()};
constexpr RuleRecord kListB[] = {header(2), endList()};
constexpr RuleRecord kListC[] = {header(3), endList()};
constexpr RuleRecord kListD[] = {header(4), endList()};
constexpr RuleRecord kListE[] = {header(5), endList()};

// The order is part of the test. For 0x80000001 the entries run from narrow to wide: format with
// sub-key, format alone, family, any format. With the any-format entry first, the other three
// could not be reached.
constexpr DispatchEntry kTable[] = {
    entry(0x80000001, withSubKey(exact(0x614), 0x80000327), kListA),
    entry(0x80000001, exact(0x614), kListB),
    entry(0x80000001, family(0x900), kListC),
    entry(0x80000001, anyFormat(), kListD),
    // Shadowed: the plain 0x614 entry above matches every sub-key first.
    entry(0x80000002, exact(0x614), kListB),
    entry(0x80000002, withSubKey(exact(0x614), 0x80000404), kListA),
    entry(0x80000003, family(0x200), kListE),
};
// Counts entries, not bytes, as Lookup expects.
constexpr std::uint32_t kCount = sizeof kTable / sizeof kTable[0];

class LookupTest : public meridel_test::LeakCheckedTest {};

TEST_F(LookupTest, FirstMatchingEntryInTableOrderWins) {
    // Each row gives a name, the operation, the sub-key, the format and the expected list. A
    // family compares only bits 8 to 11 of the format: 0x9FF and 0x10950 both reduce to 0x900,
    // while 0x8FF and 0xA00 do not.
    meridel_test::ExpectLookups(
        kTable, kCount,
        {
            {"sub-key entry", 0x80000001, 0x80000327, 0x614, kListA},
            {"other sub-key takes the plain entry", 0x80000001, 0x80000404, 0x614, kListB},
            {"no sub-key takes the plain entry", 0x80000001, 0, 0x614, kListB},
            {"family, lowest code", 0x80000001, 0, 0x900, kListC},
            {"family, highest code", 0x80000001, 0, 0x9FF, kListC},
            {"family, bits above it are masked off", 0x80000001, 0, 0x10950, kListC},
            {"below the family", 0x80000001, 0, 0x8FF, kListD},
            {"above the family", 0x80000001, 0, 0xA00, kListD},
            {"earlier entry wins over exact sub-key", 0x80000002, 0x80000404, 0x614, kListB},
            {"family only", 0x80000003, 0, 0x203, kListE},
            {"family only, other format", 0x80000003, 0, 0x305, nullptr},
            {"unknown operation", 0x80000004, 0, 0x614, nullptr},
        });
}

TEST_F(LookupTest, ScansOnlyCountEntriesAndAcceptsNoTable) {
    CipBasicPolicyApplier applier;
    // Format 0x205 matches none of the first three entries, which want 0x614 or the 0x900 family.
    // The any-format entry is the fourth, so a count of 3 must stop just before it and a count of
    // 4 must reach it.
    EXPECT_EQ(applier.Lookup(0x80000001, 0, 0x205, kTable, 3), nullptr);
    EXPECT_EQ(applier.Lookup(0x80000001, 0, 0x205, kTable, 4), kListD);
    // A null table gives no list even when the count is not zero, so the pointer has to be tested
    // before the scan.
    EXPECT_EQ(applier.Lookup(0x80000001, 0, 0x205, nullptr, kCount), nullptr);
}

TEST_F(LookupTest, EntryWithOperationZeroMatchesEveryOperation) {
    const DispatchEntry table[] = {entry(0, anyFormat(), kListA)};
    CipBasicPolicyApplier applier;
    // Neither the operation, the sub-key 7 nor the format is named by the entry, so the match
    // rests on its wildcards alone.
    EXPECT_EQ(applier.Lookup(0x40000002, 7, 0x123, table, 1), kListA);
}

}  // namespace
}  // namespace policy_test
