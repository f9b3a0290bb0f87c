/*
 * Spells operation codes, phase flags and dispatch entries as the short texts the tool shows.
 * Operation texts come from a lookup by code, while list numbers come from a walk over the
 * built-in dispatch table. ListPhaseLetters gathers a list's flags and leaves the spelling to
 * PhaseLetters.
 */
#include "table_text.h"

#include <cstdio>

#include "meridel/operations.h"
#include "meridel/records/rule_table.h"
#include "record_text.h"

namespace meridel_tool {

namespace {
const meridel::tables::DispatchEntries kTable = meridel::tables::BuiltInDispatchTable();
}  // namespace

std::string OperationLabel(std::uint32_t op) {
    const cip::OperationInfo* info = cip::findOperation(op);
    return info == nullptr ? Hex(op, 8) : Hex(op, 8) + " " + std::string(info->name);
}

std::string OperationName(std::uint32_t op) {
    const cip::OperationInfo* info = cip::findOperation(op);
    return info == nullptr ? std::string() : std::string(info->name);
}

ListNumbering NumberLists() {
    ListNumbering n;
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        const meridel::tables::RuleRecord* list = kTable[i].list;
        // The next number is the map's size plus one, and a list seen before inserts nothing:
        // entries using lists A, B, A give A 1 and B 2. So order[i] is the list numbered i + 1.
        if (n.numbers.emplace(list, static_cast<int>(n.numbers.size()) + 1).second) {
            n.order.push_back(list);
        }
    }
    return n;
}

std::string PhaseLetters(std::uint32_t phases) {
    std::string letters;
    if (phases & meridel::tables::kEncode) letters += 'E';
    if (phases & meridel::tables::kDecode) letters += 'D';
    if (phases & meridel::tables::kRemove) letters += 'R';
    return letters;
}

std::string ListPhaseLetters(const meridel::tables::RuleRecord* list) {
    std::uint32_t phases = 0;
    // The list has no stored length, so it must end with kOpEndList or the walk runs past it.
    for (const auto* r = list; r->opcode != meridel::tables::kOpEndList; ++r) {
        if (r->opcode == meridel::tables::kOpGroup) phases |= r->phases;
    }
    return PhaseLetters(phases);
}

std::string FormatNotation(const meridel::tables::DispatchEntry& e) {
    std::string text;
    if (e.formatMask == 0) {
        text = "any";
    } else if (e.formatMask == 0xFF00u) {
        char buf[16];
        // Only the high part is matched, so format 0x912 prints as "0x9xx".
        std::snprintf(buf, sizeof buf, "0x%Xxx", e.format >> 8);
        text = buf;
    } else {
        text = Hex(e.format, 3);
    }
    if (e.subKeyMask != 0) text += " with sub-key " + Hex(e.subKey, 8);
    return text;
}

}  // namespace meridel_tool
