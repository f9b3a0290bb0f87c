// A reference-host JSON fixture as a file of its own, so every command and the save protocol
// treat fixtures as they treat photos: read, edit in memory, written back as a fixture.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "meridel_files/file_host.h"

namespace ipReportNs {

// Loads a fixture; nullptr with *error naming the file, line and column.
std::unique_ptr<ipFilesNs::File> OpenFixture(const std::filesystem::path& path, std::string* error);

}  // namespace ipReportNs
