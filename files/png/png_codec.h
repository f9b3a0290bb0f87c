// The PNG codec of the still host: the chunk layer as a block container. EXIF (eXIf, or a
// legacy raw profile) and XMP (iTXt, or a legacy raw profile) are the file's blocks; the
// "Creation Time" text is answered, read only, at /png/creationtime. A write replaces only the
// blocks that changed, legacy ones by eXIf and iTXt.
#pragma once

#include "still/still_codec.h"

namespace ipFilesNs {

const StillCodec& PngCodec();

}  // namespace ipFilesNs
