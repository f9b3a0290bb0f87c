// Query-path canonicalisation. Every path the host is given is turned into one canonical key
// per node, so that the spellings a caller may use for one node find the same entry:
//   "@[1:1],/$(IFD)/{ushort=274}" and "/app1/ifd/{uint=0x0112}" (JPEG) are the same node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ipHostNs {

struct ParsedPath {
    std::u16string key;                   // canonical path of the node, "/" for the root
    std::vector<std::uint32_t> elements;  // element selectors after the last component
};

// False when the path is not valid for the format (syntax, or an alias the format lacks).
// out is reused, so repeated calls allocate little.
bool ParseQueryPath(std::u16string_view path, std::uint32_t format, ParsedPath& out);

// Canonical tag selector of a number: "{uint=0x0112}".
std::u16string TagComponent(std::uint32_t number);
// The number of a canonical tag selector component, or false.
bool TagNumber(std::u16string_view component, std::uint32_t& number);

// Position of the "/" that starts the last component of a canonical key (npos for the root).
std::size_t LastSeparator(std::u16string_view key);
std::u16string_view LastComponent(std::u16string_view key);
std::u16string_view ParentKey(std::u16string_view key);
std::u16string ChildKey(std::u16string_view parent, std::u16string_view name);

}  // namespace ipHostNs
