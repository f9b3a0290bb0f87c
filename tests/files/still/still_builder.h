// Small still images made in memory for the tests: a TIFF structure written tag by tag, and the
// same EXIF block wrapped in a minimal JPEG. Each holds what the policy's lists read, so a test
// needs no camera file for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace meridel_test {

// One IFD entry: TIFF type, count and the value bytes (little-endian, as the builder writes).
struct TiffTag {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<std::uint8_t> data;
};

TiffTag Ascii(std::uint16_t tag, const std::string& text);
TiffTag Shorts(std::uint16_t tag, const std::vector<std::uint16_t>& values);
TiffTag Longs(std::uint16_t tag, const std::vector<std::uint32_t>& values);
TiffTag Rationals(std::uint16_t tag, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& v);
TiffTag SRationals(std::uint16_t tag, const std::vector<std::pair<std::int32_t, std::int32_t>>& v);
TiffTag Bytes(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint8_t>& bytes);

enum class BuiltKind { Jpeg, Tiff, Dng, Cr2, Sidecar };

struct StillContent {
    std::vector<TiffTag> ifd0, exif, gps, interop, ifd1, makerNote;
    std::string xmp;         // the XMP packet (IFD0's XMLPacket, or an APP1 segment of a JPEG)
    bool thumbnail = false;  // IFD1 with a small JPEG thumbnail
};

// A little-endian TIFF structure of the content (for Sidecar: the XMP packet alone); for Jpeg
// wrapped as SOI, APP1 EXIF, APP1 XMP, DQT, SOF0 (16x8, three components), SOS, a few scan bytes,
// EOI.
std::vector<std::uint8_t> BuildStill(BuiltKind kind, const StillContent& content);

// The content holding every source the lists read of a still image (EXIF, GPS, interoperability,
// IFD1, a maker note of the layout the maker-note rules read, XMP structures).
StillContent FullContent();

// A minimal baseline JPEG (no metadata): SOI, DQT, SOF0, SOS, scan bytes, EOI.
std::vector<std::uint8_t> TinyJpeg(std::uint16_t width, std::uint16_t height);

}  // namespace meridel_test
