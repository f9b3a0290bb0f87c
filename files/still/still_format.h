// The still-image formats the host reads as the format registry names them: their format
// codes, names, codec, and the canonical path prefixes of their metadata blocks (the reference
// host's path model and aliases).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "meridel/operations.h"

namespace ipFilesNs {

class StillCodec;

// Blocks: a container whose EXIF is a TIFF stream and XMP a packet of their own (boxes,
// chunks); its paths are the TIFF family's.
enum class StillKind { Jpeg, Tiff, Dng, Cr2, Nef, Arw, Rw2, Sidecar, Blocks };

namespace stillFormat {
inline constexpr std::uint32_t kJpeg = cip::code(cip::Format::Jpeg);
inline constexpr std::uint32_t kTiff = cip::code(cip::Format::TiffCamera30A);
inline constexpr std::uint32_t kDng = cip::code(cip::Format::TiffCamera30B);
// In the TIFF family so that $(XMP) resolves and the family's XMP lists apply; no list of the
// dispatch table names this code alone, so it has no constant of its own there.
inline constexpr std::uint32_t kSidecar = cip::code(cip::Format::TiffFamily) | 0x0F;
inline constexpr std::uint32_t kRaw = cip::code(cip::Format::RawIfd1Thumbnail);
}  // namespace stillFormat

struct StillFormat {
    StillKind kind;
    std::uint32_t code;
    std::uint32_t subKey;
    std::string_view name;
    const StillCodec* codec = nullptr;
    std::string_view writeRefusal;  // empty when the format is written
};

// Canonical prefixes of one format's blocks.
struct StillLayout {
    std::u16string root;       // "/app1" (JPEG) or "" (TIFF family)
    std::u16string ifd0;       // root + "/ifd"
    std::u16string ifd1;       // root + "/[1]ifd"
    std::u16string exif;       // ifd0 + "/exif"
    std::u16string makerNote;  // exif + "/makernote"
    std::u16string iptc;       // "/app13/irb/8bimiptc/iptc" or "/ifd/iptc"
    std::u16string xmp;        // "/app1/xmp" or "/ifd/xmp"
};
StillLayout LayoutFor(StillKind kind);

// The canonical path prefix of one of Exiv2's IFD groups ("Image", "Photo", ...) in a layout,
// or empty for a group the host does not place (maker-note groups are placed by the caller).
std::u16string GroupPrefix(const StillLayout& layout, std::string_view group);
// The group a tag path belongs to, and its tag; nullopt when the path is no EXIF tag.
struct TagAddress {
    std::string group;
    std::uint16_t tag = 0;
};
std::optional<TagAddress> TagOfPath(const StillLayout& layout, std::u16string_view path);

}  // namespace ipFilesNs
