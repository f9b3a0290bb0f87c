// The out= / in_place= pair of every writing function, checked once.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "meridel_files/edit_target.h"
#include "meridel_files/file_host.h"

namespace meridelPyNs {

// The edit target for out/in_place: exactly one must be given, and out must not name the file
// itself (that is in_place, and must be asked for as such). ArgumentProblem otherwise.
ipFilesNs::EditTarget SaveTarget(const std::string& file, pybind11::handle out, bool inPlace,
                                 bool keepTime);

// Saves through the save protocol; FileProblem naming the file (or the output) the error is
// about when it fails. Returns the path written (the output, or the file itself in place).
// Call without the GIL.
std::string SaveOrThrow(ipFilesNs::File& file, const ipFilesNs::EditTarget& target);

}  // namespace meridelPyNs
