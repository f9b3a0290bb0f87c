/*
 * Turns dispatch table entries and rule lists into short labels: list numbers, phase letters and
 * format notation. Everything is computed from the static tables on each call, with no state kept
 * between calls.
 */
#include "table_text.h"

#include <cstdio>

#include "policy/dispatch_table.h"
#include "record_text.h"

namespace meridel_tool {

ListNumbering NumberLists() {
    ListNumbering n;
    for (std::size_t i = 0; i < ipPolicyNs::kDispatchEntryCount; ++i) {
        const ipPolicyNs::RuleRecord* list = ipPolicyNs::kDispatchTable[i].list;
        // The size is read before the insertion, and a repeated list inserts nothing, so numbers
        // have no gaps: lists A, B, A, C get 1, 2 and 3, and list n sits at order[n - 1].
        if (n.numbers.emplace(list, static_cast<int>(n.numbers.size()) + 1).second) {
            n.order.push_back(list);
        }
    }
    return n;
}

std::string PhaseLetters(std::uint32_t phases) {
    std::string letters;
    if (phases & ipPolicyNs::kEncode) letters += 'E';
    if (phases & ipPolicyNs::kDecode) letters += 'D';
    if (phases & ipPolicyNs::kRemove) letters += 'R';
    return letters;
}

std::string ListPhaseLetters(const ipPolicyNs::RuleRecord* list) {
    std::uint32_t phases = 0;
    // The walk stops only at kOpEndList, so the list must be non-null and end with that record.
    for (const auto* r = list; r->opcode != ipPolicyNs::kOpEndList; ++r) {
        if (r->opcode == ipPolicyNs::kOpGroup) phases |= r->phases;
    }
    return PhaseLetters(phases);
}

std::string FormatNotation(const ipPolicyNs::DispatchEntry& e) {
    std::string text;
    if (e.formatMask == 0) {
        text = "any";
    } else if (e.formatMask == 0xFF00u) {
        char buf[16];
        // Only the high byte is compared under this mask, so 0x900 prints as "0x9xx".
        std::snprintf(buf, sizeof buf, "0x%Xxx", e.format >> 8);
        text = buf;
    } else {
        text = Hex(e.format, 3);
    }
    if (e.subKeyMask != 0) text += " with sub-key " + Hex(e.subKey, 8);
    return text;
}

}  // namespace meridel_tool
