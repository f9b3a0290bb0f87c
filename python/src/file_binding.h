// The Python class File: one opened photo or movie.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "handles.h"

namespace meridelPyNs {

struct PyFile {
    std::shared_ptr<FileState> state;
};

// Opens a file without the GIL; FileProblem naming the file when it cannot be read.
std::unique_ptr<ipFilesNs::File> OpenOrThrow(const std::string& path, bool sidecar);

}  // namespace meridelPyNs
