// The still codec of HEIC, HEIF and AVIF files: the item layer's EXIF and XMP items as the
// blocks the still host reads at the TIFF family's paths, the primary image's size (ispe) and
// the orientation a viewer shows (irot/imir) as read-only properties under /heif.
#pragma once

#include "still/still_codec.h"

namespace ipFilesNs {

const StillCodec& HeifCodec();

}  // namespace ipFilesNs
