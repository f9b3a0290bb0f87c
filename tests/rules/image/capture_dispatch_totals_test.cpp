// The built-in dispatch table as a whole: its totals, and every operation code run through the
// policy object for a format its entries name.
//
// CaptureDispatchTotals.* checks the complete table. It passes only once every rule list of the
// policy is built and entered; until then it fails, naming the totals that are still short.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "policy/applier.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "tables/dispatch_table.h"
#include "tables/rule_record.h"

namespace {

using ipPolicyNs::DispatchEntry;
using ipPolicyNs::kDispatchEntryCount;
using ipPolicyNs::kDispatchTable;
using ipPolicyNs::RuleCallback;
using ipPolicyNs::RuleRecord;

struct TableTotals {
    std::size_t entries = 0;
    std::set<std::uint32_t> operations;
    std::set<const RuleRecord*> lists;
    std::map<std::uint32_t, std::size_t> recordsByOpcode;
    std::size_t records = 0;
    std::map<RuleCallback, std::size_t> callbackUses;
};

// Walks each distinct list once, to its end-of-list record.
TableTotals CountTable() {
    TableTotals totals;
    totals.entries = kDispatchEntryCount;
    for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i) {
        totals.operations.insert(kDispatchTable[i].operation);
        totals.lists.insert(kDispatchTable[i].list);
    }
    for (const RuleRecord* list : totals.lists) {
        for (const RuleRecord* r = list;; ++r) {
            ++totals.records;
            ++totals.recordsByOpcode[r->opcode];
            if (r->callback != nullptr) ++totals.callbackUses[r->callback];
            if (r->opcode == ipPolicyNs::kOpEndList) break;
        }
    }
    return totals;
}

TEST(CaptureDispatchTotals, CompleteTableHasTheBuiltInTotals) {
    TableTotals t = CountTable();
    EXPECT_EQ(t.entries, 195u);
    EXPECT_EQ(t.operations.size(), 81u);
    EXPECT_EQ(t.lists.size(), 104u);
    EXPECT_EQ(t.records, 769u);
    EXPECT_EQ(t.recordsByOpcode[ipPolicyNs::kOpHeader], 104u);
    EXPECT_EQ(t.recordsByOpcode[ipPolicyNs::kOpLength], 104u);
    EXPECT_EQ(t.recordsByOpcode[ipPolicyNs::kOpGroup], 149u);
    EXPECT_EQ(t.recordsByOpcode[ipPolicyNs::kOpEndGroup], 149u);
    EXPECT_EQ(t.recordsByOpcode[ipPolicyNs::kOpSource], 159u);
    EXPECT_EQ(t.recordsByOpcode[ipPolicyNs::kOpEndList], 104u);
    EXPECT_EQ(t.callbackUses.size(), 76u);
    std::size_t namedMoreThanOnce = 0;
    for (const auto& [callback, uses] : t.callbackUses)
        namedMoreThanOnce += uses > 1 ? 1 : 0;
    EXPECT_EQ(namedMoreThanOnce, 10u);
}

// Holds at every stage of building: the shape every list must have.
TEST(CaptureDispatchShape, EveryListIsHeaderLengthGroupsAndEnd) {
    for (const RuleRecord* list : CountTable().lists) {
        ASSERT_EQ(list[0].opcode, ipPolicyNs::kOpHeader);
        EXPECT_EQ(list[0].offset, 0);
        EXPECT_EQ(list[1].opcode, ipPolicyNs::kOpLength);
        EXPECT_EQ(list[1].offset, 4);
        bool inGroup = false;
        std::size_t groups = 0;
        const RuleRecord* r = list + 2;
        for (; r->opcode != ipPolicyNs::kOpEndList; ++r) {
            switch (r->opcode) {
                case ipPolicyNs::kOpGroup:
                    EXPECT_FALSE(inGroup);
                    EXPECT_GE(r->offset, 8);
                    inGroup = true;
                    ++groups;
                    break;
                case ipPolicyNs::kOpSource:
                    EXPECT_TRUE(inGroup);
                    break;
                case ipPolicyNs::kOpEndGroup:
                    EXPECT_TRUE(inGroup);
                    inGroup = false;
                    break;
                default:
                    ADD_FAILURE() << "unexpected opcode " << r->opcode;
            }
        }
        EXPECT_FALSE(inGroup);
        EXPECT_GE(groups, 1u);
    }
}

