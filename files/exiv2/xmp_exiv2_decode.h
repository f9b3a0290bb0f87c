// The leaves of a packet as Exiv2's XMP toolkit reads it (under the toolkit's process-wide
// lock). The tests hold the own reader to it.
#pragma once

#include <string_view>
#include <vector>

#include "xmp/xmp_codec.h"

namespace ipFilesNs {

Status DecodeXmpWithExiv2(std::string_view packet, std::vector<XmpLeaf>* leaves);

}  // namespace ipFilesNs
