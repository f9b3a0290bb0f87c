// Where each operation's entries start in the built-in dispatch table. An operation's entries
// are consecutive and no entry matches every operation, so scanning only that run finds the same
// first match as scanning the whole table, without walking the other operations' entries.
#pragma once

#include <cstdint>

#include "tables/rule_record.h"

namespace ipPolicyNs {

struct DispatchRange {
    const DispatchEntry* first;
    std::uint32_t count;  // 0 when no entry names the operation
};

DispatchRange EntriesFor(std::uint32_t operation) noexcept;

}  // namespace ipPolicyNs
