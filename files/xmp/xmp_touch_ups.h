// The repairs the XMP toolkit makes to a property tree after parsing, so that the records are
// the ones it would give: dc arrays, language alternatives, GPS time stamps, an old instance ID.
#pragma once

#include "xmp/rdf_reader.h"

namespace ipFilesNs::xmpRead {

void TouchUp(PropTree* tree, const XmlPrefixes& prefixes);

}  // namespace ipFilesNs::xmpRead
