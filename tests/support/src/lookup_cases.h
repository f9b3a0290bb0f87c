// A table of lookups and the list the applier must find for each: shared by the tests of the
// lookup rules (hand-built tables) and of the built-in dispatch table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "policy/applier.h"
#include "tables/rule_record.h"

namespace meridel_test {

struct LookupCase {
    const char* name;
    std::uint32_t operation;
    std::uint32_t subKey;
    std::uint32_t format;
    const ipPolicyNs::RuleRecord* list;  // nullptr: no entry serves the case
};

inline void ExpectLookups(const ipPolicyNs::DispatchEntry* table, std::uint32_t count,
                          std::initializer_list<LookupCase> cases) {
    ipPolicyNs::CipBasicPolicyApplier applier;
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applier.Lookup(c.operation, c.subKey, c.format, table, count), c.list);
    }
}

}  // namespace meridel_test
