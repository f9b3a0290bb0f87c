// The builders of the policy's two record formats (their layouts are public, beside the table
// view): small constexpr functions make every record one line, so a list reads like the table
// it comes from.
#pragma once

#include <cstdint>

#include "meridel/operations.h"
#include "meridel/records/rule_table.h"
#include "rules/common/rule_callback.h"

namespace ipPolicyNs {

using ipRulesNs::RuleCallback;

using meridel::tables::DispatchEntry;
using meridel::tables::RuleOpcode;
using meridel::tables::RuleRecord;
using namespace meridel::tables::layout;

// The initial size goes in the record's size slot, with offset 0.
constexpr RuleRecord header(std::int64_t initialSize) {
    return {kOpHeader, 0, kAllPhases, 0, 0, initialSize, nullptr, nullptr};
}
// Offset 4, size 4: the field fills bytes 4 to 7, which is why the lists' groups start at offset 8
// or later.
constexpr RuleRecord lengthField() {
    return {kOpLength, 0, kAllPhases, 0, 4, 4, nullptr, nullptr};
}
constexpr RuleRecord group(std::int64_t offset, std::int64_t size, std::uint32_t type,
                           std::uint32_t phases, RuleCallback callback = nullptr) {
    return {kOpGroup, type, phases, 0, offset, size, nullptr, callback};
}
// The accepted types share the slot that holds a group's type. Phases stay 0 because the enclosing
// group carries them.
constexpr RuleRecord source(const char16_t* path, std::uint32_t accepted,
                            RuleCallback callback = nullptr) {
    return {kOpSource, accepted, 0, 0, 0, 0, path, callback};
}
constexpr RuleRecord endGroup() {
    return {kOpEndGroup, 0, 0, 0, 0, 0, nullptr, nullptr};
}
constexpr RuleRecord endList() {
    return {kOpEndList, 0, 0, 0, 0, 0, nullptr, nullptr};
}

// Format notation of the dispatch table.
struct FormatMatch {
    std::uint32_t format;
    // Set bits take part in the match; a zero mask leaves the format unconstrained.
    std::uint32_t formatMask;
    std::uint32_t subKey;
    std::uint32_t subKeyMask;
};
constexpr FormatMatch exact(std::uint32_t format) {
    return {format, 0xFFFFFFFFu, 0, 0};
}
// The mask keeps bits 8 to 15, so 0x203 and 0x207 both reduce to 0x200. The format itself is
// stored as given, unmasked.
constexpr FormatMatch family(std::uint32_t format) {
    return {format, 0xFF00u, 0, 0};
}
constexpr FormatMatch anyFormat() {
    return {0, 0, 0, 0};
}
// Keeps the format half of f and replaces its sub-key half, with a full mask so that every bit
// counts.
constexpr FormatMatch withSubKey(FormatMatch f, std::uint32_t subKey) {
    return {f.format, f.formatMask, subKey, 0xFFFFFFFFu};
}
constexpr FormatMatch exact(cip::Format format) {
    return exact(cip::code(format));
}
constexpr FormatMatch family(cip::Format format) {
    return family(cip::code(format));
}
constexpr FormatMatch withSubKey(FormatMatch f, cip::SubKey subKey) {
    return withSubKey(f, cip::code(subKey));
}
// The sub-key pair precedes the format pair here, the reverse of FormatMatch. No list length is
// stored, so the list needs its endList() record.
constexpr DispatchEntry entry(std::uint32_t operation, FormatMatch f, const RuleRecord* list) {
    return {operation, f.subKey, f.subKeyMask, f.format, f.formatMask, 0, list};
}
constexpr DispatchEntry entry(cip::Op operation, FormatMatch f, const RuleRecord* list) {
    return entry(cip::code(operation), f, list);
}

}  // namespace ipPolicyNs
