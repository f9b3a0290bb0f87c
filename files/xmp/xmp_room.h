// The XMP room: an XMP packet <-> the metadata object's properties below a path prefix (the
// format's XMP root: "/app1/xmp" for JPEG, "/ifd/xmp" for TIFF, a movie's XMP box). Shared by
// the still-image and the movie hosts.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "exiv2/xmp_codec.h"
#include "meridel_files/file_host.h"
#include "meridel_host/reference_host.h"

namespace ipFilesNs {

// Stores the packet's properties below prefix (simple values as strings, arrays of simple
// values as string arrays with their items, structures field by field) and keeps the packet
// itself as the object's packet ("/$(XMP)" then yields it).
Status LoadXmpPacket(std::string_view packet, std::u16string_view prefix,
                     ipHostNs::MetadataObject* metadata);

// The leaves of the object's XMP properties below prefix, in document order.
std::vector<XmpLeaf> XmpLeavesOf(const ipHostNs::MetadataObject& metadata,
                                 std::u16string_view prefix);

// The same from a Properties() map (path order rather than document order; an item of an
// array that holds a value is part of that value, not a leaf of its own).
std::vector<XmpLeaf> XmpLeavesOf(const std::map<std::u16string, ipHostNs::Value>& properties,
                                 std::u16string_view prefix);

// The packet for the object's XMP properties below prefix: the original packet's properties
// that did not change are kept as they were (qualifiers, unknown namespaces), the changed ones
// are written anew. *changed tells whether any property changed; without a change *packet is
// the original.
Status EncodeXmp(std::string_view originalPacket, const ipHostNs::MetadataObject& metadata,
                 std::u16string_view prefix, std::string* packet, bool* changed);

}  // namespace ipFilesNs
