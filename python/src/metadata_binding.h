// The Python class Metadata: a metadata object of the file host or of the reference host.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "handles.h"

namespace meridelPyNs {

struct PyMetadata {
    std::shared_ptr<MetadataRef> ref;
};

void RegisterMetadata(pybind11::module_& m);

}  // namespace meridelPyNs
