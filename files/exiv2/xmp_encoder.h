// XMP leaves -> packets, written through Exiv2's XMP toolkit (under its process-wide lock).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "meridel_files/file_host.h"
#include "meridel_host/reference_host.h"
#include "xmp/xmp_codec.h"

namespace ipFilesNs {

// A packet holding the original's properties whose top-level name is not in `rewrite` (with
// every qualifier and namespace they had) and, for each name in `rewrite`, the given leaves
// below it. Fails when the toolkit cannot encode the result.
Status EncodeXmp(std::string_view original, const std::set<std::u16string>& rewrite,
                 const std::vector<XmpLeaf>& leaves, std::string* packet);

// The packet for the object's XMP properties below prefix: the original packet's properties
// that did not change are kept as they were (qualifiers, unknown namespaces), the changed ones
// are written anew. *changed tells whether any property changed; without a change *packet is
// the original.
Status EncodeXmp(std::string_view originalPacket, const ipHostNs::MetadataObject& metadata,
                 std::u16string_view prefix, std::string* packet, bool* changed);

// Registers with the toolkit (through its own parser) the namespaces the packet declares
// (xmlns:PREFIX="URI") that it does not know yet, so that their properties can be written into
// other packets.
void LearnXmpNamespaces(std::string_view packet);

}  // namespace ipFilesNs
