// The irot/imir transforms of an image item as the EXIF orientation value (1 to 8) that shows
// the same thing: HEIF viewers apply the transforms and ignore the orientation in EXIF.
#pragma once

#include <vector>

#include "heif/item_property.h"

namespace ipFilesNs::heif {

// The transforms applied in order, as an orientation value; 1 when there are none.
unsigned OrientationOf(const std::vector<Transform>& transforms);

}  // namespace ipFilesNs::heif
