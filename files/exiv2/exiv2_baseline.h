// Exiv2 on its own, for benchmarks that compare the host against the library it stands on:
// the library's open and read of a file, and its own write of one XMP change.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

// ImageFactory::open from memory and readMetadata.
Status ExivOpenAndRead(std::span<const std::uint8_t> bytes);

// ImageFactory::open of a path (the library's own file access) and readMetadata.
Status ExivOpenAndReadFile(const std::string& path);

// The same, then Xmp.xmp.Rating set to `rating` and writeMetadata into memory.
Status ExivWriteRating(std::span<const std::uint8_t> bytes, int rating,
                       std::vector<std::uint8_t>* out);

}  // namespace ipFilesNs
