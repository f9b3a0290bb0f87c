// The save routine's own read-back of a result: it must open as a new file would be opened,
// as the same format as the file it came from, and hold what a reader needs (a JPEG: its frame
// and its scan).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

// A result written to a file, read back from the disk once (the page cache serves it) and
// opened again; *again receives that opening (null for a file of no host of its own, which is
// not opened), so the verification and any later check of the result parse it no further.
Status CheckResultFile(const File& original, const std::filesystem::path& written,
                       std::unique_ptr<File>* again);
// A result held in memory.
Status CheckResultBytes(const File& original, std::span<const std::uint8_t> bytes);

// Whether JPEG-structured bytes hold a frame header and the start of a scan.
bool JpegHasFrameAndScan(std::span<const std::uint8_t> bytes);

}  // namespace ipFilesNs