// Every entry: a metadata object of a format (and sub-key) that the entry names, with no
// properties, through encode, decode of what encode left, and remove. Nothing may crash, the
// entry's list is the one found, each phase reports "no list" exactly when the list has no
// group for it, and every object is released (checked by the fixture).
class CaptureDispatchWalkTest : public meridel_test::LeakCheckedTestWithParam<std::uint32_t> {};

// A format the entry matches and no format-specific entry before it claims: family members and
// "any" use codes no entry names exactly.
std::uint32_t FormatOf(const DispatchEntry& e) {
    if (e.formatMask == 0) return 0x7EE;
    if (e.formatMask == 0xFF00) return e.format | 0xEE;
    return e.format;
}

bool HasGroupFor(const RuleRecord* list, std::uint32_t phase) {
    for (const RuleRecord* r = list; r->opcode != ipPolicyNs::kOpEndList; ++r)
        if (r->opcode == ipPolicyNs::kOpGroup && (r->phases & phase) != 0) return true;
    return false;
}

TEST_P(CaptureDispatchWalkTest, RunsThroughThePolicyObject) {
    const DispatchEntry& e = kDispatchTable[GetParam()];
    const std::uint32_t format = FormatOf(e);
    ipPolicyNs::CipBasicPolicyApplier applier;
    ASSERT_EQ(applier.Lookup(e.operation, e.subKey, format, kDispatchTable, kDispatchEntryCount),
              e.list)
        << "an earlier entry claims format " << std::hex << format;

    auto policy = meridel_test::MakePolicy();
    ASSERT_TRUE(policy);
    auto metadata = meridel_test::MakeMetadata(format, {}, e.subKey);
    auto record = meridel_test::MakeRecord();
    const CipResult encoded = policy->Encode(e.operation, metadata.get(), record.get());
    EXPECT_EQ(encoded == cip::kNothingToDo, !HasGroupFor(e.list, ipPolicyNs::kEncode)) << encoded;
    const std::vector<std::uint8_t>& bytes = record->Bytes();
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(e.list[0].size));
    if (encoded >= 0 || encoded == cip::kNothingToDo) {
        EXPECT_EQ(meridel_test::U32At(bytes, 0), 1u);
        EXPECT_EQ(meridel_test::U32At(bytes, 4), bytes.size() - 8);
    } else {
        EXPECT_EQ(meridel_test::U32At(bytes, 0), 0u);
    }

    const CipResult decoded = policy->Decode(e.operation, metadata.get(), record.get());
    EXPECT_EQ(decoded == cip::kNothingToDo, !HasGroupFor(e.list, ipPolicyNs::kDecode)) << decoded;
    const CipResult removed = policy->Remove(e.operation, metadata.get());
    EXPECT_EQ(removed == cip::kNothingToDo, !HasGroupFor(e.list, ipPolicyNs::kRemove)) << removed;
}

INSTANTIATE_TEST_SUITE_P(Entries, CaptureDispatchWalkTest,
                         ::testing::Range<std::uint32_t>(0, kDispatchEntryCount),
                         [](const auto& p) {
                             const DispatchEntry& e = kDispatchTable[p.param];
                             char name[48];
                             std::snprintf(name, sizeof name, "E%03u_op%08X_f%03X",
                                           static_cast<unsigned>(p.param), e.operation, e.format);
                             return std::string(name);
                         });

}  // namespace
