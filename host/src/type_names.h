// Names of the variant base types, as fixtures and value descriptions spell them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ipHostNs {

// "uint8", "string", ... "int64"; nullptr for a code outside 1-15.
const char* BaseTypeName(std::uint16_t base);
std::optional<std::uint16_t> BaseTypeFromName(std::string_view name);

}  // namespace ipHostNs
