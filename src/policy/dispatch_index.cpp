/*
 * Builds a sorted list of runs from the built-in table on the first call, then finds each
 * operation's run by binary search. The build also checks that a run can stand in for the whole
 * table; if it cannot, every lookup gets the whole table instead.
 */
#include "policy/dispatch_index.h"

#include <algorithm>
#include <array>

#include "tables/dispatch_table.h"

namespace ipPolicyNs {
namespace {

struct Run {
    std::uint32_t operation;
    std::uint32_t first;
    std::uint32_t count;
};

// One run per operation, sorted by operation code; built once, then read-only.
struct Index {
    std::array<Run, 256> runs{};
    std::uint32_t size = 0;
    bool usable = true;  // false if the table breaks the run rule; the whole table is then used

    Index() noexcept {
        for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i) {
            const std::uint32_t op = kDispatchTable[i].operation;
            // An entry with operation 0 matches every operation in Lookup, so handing out a single
            // run would hide it.
            if (op == 0) usable = false;
            if (size > 0 && runs[size - 1].operation == op) {
                ++runs[size - 1].count;
            } else if (size < runs.size()) {
                runs[size++] = {op, i, 1};
            } else {
                usable = false;
            }
        }
        std::sort(runs.begin(), runs.begin() + size,
                  [](const Run& a, const Run& b) { return a.operation < b.operation; });
        // Sorting puts equal codes side by side, so an operation split over two runs, as in 5, 7,
        // 5, shows up here.
        for (std::uint32_t i = 1; i < size; ++i) {
            if (runs[i].operation == runs[i - 1].operation) usable = false;
        }
    }
};

}  // namespace

DispatchRange EntriesFor(std::uint32_t operation) noexcept {
    static const Index index;
    if (!index.usable) return {kDispatchTable, kDispatchEntryCount};
    const Run* end = index.runs.data() + index.size;
    const Run* it =
        std::lower_bound(index.runs.data(), end, operation,
                         [](const Run& run, std::uint32_t op) { return run.operation < op; });
    if (it == end || it->operation != operation) return {kDispatchTable, 0};
    return {kDispatchTable + it->first, it->count};
}

}  // namespace ipPolicyNs
