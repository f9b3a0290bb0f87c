#include "errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "meridel/result_codes.h"
#include "values.h"

namespace py = pybind11;

namespace meridelPyNs {

FileProblem FileProblemFrom(const std::string& file, const std::string& message) {
    std::string reason = message;
    const std::string prefix = file + ": ";
    if (!file.empty() && reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
    if (reason.empty()) reason = "failed";

    int err = 0;
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!file.empty()) {
        if (status.type() == std::filesystem::file_type::not_found) {
            err = ENOENT;
        } else if (status.type() == std::filesystem::file_type::directory) {
            err = EISDIR;
        } else if (!ec && ::access(file.c_str(), R_OK) != 0) {
            err = errno;
        }
    }
    return FileProblem(file, reason, err);
}

std::string ResultText(CipResult rc) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(rc));
    const char* name = cip::ResultName(rc);
    return name != nullptr ? std::string(hex) + " " + name : std::string(hex);
}

namespace {

// The classes of meridel._errors, looked up once; deliberately never released, since the
// interpreter may already be gone when static objects are destroyed.
struct ErrorClasses {
    py::object file;
    py::object argument;
    py::object policy;
};

ErrorClasses& Classes() {
    static ErrorClasses* classes = [] {
        py::module_ errors = py::module_::import("meridel._errors");
        return new ErrorClasses{errors.attr("FileError"), errors.attr("ArgumentError"),
                                errors.attr("PolicyError")};
    }();
    return *classes;
}

py::object FileOrNone(const std::string& file) {
    return file.empty() ? py::object(py::none()) : EscapedText(file);
}

void Raise(const py::object& cls, const py::object& instance) {
    PyErr_SetObject(cls.ptr(), instance.ptr());
}

}  // namespace

void RegisterErrors(py::module_& m) {
    ErrorClasses& classes = Classes();
    m.attr("FileError") = classes.file;
    m.attr("ArgumentError") = classes.argument;
    m.attr("PolicyError") = classes.policy;
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const FileProblem& e) {
            py::object err = e.errnum != 0 ? py::object(py::int_(e.errnum)) : py::none();
            Raise(Classes().file, Classes().file(err, EscapedText(e.reason), FileOrNone(e.file)));
        } catch (const ArgumentProblem& e) {
            Raise(Classes().argument,
                  Classes().argument(EscapedText(e.reason), FileOrNone(e.file)));
        } catch (const PolicyProblem& e) {
            Raise(Classes().policy, Classes().policy(EscapedText(e.reason), FileOrNone(e.file),
                                                     static_cast<std::uint32_t>(e.code)));
        }
    });
}

}  // namespace meridelPyNs
