// The parts of the extension module, each registering its functions and classes.
#pragma once

#include <pybind11/pybind11.h>

namespace meridelPyNs {

void RegisterErrors(pybind11::module_& m);      // errors.cpp
void RegisterFiles(pybind11::module_& m);       // file_binding.cpp: open, File, Metadata
void RegisterOperations(pybind11::module_& m);  // operations.cpp: names and numbers
void RegisterPolicy(pybind11::module_& m);      // policy_binding.cpp: Policy, Record
void RegisterInfo(pybind11::module_& m);        // info_binding.cpp: info, check_format
void RegisterEdits(pybind11::module_& m);       // edits_binding.cpp: set, strip, copy_metadata, ...

}  // namespace meridelPyNs
