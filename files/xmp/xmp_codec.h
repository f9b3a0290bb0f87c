// XMP packets -> leaves of the metadata object's XMP model, read by the own reader (no lock,
// the leaves Exiv2's toolkit would give); exiv2/xmp_encoder.h writes them. The leaf paths are
// relative to the XMP root and use the reference host's markers:
// "<xmpbag>dc:subject", "<xmpstruct>mwg-rs:Regions/<xmpbag>mwg-rs:RegionList/{uint=0x0001}/
// mwg-rs:Name", "<xmpalt>dc:description".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

struct XmpLeaf {
    std::u16string path;
    // A simple value (one element), or the items of an array of simple values.
    std::vector<std::u16string> values;
    bool isArray = false;
};

// Every simple property, array of simple values and structure field of the packet, in packet
// order; language qualifiers are not leaves (an alternative's first item is its default).
Status DecodeXmp(std::string_view packet, std::vector<XmpLeaf>* leaves);

// The top-level name of a leaf path ("<xmpbag>dc:subject" of "<xmpbag>dc:subject/{uint=...}").
std::u16string XmpTopName(std::u16string_view path);

}  // namespace ipFilesNs
