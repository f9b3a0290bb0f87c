// XMP sidecars of photos: NAME.xmp (or NAME.EXT.xmp) beside a photo holds its XMP where the
// photo itself is not written (read-only formats, workflows that keep originals untouched).
#pragma once

#include <filesystem>
#include <optional>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

// Writes the photo's XMP properties as they are now into a sidecar: target when given, else the
// sidecar the photo was opened with (OpenOptions::withSidecar), else NAME.xmp beside the photo.
// An existing sidecar keeps its other properties; the file is replaced atomically. The photo
// itself is not written.
Status SaveSidecar(File& file, const std::optional<std::filesystem::path>& target = std::nullopt);

}  // namespace ipFilesNs
