/*
 * Turns the C++ exceptions thrown by the bindings into Python exceptions whose classes are defined
 * in the Python module meridel._errors. RegisterErrors publishes those classes on the extension
 * module and installs a translator, which builds the matching instance when a problem type escapes
 * a bound function. That Python module must therefore be importable when registration runs. The
 * text helpers prepare file names, reasons and result codes before anything is thrown.
 */
#include "errors.h"

#include <cstdio>

#include "meridel/result_codes.h"
#include "values.h"

namespace py = pybind11;

namespace meridelPyNs {

FileProblem FileProblemOf(const ipFilesNs::FileError& error, const std::string& name,
                          const std::string& output) {
    // An error about the input or output keeps its own file and the bare reason. One about another
    // file is reported under name with the full message instead, so that the other file's details
    // are not lost.
    const bool aboutIt =
        !error.file.empty() && (error.file == name || (!output.empty() && error.file == output));
    std::string reason = aboutIt ? error.reason : error.message;
    if (reason.empty()) reason = "failed";
    // A raised problem always carries a real code: None is replaced by Failed.
    const ipFilesNs::ErrorCode code =
        error.code == ipFilesNs::ErrorCode::None ? ipFilesNs::ErrorCode::Failed : error.code;
    return FileProblem(aboutIt ? error.file : name, reason, error.errnum, code);
}

std::string ResultText(CipResult rc) {
    char hex[16];
    // The cast shows a negative result as its 32-bit pattern, so -1 prints as 0xFFFFFFFF.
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
    // If the import throws, the static stays uninitialized and the next call tries again.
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
    // An exception of another type leaves this function and passes to pybind11's next translator.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const FileProblem& e) {
            py::object err = e.errnum != 0 ? py::object(py::int_(e.errnum)) : py::none();
            Raise(Classes().file, Classes().file(err, EscapedText(e.reason), FileOrNone(e.file),
                                                 py::arg("error_code") = std::string(
                                                     ipFilesNs::ErrorCodeName(e.code))));
        } catch (const ArgumentProblem& e) {
            Raise(Classes().argument,
                  Classes().argument(EscapedText(e.reason), FileOrNone(e.file)));
        } catch (const PolicyProblem& e) {
            // The code reaches Python unsigned, so -1 arrives as 4294967295.
            Raise(Classes().policy, Classes().policy(EscapedText(e.reason), FileOrNone(e.file),
                                                     static_cast<std::uint32_t>(e.code)));
        }
    });
}

}  // namespace meridelPyNs
