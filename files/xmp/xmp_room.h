// The XMP room: an XMP packet -> the metadata object's properties below a path prefix (the
// format's XMP root: "/app1/xmp" for JPEG, "/ifd/xmp" for TIFF, a movie's XMP box). Shared by
// the still-image and the movie hosts; exiv2/xmp_encoder.h writes the packet back.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "meridel_files/file_host.h"
#include "meridel_host/reference_host.h"
#include "xmp/xmp_codec.h"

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

// What an edit asks of the packet: the top-level names whose leaves changed (a top name whose
// marker changed counts under both spellings) and the object's leaves below prefix now.
struct XmpRewrite {
    std::set<std::u16string> tops;
    std::vector<XmpLeaf> leaves;
};
XmpRewrite PlanXmpRewrite(std::string_view originalPacket, const ipHostNs::MetadataObject& metadata,
                          std::u16string_view prefix);

}  // namespace ipFilesNs
