// The WebP codec of the still host: the RIFF chunk layer as a block container. The EXIF and
// XMP chunks are the file's blocks; a write replaces only the blocks that changed (a simple
// file gaining a VP8X chunk first).
#pragma once

#include "still/still_codec.h"

namespace ipFilesNs {

const StillCodec& WebpCodec();

}  // namespace ipFilesNs
