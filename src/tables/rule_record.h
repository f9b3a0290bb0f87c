// The two record formats of the policy: rule records (a list describes one binary record field
// by field) and dispatch entries (operation, format and sub-key select a list). Small constexpr
// builders make every record one line, so a list reads like the table it comes from.
#pragma once

#include <cstdint>

#include "meridel/operations.h"
#include "rules/common/rule_callback.h"

namespace ipPolicyNs {

using ipRulesNs::RuleCallback;

enum RuleOpcode : std::uint32_t {
    kOpHeader = 1,
    kOpLength = 2,
    kOpGroup = 3,
    kOpEndList = 4,
    kOpEndGroup = 5,
    kOpSource = 7,
};

// Phase flags of a group record.
inline constexpr std::uint32_t kEncode = 1;
inline constexpr std::uint32_t kDecode = 2;
inline constexpr std::uint32_t kRemove = 4;
inline constexpr std::uint32_t kAllPhases = kEncode | kDecode | kRemove;

// Type mask bits: bit n accepts one base type, bit n + 16 the array of it.
inline constexpr std::uint32_t kTypeUInt8 = 0x0001;
inline constexpr std::uint32_t kTypeUInt16 = 0x0002;
inline constexpr std::uint32_t kTypeUInt32 = 0x0004;
inline constexpr std::uint32_t kTypeUInt64 = 0x0008;
inline constexpr std::uint32_t kTypeInt8 = 0x0010;
inline constexpr std::uint32_t kTypeInt16 = 0x0020;
inline constexpr std::uint32_t kTypeInt32 = 0x0040;
inline constexpr std::uint32_t kTypeInt64 = 0x0080;
inline constexpr std::uint32_t kTypeFloat = 0x0100;
inline constexpr std::uint32_t kTypeDouble = 0x0200;
inline constexpr std::uint32_t kTypeURational = 0x0400;
inline constexpr std::uint32_t kTypeSRational = 0x0800;
inline constexpr std::uint32_t kTypeString = 0x1000;
inline constexpr std::uint32_t kTypeUndefined = 0x2000;
inline constexpr std::uint32_t kTypeInterface = 0x4000;
constexpr std::uint32_t arrayOf(std::uint32_t mask) {
    return mask << 16;
}
// A byte block: an array of undefined bytes.
inline constexpr std::uint32_t kTypeBytes = arrayOf(kTypeUndefined);

struct RuleRecord {
    std::uint32_t opcode;
    std::uint32_t typeMask;
    std::uint32_t phases;
    std::uint32_t reserved;
    std::int64_t offset;
    std::int64_t size;
    const char16_t* path;
    RuleCallback callback;
};
static_assert(sizeof(RuleRecord) == 48);

constexpr RuleRecord header(std::int64_t initialSize) {
    return {kOpHeader, 0, kAllPhases, 0, 0, initialSize, nullptr, nullptr};
}
constexpr RuleRecord lengthField() {
    return {kOpLength, 0, kAllPhases, 0, 4, 4, nullptr, nullptr};
}
constexpr RuleRecord group(std::int64_t offset, std::int64_t size, std::uint32_t type,
                           std::uint32_t phases, RuleCallback callback = nullptr) {
    return {kOpGroup, type, phases, 0, offset, size, nullptr, callback};
}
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

struct DispatchEntry {
    std::uint32_t operation;
    std::uint32_t subKey;
    std::uint32_t subKeyMask;
    std::uint32_t format;
    std::uint32_t formatMask;
    std::uint32_t reserved;
    const RuleRecord* list;
};
static_assert(sizeof(DispatchEntry) == 32);

// Format notation of the dispatch table.
struct FormatMatch {
    std::uint32_t format;
    std::uint32_t formatMask;
    std::uint32_t subKey;
    std::uint32_t subKeyMask;
};
constexpr FormatMatch exact(std::uint32_t format) {
    return {format, 0xFFFFFFFFu, 0, 0};
}
constexpr FormatMatch family(std::uint32_t format) {
    return {format, 0xFF00u, 0, 0};
}
constexpr FormatMatch anyFormat() {
    return {0, 0, 0, 0};
}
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
constexpr DispatchEntry entry(std::uint32_t operation, FormatMatch f, const RuleRecord* list) {
    return {operation, f.subKey, f.subKeyMask, f.format, f.formatMask, 0, list};
}
constexpr DispatchEntry entry(cip::Op operation, FormatMatch f, const RuleRecord* list) {
    return entry(cip::code(operation), f, list);
}

}  // namespace ipPolicyNs
