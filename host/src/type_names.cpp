/*
 * Translates between base type codes and their names. Both directions use one table in which the
 * position of a name is its code, so reordering entries would change both.
 */
#include "type_names.h"

#include <array>

#include "meridel/types.h"

namespace ipHostNs {

namespace {

// Indexed by base code.
constexpr std::array<const char*, 16> kNames = {
    nullptr, "uint8", "string",    "uint16", "uint32", "urational", "int8",   "undefined",
    "int16", "int32", "srational", "float",  "double", "interface", "uint64", "int64",
};

}  // namespace

const char* BaseTypeName(std::uint16_t base) {
    return base < kNames.size() ? kNames[base] : nullptr;
}

std::optional<std::uint16_t> BaseTypeFromName(std::string_view name) {
    // Starts past entry 0, whose null pointer must not be compared with a string_view.
    for (std::uint16_t base = CipVT_UInt8; base < kNames.size(); ++base) {
        if (name == kNames[base]) return base;
    }
    return std::nullopt;
}

}  // namespace ipHostNs
