// info() and check_format(): what the policy makes of a file, as the tool's JSON line.
#include <cstdio>

#include "bindings.h"
#include "errors.h"
#include "file_binding.h"
#include "meridel_report/report.h"
#include "values.h"

namespace py = pybind11;

namespace meridelPyNs {
namespace {

// The engine is made per call: a policy object costs a few allocations, and nothing of the
// library stays alive between calls (living_objects() is 0 whenever no object is held).
ipReportNs::Engine& CheckedEngine(ipReportNs::Engine& engine) {
    if (!engine.ok()) throw PolicyProblem(engine.error(), "", 0);
    return engine;
}

}  // namespace

void RegisterInfo(py::module_& m) {
    m.def(
        "info",
        [](py::handle path, bool sidecar) {
            const std::string name = PathArgument(path);
            ipReportNs::Json report;
            {
                py::gil_scoped_release release;
                ipReportNs::Engine engine;
                std::unique_ptr<ipFilesNs::File> file = OpenOrThrow(name, sidecar);
                report = ipReportNs::Info(CheckedEngine(engine), *file);
                report["file"] = name;
            }
            return JsonToPython(report);
        },
        py::arg("path"), py::kw_only(), py::arg("sidecar") = false,
        R"(What the policy makes of a photo or movie: the dict of the tool's `info --json` line.

Keys (all present, None when absent): file, ok, error, format, format_name, gps, capture_time,
orientation, rotation, width, height, thumbnail, rating, keywords, description, regions,
make, model, serial, owner, exposure, records. See docs/json.md. Raises FileError when the
file cannot be read (the tool reports those as lines with ok false; meridel.dask does too).)");

    m.def(
        "failed_report",
        [](py::handle path, const std::string& error) {
            return JsonToPython(ipReportNs::FailedReport(PathArgument(path), error));
        },
        py::arg("path"), py::arg("error"),
        "The report of a file that could not be read: every key, ok False, error set.");

    m.def(
        "check_format",
        [](py::handle path) {
            const std::string name = PathArgument(path);
            CipResult rc = 0;
            std::uint32_t format = 0;
            std::string formatName;
            {
                py::gil_scoped_release release;
                ipReportNs::Engine engine;
                std::unique_ptr<ipFilesNs::File> file = OpenOrThrow(name, false);
                format = file->Format();
                formatName = file->FormatName();
                rc = CheckedEngine(engine).policy()->CheckFormat(file->Metadata());
            }
            py::dict out;
            char code[16];
            std::snprintf(code, sizeof code, "0x%03X", format);
            out["file"] = name;
            out["format"] = std::string(code);
            out["format_name"] = formatName;
            out["supported"] = rc == 0;
            out["result"] = static_cast<std::uint32_t>(rc);
            return out;
        },
        py::arg("path"),
        "Whether the policy serves the file's format: {file, format, format_name, supported,\n"
        "result}. FileError when the file cannot be read.");
}

}  // namespace meridelPyNs
