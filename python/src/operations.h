// Operations and formats given by name or by number.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace meridelPyNs {

// An operation as int (0 to 0xFFFFFFFF) or str: the tool's name ("gps-block"), the library's
// name of the same operation, or a number in decimal or 0x hexadecimal. ArgumentProblem when
// unknown.
std::uint32_t OperationArgument(pybind11::handle op);

// A format code as int or as the library's name ("jpeg", "quicktime-movie").
std::uint32_t FormatArgument(pybind11::handle format);

}  // namespace meridelPyNs
