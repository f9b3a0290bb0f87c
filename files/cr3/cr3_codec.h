// The still codec of CR3 raws: the joined CMT blocks as the EXIF stream and the XMP box as the
// packet, read at the TIFF family's paths. CR3 files are read-only.
#pragma once

#include "still/still_codec.h"

namespace ipFilesNs {

const StillCodec& Cr3Codec();

}  // namespace ipFilesNs
