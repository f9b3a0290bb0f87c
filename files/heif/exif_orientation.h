// Single numbers of a TIFF stream read without the metadata library: the HEIF codec asks whether
// the EXIF holds an Orientation (0x0112 in IFD0) or a pixel size (0xA002/0xA003 in the EXIF
// directory) before it puts what a viewer shows in their place, and refuses an edit that
// changes the Orientation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ipFilesNs::heif {

// A SHORT or LONG tag of IFD0 or, with inExif, of the directory IFD0's 0x8769 points at.
std::optional<std::uint32_t> TiffNumber(std::span<const std::uint8_t> tiff, bool inExif,
                                        std::uint16_t tag);

inline std::optional<std::uint32_t> ExifOrientation(std::span<const std::uint8_t> tiff) {
    return TiffNumber(tiff, false, 0x0112);
}

}  // namespace ipFilesNs::heif
