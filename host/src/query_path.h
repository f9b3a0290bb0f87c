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
    // The canonical path of the node, "/" for the root. A path that is already canonical is its
    // own key: then key() refers to the parsed text, which must outlive this object.
    std::u16string_view key() const {
        return copied ? std::u16string_view(buffer) : source.substr(0, length);
    }

    std::vector<std::uint32_t> elements;  // element selectors after the last component
    // Where key() comes from: the first length units of source, or buffer once the canonical
    // form departs from the text as written.
    std::u16string_view source;
    std::size_t length = 0;
    bool copied = false;
    std::u16string buffer;
};

// False when the path is not valid for the format (syntax, or an alias the format lacks).
// out is reused, so repeated calls allocate little; a canonical path allocates nothing.
bool ParseQueryPath(std::u16string_view path, std::uint32_t format, ParsedPath& out);

// Canonical tag selector of a number: "{uint=0x0112}".
std::u16string TagComponent(std::uint32_t number);
// The number of a canonical tag selector component, or false.
bool TagNumber(std::u16string_view component, std::uint32_t& number);

// The end of the component that starts at pos: the next "/" outside a quoted key
// ("['a/b']"), or npos when a quoted key is not closed.
std::size_t ComponentEnd(std::u16string_view path, std::size_t pos);

}  // namespace ipHostNs
