// The tree view of a metadata object (GetTree): node operations over the same properties.
#pragma once

#include "meridel/host.h"

namespace ipHostNs {

class MetadataObjectImpl;

// A new tree view holding a reference to its metadata object; nullptr when out of memory.
CipMetadataTree_i* CreateTreeView(MetadataObjectImpl* owner);

}  // namespace ipHostNs
