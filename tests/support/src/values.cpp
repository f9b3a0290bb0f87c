/*
 * Turns plain numbers and text into host values, with array items passed as 64-bit integers
 * whatever the item type.
 */
#include "support/src/values.h"

#include "support/builders.h"

namespace meridel_test {

Value Rationals(std::vector<std::uint64_t> packed) {
    return Value::Array(CipVT_URational, std::move(packed));
}

Value UInt16s(std::vector<std::uint64_t> items) {
    return Value::Array(CipVT_UInt16, std::move(items));
}

Value ItemsWith(std::uint16_t type, std::size_t count,
                std::initializer_list<std::pair<std::size_t, std::uint64_t>> set) {
    std::vector<std::uint64_t> items(count, 0);
    // at() throws for an index not below count instead of writing past the array; an index given
    // twice keeps the later value.
    for (const auto& [at, v] : set)
        items.at(at) = v;
    return Value::Array(type, std::move(items));
}

Value AsciiBytes(std::string_view text) {
    return Value::Bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

Value HexBytes(std::string_view hex) {
    return Value::Bytes(BytesFromHex(hex));
}

}  // namespace meridel_test
