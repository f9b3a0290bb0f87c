// Fixture builders for the JPEG segment layer tests: hand-built segment lists, a multi-picture
// index, small real JPEGs from ImageMagick, and the corpus's JPEG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meridel_test {

using Bytes = std::vector<std::uint8_t>;

struct FixtureSegment {
    std::uint8_t marker;
    Bytes payload;  // ignored for standalone markers
};

Bytes Text(std::string_view text);
Bytes Concat(std::initializer_list<Bytes> parts);

// A few bytes of scan data followed by EOI.
Bytes DefaultScan();
// SOI, the segments, then the tail (scan data and EOI unless a test wants something else).
Bytes BuildJpeg(const std::vector<FixtureSegment>& segments, const Bytes& tail = DefaultScan());

// A frame header with the given sampling bytes (one component per byte).
Bytes FramePayload(std::uint16_t width, std::uint16_t height, const Bytes& sampling);

// A multi-picture index (the bytes after "MPF\0"): version, count and one 16-byte entry per
// picture (attribute, size, offset) in the given byte order.
struct MpfPicture {
    std::uint32_t size;
    std::uint32_t offset;
};
Bytes MpfIndex(bool littleEndian, const std::vector<MpfPicture>& pictures);
// The entries of the first MPF index in a JPEG's bytes, and where its TIFF header lies.
struct MpfRead {
    std::size_t headerAt = 0;
    std::vector<MpfPicture> pictures;
};
std::optional<MpfRead> ReadMpf(const Bytes& jpeg);

// A small baseline JPEG made by ImageMagick, or empty when `convert` is not available.
// options go before the output ("-sampling-factor 2x2", "-strip").
Bytes MagickJpeg(int width, int height, std::string_view options = "");

// Output of a shell command (stdout and stderr), or nullopt when it could not run.
std::optional<std::string> RunCommand(const std::string& command);
bool HaveCommand(const std::string& name);

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
// A fresh folder under the system temporary folder, removed by the caller.
std::filesystem::path MakeTempFolder(std::string_view tag);

// The JPEG files of the shared corpus (by name), empty when the corpus is missing.
std::vector<std::filesystem::path> CorpusJpegs();

}  // namespace meridel_test
