// The built-in dispatch table and the shape of every list it reaches: catches a shadowed entry,
// a split operation or a list whose records do not follow the list grammar.
#include "tables/dispatch_table.h"

#include <gtest/gtest.h>

#include <set>

#include "policy/applier.h"
#include "policy/type_mask.h"
#include "support/leak_check.h"
#include "support/src/lookup_cases.h"
#include "tables/lists/lists.h"

namespace policy_test {
namespace {

using namespace ipPolicyNs;

class DispatchTableTest : public meridel_test::LeakCheckedTest {};

// Counts of the whole built-in policy: a dropped or doubled record of any list changes them.
TEST_F(DispatchTableTest, HoldsTheWholePolicy) {
    // Update these totals together with any deliberate change to the table or its lists.
    EXPECT_EQ(kDispatchEntryCount, 195u);
    std::set<std::uint32_t> operations;
    // Entries may share a list, so lists are gathered by address and each is walked once: 195
    // entries lead to 104 lists.
    std::set<const RuleRecord*> lists;
    for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i) {
        operations.insert(kDispatchTable[i].operation);
        lists.insert(kDispatchTable[i].list);
    }
    EXPECT_EQ(operations.size(), 81u);
    EXPECT_EQ(lists.size(), 104u);
    int records = 0, groups = 0, sources = 0;
    std::set<RuleCallback> callbacks;
    for (const RuleRecord* list : lists) {
        // A list carries no count. The walk relies on the closing kOpEndList record, which is
        // itself included in the record total.
        for (const RuleRecord* r = list;; ++r) {
            ++records;
            if (r->opcode == kOpGroup) ++groups;
            if (r->opcode == kOpSource) ++sources;
            if (r->callback != nullptr) callbacks.insert(r->callback);
            if (r->opcode == kOpEndList) break;
        }
    }
    EXPECT_EQ(records, 769);
    EXPECT_EQ(groups, 149);
    EXPECT_EQ(sources, 159);
    EXPECT_EQ(callbacks.size(), 76u);
}

// Looks every entry up by its own key. Lists are compared by address, so an earlier match is
// accepted only if it leads to the same list.
TEST_F(DispatchTableTest, EveryEntryIsReachedByItsOwnOperationFormatAndSubKey) {
    CipBasicPolicyApplier applier;
    for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i) {
        const DispatchEntry& e = kDispatchTable[i];
        EXPECT_EQ(
            applier.Lookup(e.operation, e.subKey, e.format, kDispatchTable, kDispatchEntryCount),
            e.list)
            << "entry " << i << " (operation " << std::hex << e.operation << ", format " << e.format
            << ") is shadowed by an earlier entry";
        EXPECT_EQ(e.reserved, 0u);
    }
}

TEST_F(DispatchTableTest, EntriesOfOneOperationAreConsecutive) {
    std::set<std::uint32_t> finished;
    for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i) {
        const std::uint32_t op = kDispatchTable[i].operation;
        // A change of operation closes the previous one. For the order A, A, B, A, index 2 puts A
        // in the set, and index 3 then finds A there and fails.
        if (i > 0 && kDispatchTable[i - 1].operation != op) {
            finished.insert(kDispatchTable[i - 1].operation);
        }
        EXPECT_EQ(finished.count(op), 0u) << "operation " << std::hex << op << " resumes at " << i;
    }
}

