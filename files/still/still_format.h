// The still-image formats the host reads: their format codes, names, and the canonical path
// prefixes of their metadata blocks (the reference host's path model and aliases).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ipFilesNs {

enum class StillKind { Jpeg, Tiff, Dng, Cr2, Nef, Arw, Rw2, Sidecar };

namespace stillFormat {
inline constexpr std::uint32_t kJpeg = 0x203;
inline constexpr std::uint32_t kTiff = 0x30A;
inline constexpr std::uint32_t kDng = 0x30B;
inline constexpr std::uint32_t kSidecar = 0x30F;
inline constexpr std::uint32_t kRaw = 0x110;
}  // namespace stillFormat

struct StillFormat {
    StillKind kind;
    std::uint32_t code;
    std::uint32_t subKey;
    std::string_view name;
};

// Tells the kind from the bytes (and the name's extension for the TIFF-based raw formats and
// sidecars); nullopt when the bytes are not a still image this host reads.
std::optional<StillFormat> DetectStill(std::span<const std::uint8_t> bytes, std::string_view name);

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
