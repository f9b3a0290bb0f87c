// The WebP RIFF chunk layer: "RIFF", the size, "WEBP", then chunks (a four-character code, a
// little-endian size, the payload and a pad byte when the size is odd). Bytes past the RIFF
// size are kept as a tail. Every chunk an edit does not touch is written back byte for byte
// (its pad byte included) and in its order, so an unchanged file serialises to its original
// bytes, and an animation's ANIM and ANMF chunks never change.
//
// EXIF and XMP live in the "EXIF" and "XMP " chunks of the extended format, announced by flags
// of its VP8X chunk. Setting either in a simple file (one VP8 or VP8L chunk) first makes it
// extended: a VP8X chunk in front whose canvas is the bitstream's size. The RIFF size and the
// VP8X flags follow every edit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

namespace webpFlag {
inline constexpr std::uint8_t kAnimation = 0x02;
inline constexpr std::uint8_t kXmp = 0x04;
inline constexpr std::uint8_t kExif = 0x08;
inline constexpr std::uint8_t kAlpha = 0x10;
inline constexpr std::uint8_t kIcc = 0x20;
}  // namespace webpFlag

inline constexpr std::size_t kVp8xPayloadSize = 10;

struct RiffChunk {
    // Marks a chunk an edit added.
    static constexpr std::uint64_t kNew = ~std::uint64_t{0};

    std::string fourcc;
    std::vector<std::uint8_t> payload;
    // The pad byte after an odd-sized payload as stored (0 for a new chunk).
    std::uint8_t pad = 0;
    // Where the chunk header stood in the parsed bytes; kNew for an added one.
    std::uint64_t offset = kNew;
};

struct WebpCanvas {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class WebpFile {
  public:
    // Parses a RIFF WEBP file. Fails, naming the chunk and its offset, on a RIFF size past the
    // end of the file or too small for the form type, bytes inside the RIFF size that end in a
    // chunk header, a chunk (with its pad byte) that runs past the RIFF size, a first chunk that
    // is not VP8, VP8L or VP8X, and a VP8X chunk shorter than 10 bytes.
    static Status Parse(std::span<const std::uint8_t> bytes, WebpFile* out);

    const std::vector<RiffChunk>& Chunks() const { return chunks_; }
    std::span<const std::uint8_t> Tail() const { return tail_; }

    // Whether the file has a VP8X chunk, and its flags (0 without one).
    bool Extended() const;
    std::uint8_t Flags() const;
    bool Animated() const { return (Flags() & webpFlag::kAnimation) != 0; }
    // The canvas: VP8X's, else the bitstream's. nullopt when neither can be read.
    std::optional<WebpCanvas> Canvas() const;

    // The first EXIF chunk's TIFF bytes (an "Exif\0\0" prefix some writers leave dropped).
    std::optional<std::span<const std::uint8_t>> Exif() const;
    // The first XMP chunk's packet.
    std::optional<std::string_view> Xmp() const;
    // The ICCP chunk's profile.
    std::optional<std::span<const std::uint8_t>> Icc() const;

    // Edits: nullopt removes every chunk of the block; a value replaces the first (removing
    // the others) or adds one where the extended format puts it (after the image data, EXIF
    // before XMP). The VP8X flag follows. Fails, changing nothing, when a simple file's
    // bitstream header cannot give the canvas, or the file would pass 4 GiB.
    Status SetExif(std::optional<std::span<const std::uint8_t>> tiff);
    Status SetXmp(std::optional<std::string_view> packet);

    bool Changed() const { return changed_; }

    // The whole file: RIFF header with the size of the chunks, chunks, tail.
    Status Serialize(std::vector<std::uint8_t>* out) const;

  private:
    Status Replace(std::string_view fourcc, std::uint8_t flag,
                   std::optional<std::vector<std::uint8_t>> payload);
    Status MakeExtended();
    std::size_t InsertionIndex(std::string_view fourcc) const;
    const RiffChunk* Find(std::string_view fourcc) const;

    std::vector<RiffChunk> chunks_;
    std::vector<std::uint8_t> tail_;
    bool changed_ = false;
};

}  // namespace ipFilesNs
