// The two record formats of the built-in policy's tables, for tools that list or document what
// the policy does: rule records (a list describes one binary record field by field) and dispatch
// entries (operation, format and sub-key select a list), and a read-only view of the built-in
// dispatch table. The layouts are constexpr data; the table view and the callback names come
// from the meridel_records library, not from libmeridel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "meridel/host.h"

namespace meridel::tables {

// A rule callback: the policy calls it with the phase of the walk (1 encode, 2 decode, 4 remove).
using RuleCallback = CipResult (*)(CipMetadataQuery_i* metadata, std::int32_t mode,
                                   CipBinaryRecord_i* record, CipVariant_i* value);

// The opcodes, phase flags and type masks, also as one namespace to bring into scope.
inline namespace layout {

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

}  // namespace layout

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

// The built-in dispatch table, in lookup order.
struct DispatchEntries {
    const DispatchEntry* first = nullptr;
    std::size_t count = 0;

    const DispatchEntry* begin() const { return first; }
    const DispatchEntry* end() const { return first + count; }
    std::size_t size() const { return count; }
    const DispatchEntry& operator[](std::size_t i) const { return first[i]; }
};
DispatchEntries BuiltInDispatchTable();

// The list the built-in table gives an operation on a format and sub-key: that of the first
// entry, in table order, that matches, as the policy looks it up; nullptr when none does.
const RuleRecord* BuiltInList(std::uint32_t operation, std::uint32_t format,
                              std::uint32_t subKey = 0);

// The distinct operation codes of the built-in table, in table order.
const std::vector<std::uint32_t>& TableOperations();

// The name of a rule callback of the built-in lists ("RuleGpsRecord"), or "unnamed".
const char* CallbackName(RuleCallback callback);

}  // namespace meridel::tables