// Fixed cases where several entries could compete. For operation 0x80000034 on format 0x614,
// sub-key 0x80000327 selects the EXIF list while 0x12345678 falls to the QuickTime one. The
// nullptr cases check that a format outside an operation's entries gets no list at all.
TEST_F(DispatchTableTest, ReachedCasesSelectTheirList) {
    meridel_test::ExpectLookups(
        kDispatchTable, kDispatchEntryCount,
        {
            {"exact format", 0x80000006, 0, 0x205, kThumbnailSizeJpeg},
            {"family, inner code", 0x80000006, 0, 0x9A0, kThumbnailSizeThm},
            {"family of TIFF", 0x80000015, 0, 0x305, kIccProfileTiff},
            {"sub-key entry", 0x80000035, 0x80000327, 0x614, kGpsRemovalExif},
            {"second sub-key entry", 0x80000035, 0x80000404, 0x614, kGpsRemovalExif},
            {"any format", 0x40000041, 0, 0x816, kArtistQuery},
            {"JPEG family only", 0x8000000C, 0, 0x305, nullptr},
            {"GPS of a movie with the EXIF sub-key", 0x80000034, 0x80000327, 0x614, kGpsRecordExif},
            {"GPS of a movie with the other EXIF sub-key", 0x80000034, 0x80000404, 0x614,
             kGpsRecordExif},
            {"GPS of a movie with another sub-key", 0x80000034, 0x12345678, 0x614,
             kGpsRecordQuickTime},
            {"thumbnail data, family", 0x80000008, 0, 0x9A0, kThumbnailDataThm},
            {"thumbnail data, exact", 0x80000008, 0, 0x10F, kThumbnailDataIfd0},
            {"thumbnail data, any format", 0x80000008, 0, 0x300, kThumbnailDataAny},
            {"rating of a movie", 0x80000012, 0, 0x614, kRatingMovie},
            {"rating of a picture", 0x80000012, 0, 0x203, kRatingXmp},
            {"maker-note value of JPEG only", 0x80000019, 0, 0x305, nullptr},
        });
}

// Header, length field, groups (group, sources, end of group), end of list.
void ExpectWellFormed(const RuleRecord* list, bool valueQuery) {
    // ASSERT leaves this function at once, so list[1] and the records behind it are read only when
    // the start has the expected shape. The caller still goes on to the next list.
    ASSERT_EQ(list[0].opcode, kOpHeader);
    EXPECT_EQ(list[0].offset, 0);
    EXPECT_EQ(list[0].phases, kAllPhases);
    // The length field fills bytes 4 to 7, so the first group can start at 8 and the whole record
    // must be larger than that.
    EXPECT_GT(list[0].size, 8);
    ASSERT_EQ(list[1].opcode, kOpLength);
    EXPECT_EQ(list[1].offset, 4);
    EXPECT_EQ(list[1].size, 4);
    EXPECT_EQ(list[1].phases, kAllPhases);
    int groups = 0;
    const RuleRecord* r = list + 2;
    for (; r->opcode == kOpGroup; ++r) {
        ++groups;
        EXPECT_GE(r->offset, 8);
        EXPECT_LT(r->offset, list[0].size);
        EXPECT_GE(r->size, 0);
        // A group must name at least one phase and no bit outside kAllPhases. Its sources carry 0
        // instead.
        EXPECT_NE(r->phases, 0u);
        EXPECT_EQ(r->phases & ~kAllPhases, 0u);
        EXPECT_EQ(r->path, nullptr);
        FieldType field{};
        EXPECT_TRUE(FieldTypeOf(r->typeMask, &field)) << "group at offset " << r->offset;
        // Steps from the group to its first source and stops at the first record of another kind.
        // That must be the end of the group, which the outer loop's ++r then skips.
        for (++r; r->opcode == kOpSource; ++r) {
            EXPECT_EQ(r->phases, 0u);
            EXPECT_NE(r->typeMask, 0u);
        }
        ASSERT_EQ(r->opcode, kOpEndGroup);
    }
    EXPECT_EQ(r->opcode, kOpEndList);
    EXPECT_GE(groups, 1);
    if (valueQuery) {
        // A value query has a single group that takes part in encoding only; list[2] is that
        // group.
        EXPECT_EQ(groups, 1);
        EXPECT_EQ(list[2].phases, kEncode);
    }
}

TEST_F(DispatchTableTest, EveryReachedListIsWellFormed) {
    std::set<const RuleRecord*> seen;
    for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i) {
        const DispatchEntry& e = kDispatchTable[i];
        // insert reports false for a list already checked, so a shared list is examined once,
        // under the index of the first entry that leads to it.
        if (!seen.insert(e.list).second) continue;
        SCOPED_TRACE(testing::Message() << "list of entry " << i);
        // The upper half of the operation marks a value query: 0x40000041 masks to 0x40000000 and
        // counts as one, 0x80000006 masks to 0x80000000 and does not.
        ExpectWellFormed(e.list, (e.operation & 0xFFFF0000u) == 0x40000000u);
    }
}

}  // namespace
}  // namespace policy_test
