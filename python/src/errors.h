// The C++ side of the module's exceptions: the bindings throw these, and a translator raises
// the matching class of meridel._errors (FileError, ArgumentError, PolicyError).
#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "meridel/types.h"
#include "meridel_files/file_error.h"

namespace meridelPyNs {

struct FileProblem : std::runtime_error {
    FileProblem(std::string file_, std::string reason_, int err = 0,
                ipFilesNs::ErrorCode code_ = ipFilesNs::ErrorCode::Failed)
        : std::runtime_error(reason_),
          file(std::move(file_)),
          reason(std::move(reason_)),
          errnum(err),
          code(code_) {}
    std::string file;
    std::string reason;
    int errnum;  // 0 when the system gave none
    ipFilesNs::ErrorCode code;
};

struct ArgumentProblem : std::runtime_error {
    explicit ArgumentProblem(std::string reason_, std::string file_ = {})
        : std::runtime_error(reason_), file(std::move(file_)), reason(std::move(reason_)) {}
    std::string file;
    std::string reason;
};

struct PolicyProblem : std::runtime_error {
    PolicyProblem(std::string reason_, std::string file_, CipResult code_)
        : std::runtime_error(reason_),
          file(std::move(file_)),
          reason(std::move(reason_)),
          code(code_) {}
    std::string file;
    std::string reason;
    CipResult code;
};

// The file problem of an error of the file layer about name (or, when given, its output): the
// file the error is about and its reason, else name and the whole message; its errno and code.
FileProblem FileProblemOf(const ipFilesNs::FileError& error, const std::string& name,
                          const std::string& output = {});

// The result code as the library's name and hex form, e.g. "0x8020E000 NothingToDo".
std::string ResultText(CipResult rc);

void RegisterErrors(pybind11::module_& m);

}  // namespace meridelPyNs
