// Shared by the PNG and WebP chunk layer tests: the real files (samples of
// tools/make-sample-chunks.sh and the shared corpus of other formats) and what the oracles say
// about them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/jpeg/jpeg_fixtures.h"

namespace meridel_test {

// examples/files/<sub>/ and the corpus-formats files with the given extension, by full path;
// the corpus ones only where the shared corpus is present.
std::vector<std::filesystem::path> ChunkSamples(const std::string& sub, const std::string& ext);

// `exiftool -b -TAG file`: the block as exiftool extracts it (EXIF, XMP), or nullopt when
// exiftool gives nothing.
std::optional<Bytes> ExiftoolBlock(const std::filesystem::path& file, const std::string& tag);

// The md5 of the pixels `dwebp -pam` decodes, or nullopt when dwebp fails.
std::optional<std::string> WebpPixels(const std::filesystem::path& file);

}  // namespace meridel_test
