// The prefixes Exiv2 names the properties of its known namespaces by, whatever prefix a packet
// declares (a packet's xap: properties are read as xmp:). Exiv2's built-in namespaces plus
// those files/exiv2/exiv2_runtime.cpp registers; a test holds the table to Exiv2.
#pragma once

#include <span>
#include <string_view>

namespace ipFilesNs {

struct XmpKnownNamespace {
    std::string_view uri;
    std::string_view prefix;
};

// Sorted by URI.
std::span<const XmpKnownNamespace> XmpKnownNamespaces();

// The prefix of a namespace URI in the table (a URI not ending in '/' or '#' is looked up with
// '/' appended, as Exiv2 does), or empty.
std::string_view XmpKnownPrefix(std::string_view uri);

}  // namespace ipFilesNs
