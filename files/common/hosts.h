// The hosts behind Open: each takes a file the format registry gave it. A still image is loaded
// whole (its metadata lies throughout it); a movie is read box by box and never loads its media
// data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/source_file.h"
#include "meridel_files/file_host.h"
#include "still/still_format.h"

namespace ipFilesNs {

// *error on failure: damaged when the bytes do not read as the format. bytes: the whole file.
// source: the file it came from (not open for OpenMemory). format: the registry's row for it, with
// its codec.
std::unique_ptr<File> OpenStill(std::vector<std::uint8_t> bytes, std::string name,
                                SourceFile source, const StillFormat& format,
                                const OpenOptions& options, Status* error);

// Either source is open (a file on disk) or bytes holds the whole file (OpenMemory).
std::unique_ptr<File> OpenMovie(SourceFile source, std::vector<std::uint8_t> bytes,
                                std::string name, const OpenOptions& options, Status* error);

}  // namespace ipFilesNs
