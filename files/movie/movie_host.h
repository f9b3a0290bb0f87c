// Movie-host details beyond the File interface, for tests and tools.
#pragma once

#include <optional>

#include "bmff/chunk_layout.h"
#include "meridel_files/file_host.h"

namespace ipFilesNs {

// The layout the last WriteTo of a movie used; nullopt for a file that is not a movie.
std::optional<bmff::LayoutResult> LastMovieLayout(const File& file);

}  // namespace ipFilesNs
