// The data of a grid item: rows and columns of tiles (its dimg references, in order) and the
// size of the image they make.
#pragma once

#include <cstdint>
#include <span>

#include "meridel_files/file_host.h"

namespace ipFilesNs::heif {

struct ImageGrid {
    unsigned rows = 0;
    unsigned columns = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

Status ParseImageGrid(std::span<const std::uint8_t> data, ImageGrid* out);

}  // namespace ipFilesNs::heif
