// The policy object scans only an operation's own run of the dispatch table; that must select
// the same list as a scan of the whole table, for every operation, format and sub-key.
#include <gtest/gtest.h>

#include "policy/applier.h"
#include "policy/dispatch_index.h"
#include "tables/dispatch_table.h"

namespace {

using namespace ipPolicyNs;

TEST(DispatchIndex, RunOfAnOperationSelectsWhatTheWholeTableSelects) {
    CipBasicPolicyApplier applier;
    const std::uint32_t formats[] = {0x000, 0x10E, 0x10F, 0x110, 0x202, 0x203, 0x204, 0x205,
                                     0x206, 0x207, 0x2FF, 0x300, 0x308, 0x30A, 0x30B, 0x3FF,
                                     0x613, 0x614, 0x6AA, 0x816, 0x8AA, 0x900, 0x9A0, 0xABC};
    const std::uint32_t subKeys[] = {0, 0x80000327, 0x80000404, 0x01140000};
    int compared = 0;
    for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i) {
        const std::uint32_t op = kDispatchTable[i].operation;
        const DispatchRange run = EntriesFor(op);
        ASSERT_GT(run.count, 0u);
        for (std::uint32_t format : formats) {
            for (std::uint32_t subKey : subKeys) {
                EXPECT_EQ(applier.Lookup(op, subKey, format, run.first, run.count),
                          applier.Lookup(op, subKey, format, kDispatchTable, kDispatchEntryCount))
                    << std::hex << op << " " << format << " " << subKey;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

TEST(DispatchIndex, UnknownOperationHasNoEntries) {
    EXPECT_EQ(EntriesFor(0x12345678).count, 0u);
    EXPECT_EQ(EntriesFor(0).count, 0u);
    EXPECT_EQ(EntriesFor(0xFFFFFFFF).count, 0u);
}

}  // namespace
