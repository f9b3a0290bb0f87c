// PNG text chunks: tEXt, zTXt and iTXt taken apart into keyword and text, the iTXt form the writer
// makes, and the legacy "Raw profile type NAME" texts (a profile name, a decimal length and the
// bytes in hexadecimal lines) that older writers use for EXIF and XMP.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

inline constexpr std::string_view kPngXmpKeyword = "XML:com.adobe.xmp";
inline constexpr std::string_view kPngCreationTimeKeyword = "Creation Time";

struct PngText {
    std::string keyword;
    // As stored after decompression: Latin-1 for tEXt and zTXt, UTF-8 for iTXt.
    std::string text;
    std::string language;           // iTXt only
    std::string translatedKeyword;  // iTXt only
};

// Whether type is one of the three text chunk types.
bool IsPngTextChunk(std::string_view type);

// The keyword of a text chunk (the bytes before its first NUL), without decompressing anything;
// empty when the payload has no NUL within the 79 bytes a keyword may take.
std::string_view PngTextKeyword(std::span<const std::uint8_t> payload);

// Takes a text chunk of the given type apart, inflating a compressed text. Fails, saying what
// is wrong, on a missing separator, an unknown compression method or a bad zlib stream.
Status DecodePngText(std::string_view type, std::span<const std::uint8_t> payload, PngText* out);

// An uncompressed iTXt payload with an empty language tag and translated keyword.
std::vector<std::uint8_t> EncodePngItxt(std::string_view keyword, std::string_view text);

// Inflates a zlib stream, refusing output past limit bytes.
Status InflateZlib(std::span<const std::uint8_t> compressed, std::size_t limit,
                   std::vector<std::uint8_t>* out);

// The profile name of a raw-profile keyword ("exif" for "Raw profile type exif"), or nullopt
// when the keyword is not one.
std::optional<std::string_view> RawProfileName(std::string_view keyword);

// The bytes of a raw-profile text: a line with the name, a line with the length in decimal,
// then that many bytes as hexadecimal digits (white space between them ignored). Fails when
// the length is missing or larger than the digits that follow.
Status DecodeRawProfile(std::string_view text, std::vector<std::uint8_t>* out);

}  // namespace ipFilesNs
