// The file formats Meridel knows: what a file's name and first bytes say it is, whether it is
// read, and the table of every format for the documentation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

struct FormatGuess {
    FileFamily family = FileFamily::None;  // the host that reads it; None when it is not read
    std::string name;                      // "JPEG", "RAF", ...; empty when no format is known
    bool supported = false;                // Open reads it
};

// What a file is, told as Open tells it. head: the first bytes (64 or more when the file has
// them); a few formats are told by their IFD0, which must then lie in head.
FormatGuess SniffFormat(std::string_view name, const std::uint8_t* head, std::size_t size);

// A file name's extension as the formats are told by it: "jpg" of "a/IMG.JPG" (no dot, lower
// case), empty when the last name has none.
std::string LowerExtension(std::string_view name);

// The table of every known format (Markdown), as docs/formats.md holds it between its markers.
std::string FormatTableMarkdown();

}  // namespace ipFilesNs
