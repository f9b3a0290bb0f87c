// How the tool names what the dispatch table holds: list numbers, phases, format notation.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "meridel/records/rule_table.h"

namespace meridel_tool {

// Lists are numbered in the order of their first use in the table.
struct ListNumbering {
    std::map<const meridel::tables::RuleRecord*, int> numbers;
    std::vector<const meridel::tables::RuleRecord*> order;  // list 1 first
};
ListNumbering NumberLists();

// "EDR"-style letters of a phase-flag word, and of all the groups of a list.
std::string PhaseLetters(std::uint32_t phases);
std::string ListPhaseLetters(const meridel::tables::RuleRecord* list);

// An operation as people read it: "0x80000034 gps-block" (the code alone when it has no name).
std::string OperationLabel(std::uint32_t op);
// The operation's kebab-case name, or "" when it has none.
std::string OperationName(std::uint32_t op);

// The table's format notation: "0x205", "0x9xx", "any", with " with sub-key ..." when named.
std::string FormatNotation(const meridel::tables::DispatchEntry& e);

}  // namespace meridel_tool
