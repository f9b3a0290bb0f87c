// info() and check_format(): what the policy makes of a file, as the tool's JSON line.
#include <optional>
#include <string>

#include <pybind11/stl.h>

#include "bindings.h"
#include "errors.h"
#include "file_binding.h"
#include "meridel_report/record_fields.h"
#include "meridel_report/report.h"
#include "meridel_report/time_zone.h"
#include "values.h"

namespace py = pybind11;

namespace meridelPyNs {
namespace {

// The engine is made per call: a policy object costs a few allocations, and nothing of the
// library stays alive between calls (living_objects() is 0 whenever no object is held).
ipReportNs::Engine& CheckedEngine(ipReportNs::Engine& engine) {
    // Hands the same engine back so that the check can stand inside a call's arguments. The code
    // is 0 because no policy call has given a result yet; the text from the engine carries the
    // reason.
    if (!engine.ok()) throw PolicyProblem(engine.error(), "", 0);
    return engine;
}

}  // namespace

void RegisterInfo(py::module_& m) {
    m.def(
        "info",
        [](py::handle path, bool sidecar, std::optional<std::string> tz,
           const std::string& movieTimes) {
            const std::string name = PathArgument(path);
            // The clock options are checked in full before the file is touched, so a wrong
            // movie_times or tz raises ArgumentError even when the path does not exist.
            ipReportNs::ClockOptions clock;
            const auto times = ipReportNs::ParseMovieTimes(movieTimes);
            if (!times) throw ArgumentProblem("movie_times: expected 'utc' or 'local'");
            clock.movieTimes = *times;
            clock.zone = std::move(tz);
            // An empty string means the options are accepted; otherwise the text is the message of
            // the error.
            if (std::string why = ipReportNs::ClockOptionsError(clock); !why.empty())
                throw ArgumentProblem(why);
            ipReportNs::Json report;
            {
                // Declared first in the block and so destroyed last: the engine is torn down
                // before the GIL is taken back. The Json report outlives the block and becomes
                // Python objects after it.
                py::gil_scoped_release release;
                ipReportNs::Engine engine;
                ipFilesNs::OpenOptions options;
                options.withSidecar = sidecar;
                // The tool's own reading: a truncated JPEG is answered as its line (ok false),
                // a file that cannot be read at all raises.
                ipFilesNs::FileError failure;
                // CheckedEngine runs while the arguments are evaluated, so an engine that could
                // not be made raises before InfoPath starts reading.
                report = ipReportNs::InfoPath(CheckedEngine(engine), name, options, nullptr,
                                              &failure, clock);
                // Three outcomes: ok true returns the report, ok false with the code Truncated
                // returns it as well, and ok false with another code raises. A cut-off JPEG thus
                // gives a dict, while a missing file gives FileError.
                if (report["ok"] != true && failure.code != ipFilesNs::ErrorCode::Truncated)
                    throw FileProblemOf(failure, name);
            }
            py::object out = JsonToPython(report);
            // Replaces the text from the report with the path in the caller's own type, so a bytes
            // path comes back as bytes.
            out["file"] = PathObject(name, IsBytesPath(path));
            return out;
        },
        py::arg("path"), py::kw_only(), py::arg("sidecar") = false, py::arg("tz") = py::none(),
        py::arg("movie_times") = "utc",
        R"(What the policy makes of a photo or movie: the dict of the tool's `info --json` line.

tz ("+02:00" or a zone name such as "Europe/Paris") is the camera clock's zone where the file
records none, for capture_time_utc; movie_times ("utc" or "local") tells how a movie's header
times are read, as the tool's --tz and --movie-times do.

Keys (all present, None when absent): file, ok, error, error_code, format, format_name, gps,
capture_time, capture_time_offset, capture_time_utc, capture_time_utc_source, movie_times,
orientation, rotation, width, height, thumbnail, rating, keywords, description, regions, make,
model, serial, owner, exposure, records; and sources when a sidecar was merged. See
docs/json.md. A truncated JPEG gives the
tool's line for it (ok False, error_code "truncated"). Raises FileError when the file cannot be
read (the tool reports those as lines with ok false; meridel.dask does too).)");

    m.def(
        "failed_report",
        [](py::handle path, const std::string& error, const std::string& errorCode) {
            // Nothing is opened here. The report is built from the path and the message alone,
            // then file and error_code are set on the Python dict, the latter replacing whatever
            // FailedReport may have put there.
            py::object out = JsonToPython(ipReportNs::FailedReport(PathArgument(path), error));
            out["file"] = PathObject(PathArgument(path), IsBytesPath(path));
            out["error_code"] = py::str(errorCode);
            return out;
        },
        py::arg("path"), py::arg("error"), py::arg("error_code") = "failed",
        "The report of a file that could not be read: every key, ok False, error and error_code\n"
        "set.");

    m.def(
        "check_format",
        [](py::handle path) {
            const std::string name = PathArgument(path);
            ipReportNs::Json line;
            {
                py::gil_scoped_release release;
                ipReportNs::Engine engine;
                // The file is opened before CheckedEngine is called, so an unreadable file is
                // reported ahead of an engine failure. metadata is a plain pointer into file and
                // must not be used after this block.
                std::unique_ptr<ipFilesNs::File> file = OpenOrThrow(name, false);
                ipHostNs::MetadataObject* metadata = file->Metadata();
                // A refusal by the policy is an answer and not an exception: rc is turned into the
                // line below, and the caller sees ok False.
                const CipResult rc = CheckedEngine(engine).policy()->CheckFormat(metadata);
                const std::string result = ipReportNs::ResultText(rc);
                // result is filled in either way. On failure error repeats that text and
                // error_code is "policy_refused"; on success both are null, which Python sees as
                // None.
                line = ipReportNs::Json{
                    {"file", name},
                    {"ok", CipSucceeded(rc)},
                    {"error", CipFailed(rc) ? ipReportNs::Json(result) : ipReportNs::Json()},
                    {"error_code",
                     CipFailed(rc) ? ipReportNs::Json("policy_refused") : ipReportNs::Json()},
                    {"format", ipReportNs::Hex(metadata->Format(), 3)},
                    {"result", result}};
            }
            py::object out = JsonToPython(line);
            out["file"] = PathObject(name, IsBytesPath(path));
            return out;
        },
        py::arg("path"),
        "Whether the policy serves the file's format, as the tool's `check-format --json` line:\n"
        "{file, ok, error, format, result} (ok: served; result: the library's answer as text).\n"
        "FileError when the file cannot be read.");
}

}  // namespace meridelPyNs
