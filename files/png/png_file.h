// The PNG chunk layer: a PNG as its signature, its chunks from IHDR to IEND and whatever follows
// IEND (kept byte for byte). Every chunk an edit does not touch is written back with its bytes
// and its stored CRC, so an unchanged file serialises to its original bytes, and a chunk whose
// CRC does not match stays as damaged as it was instead of being made to look sound.
//
// Metadata the layer reads:
//   EXIF   an eXIf chunk (the TIFF bytes); else a legacy text chunk "Raw profile type exif"
//          or "Raw profile type APP1" (hexadecimal EXIF, "Exif\0\0" prefix dropped)
//   XMP    an iTXt chunk "XML:com.adobe.xmp"; else a legacy "Raw profile type xmp" (or an APP1
//          profile holding an XMP packet)
//   time   the text chunk "Creation Time"
//   ICC    the iCCP chunk (read only)
// Edits write EXIF as one eXIf chunk and XMP as one uncompressed iTXt chunk, replacing every
// chunk that carried the same block (legacy ones included); a new chunk goes before the first
// IDAT (or an animation's first fcTL), where readers look for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// The largest chunk length PNG allows.
inline constexpr std::uint32_t kMaxPngChunkLength = 0x7FFFFFFF;

struct PngChunk {
    // Marks a chunk an edit added.
    static constexpr std::uint64_t kNew = ~std::uint64_t{0};

    std::string type;  // four ASCII letters
    std::vector<std::uint8_t> data;
    // The CRC as stored (parsed chunks) or computed (new ones), written back as it is.
    std::uint32_t crc = 0;
    bool crcMatches = true;
    // Where the chunk's length field stood in the parsed bytes; kNew for an added one.
    std::uint64_t offset = kNew;
};

// The CRC of a chunk's type and data.
std::uint32_t PngChunkCrc(std::string_view type, std::span<const std::uint8_t> data);

// What a chunk carries, as far as the metadata edits are concerned.
enum class PngChunkRole { Other, Exif, LegacyExif, Xmp, LegacyXmp };

class PngFile {
  public:
    // Parses bytes that start with the PNG signature. Fails, naming the chunk and its offset, on
    // a chunk whose length runs past the end of the file or past the PNG limit, bytes that end
    // inside a chunk header, a type that is not four letters, a first chunk other than IHDR of
    // 13 bytes, and a file without IEND. A CRC mismatch is read, with a warning.
    static Status Parse(std::span<const std::uint8_t> bytes, PngFile* out);

    const std::vector<PngChunk>& Chunks() const { return chunks_; }
    // Everything after IEND, byte for byte.
    std::span<const std::uint8_t> Tail() const { return tail_; }
    // What was read in spite of damage: CRC mismatches and text chunks that could not be
    // decoded, each naming the chunk and its offset.
    const std::vector<std::string>& Warnings() const { return warnings_; }

    std::uint32_t Width() const;
    std::uint32_t Height() const;

    PngChunkRole RoleOf(const PngChunk& chunk) const;

    // The EXIF block as TIFF bytes, and where it came from.
    std::optional<std::vector<std::uint8_t>> Exif() const;
    // The XMP packet.
    std::optional<std::string> Xmp() const;
    // The ICC profile of the iCCP chunk, inflated (nullopt when it cannot be).
    std::optional<std::vector<std::uint8_t>> Icc() const;
    // The text of the first "Creation Time" text chunk.
    std::optional<std::string> CreationTime() const;
    // Whether the block is read from a legacy raw-profile chunk (and is written back as eXIf or
    // iTXt by the next edit of it).
    bool ExifIsLegacy() const;
    bool XmpIsLegacy() const;

    // Edits: nullopt removes every chunk carrying the block; a value replaces them by one chunk
    // (in the first one's place when that lies before IDAT, else before the first IDAT). Fails,
    // changing nothing, when a chunk to be replaced or removed has a CRC mismatch (its bytes
    // would be lost without a word) or the block is longer than a chunk may be.
    Status SetExif(std::optional<std::span<const std::uint8_t>> tiff);
    Status SetXmp(std::optional<std::string_view> packet);

    bool Changed() const { return changed_; }

    // The whole file: signature, chunks, tail.
    Status Serialize(std::vector<std::uint8_t>* out) const;

  private:
    Status Replace(PngChunkRole role, PngChunkRole legacy, std::string_view what,
                   std::optional<PngChunk> chunk);
    std::optional<std::vector<std::uint8_t>> LegacyProfile(const PngChunk& chunk) const;

    std::vector<PngChunk> chunks_;
    std::vector<std::uint8_t> tail_;
    std::vector<std::string> warnings_;
    bool changed_ = false;
};

}  // namespace ipFilesNs
