// The Orientation tag (0x0112) of a TIFF stream's IFD0, read without the metadata library: the
// HEIF codec refuses an edit that changes it, since HEIF viewers show irot/imir instead.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ipFilesNs::heif {

// The value, or nullopt when IFD0 has no readable Orientation entry.
std::optional<std::uint16_t> ExifOrientation(std::span<const std::uint8_t> tiff);

}  // namespace ipFilesNs::heif
