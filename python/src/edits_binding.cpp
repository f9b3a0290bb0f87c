// set, strip, copy_metadata and reconcile: the tool's writing commands on one file each. The
// arguments are checked first (ArgumentError); then the file is opened (FileError), edited in
// memory (PolicyError when the policy refuses) and saved through the save protocol (FileError).
#include <cmath>

#include "bindings.h"
#include "errors.h"
#include "file_binding.h"
#include "meridel_files/edit_lock.h"
#include "meridel_report/report.h"
#include "values.h"

namespace py = pybind11;

namespace meridelPyNs {
namespace {

// The edit target of the arguments, decided once (as the tool decides it for one file).
ipReportNs::WriteOptions WriteTarget(const std::string& file, py::handle out, bool inPlace,
                                     bool dryRun, bool keepTime) {
    ipFilesNs::TargetRequest request;
    request.dryRun = dryRun;
    request.keepTime = keepTime;
    // Without in_place the request keeps its default here, so ChooseTarget decides from the output
    // path and the dry-run flag alone.
    if (inPlace) request.inPlace = ipFilesNs::TargetRequest::InPlace::Replace;
    if (!out.is_none()) {
        // out= and in_place exclude each other even in a dry run, and the clash is reported before
        // the out path itself is examined.
        if (inPlace) throw ArgumentProblem("give either out= or in_place=True, not both", file);
        request.output = PathArgument(out, "out");
    } else if (!inPlace && !dryRun) {
        // Only a dry run may leave the destination open; every other call has to name one, so an
        // original is not replaced by omission.
        throw ArgumentProblem("give out=PATH, or in_place=True to replace the file", file);
    }
    const std::filesystem::path path(file);
    ipReportNs::WriteOptions write;
    // As the tool: an existing folder receives the file under its own name.
    write.target = ipFilesNs::ChooseTarget(request, path, path.filename(), true);
    std::error_code ec;
    // The comparison has to follow ChooseTarget, because a folder given as out turns into a file
    // path there: editing photos/a.jpg with out="photos" ends at photos/a.jpg, the source itself.
    // The error_code overload keeps an output that does not exist yet from throwing, and a failed
    // comparison counts as a different file.
    if (write.target.output && std::filesystem::equivalent(*write.target.output, file, ec) && !ec)
        throw ArgumentProblem("out is the file itself; pass in_place=True to replace it", file);
    return write;
}

double Number(py::handle value, const char* what) {
    // Python's bool is a subclass of int, so it is ruled out first; otherwise True would pass as
    // 1.0.
    if (py::isinstance<py::bool_>(value) ||
        !(py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value)))
        throw ArgumentProblem(std::string(what) + " must be a number");
    const double v = value.cast<double>();
    // NaN must stop here because the callers' range checks would let it through: a comparison such
    // as fabs(NaN) > 90 is false.
    if (!std::isfinite(v)) throw ArgumentProblem(std::string(what) + " must be finite");
    return v;
}

std::string Text(py::handle value, const char* what) {
    if (!py::isinstance<py::str>(value)) throw ArgumentProblem(std::string(what) + " must be str");
    std::string text = value.cast<std::string>();
    // A Python str may hold U+0000 in its middle; it is refused here, before the text enters a
    // request.
    if (text.find('\0') != std::string::npos)
        throw ArgumentProblem(std::string(what) + " holds a NUL character");
    return text;
}

// A capture time as the camera clock's reading "YYYY-MM-DDTHH:MM:SS": a datetime (its wall
// clock as given; a time zone is not converted) or a text in that form.
std::string CaptureTime(py::handle value) {
    py::module_ datetime = py::module_::import("datetime");
    py::object moment;
    if (py::isinstance(value, datetime.attr("datetime"))) {
        // A datetime skips parsing and meets the text again at the year check. Its tzinfo is never
        // consulted, and the final format has no field for fractions, so 12:30:45.9 is recorded as
        // 12:30:45.
        moment = py::reinterpret_borrow<py::object>(value);
    } else if (py::isinstance<py::str>(value)) {
        try {
            // strptime also checks the calendar, so 2023-02-30 fails although its shape is right.
            // It accepts unpadded fields, which the strftime at the end pads again:
            // "2024-1-2T3:04:05" becomes "2024-01-02T03:04:05".
            moment = datetime.attr("datetime").attr("strptime")(value, "%Y-%m-%dT%H:%M:%S");
        } catch (py::error_already_set& e) {
            // Only ValueError means a badly formed text; any other Python exception goes on to the
            // caller unchanged.
            if (!e.matches(PyExc_ValueError)) throw;
            throw ArgumentProblem("capture_time: expected YYYY-MM-DDTHH:MM:SS, not '" +
                                  value.cast<std::string>() + "'");
        }
    } else {
        throw ArgumentProblem("capture_time must be a datetime or a str");
    }
    // The test reads the wall-clock year without regard to a time zone: 1969-12-31T23:59:59 is
    // refused and 1970-01-01T00:00:00 passes.
    if (moment.attr("year").cast<int>() < 1970)
        throw ArgumentProblem("capture_time: years before 1970 cannot be recorded");
    return moment.attr("strftime")("%Y-%m-%dT%H:%M:%S").cast<std::string>();
}

// Turns the keyword arguments into one request, leaving a field unset when its argument is None.
// It reads Python objects throughout, so it has to run while the GIL is held, before RunEdit
// releases it. The first invalid argument throws, and the partly filled request is dropped with
// it.
ipReportNs::SetRequest SetArguments(py::handle gps, py::handle captureTime, py::handle rating,
                                    py::handle description, py::handle keywords,
                                    py::handle orientation) {
    ipReportNs::SetRequest request;
    if (!gps.is_none()) {
        // A str is itself a Python sequence, so it needs its own test; "12" would otherwise count
        // as a pair of items.
        if (py::isinstance<py::str>(gps) || !py::isinstance<py::sequence>(gps))
            throw ArgumentProblem("gps must be a (latitude, longitude[, altitude]) tuple");
        py::sequence items = py::reinterpret_borrow<py::sequence>(gps);
        if (items.size() != 2 && items.size() != 3)
            throw ArgumentProblem(
                "gps must be (latitude, longitude) or (latitude, longitude, "
                "altitude)");
        ipReportNs::GpsPosition position;
        position.latitude = Number(items[0], "gps latitude");
        position.longitude = Number(items[1], "gps longitude");
        // A None in third place means the same as leaving the altitude out, so (48.1, 11.5, None)
        // sets a position without altitude.
        if (items.size() == 3 && !items[2].is_none())
            position.altitude = Number(items[2], "gps altitude");
        // The limits for latitude and longitude are inclusive, so 90 and -180 pass. The altitude
        // limit is exclusive: 999999.9 passes and 1000000 does not.
        if (std::fabs(position.latitude) > 90)
            throw ArgumentProblem("gps latitude must be within -90..90");
        if (std::fabs(position.longitude) > 180)
            throw ArgumentProblem("gps longitude must be within -180..180");
        if (position.altitude && std::fabs(*position.altitude) >= 1e6)
            throw ArgumentProblem("gps altitude must be within ±1,000,000 m");
        request.gps = position;
    }
    if (!captureTime.is_none()) request.captureTime = CaptureTime(captureTime);
    if (!rating.is_none()) {
        const double stars = Number(rating, "rating");
        // The rating stays a double, so a fractional value such as 3.5 passes this check and
        // reaches the request unrounded.
        if (stars < -1 || stars > 5)
            throw ArgumentProblem("rating must be from 0 to 5 stars (-1: rejected)");
        request.rating = stars;
    }
    if (!description.is_none()) request.description = Text(description, "description");
    if (!keywords.is_none()) {
        // A str is iterable too, and "sea" would turn into the three keywords s, e and a. Anything
        // else that can be iterated is accepted, including tuples and generators.
        if (py::isinstance<py::str>(keywords) || !py::hasattr(keywords, "__iter__"))
            throw ArgumentProblem("keywords must be a list of str");
        std::vector<std::string> list;
        for (py::handle k : keywords)
            list.push_back(Text(k, "every keyword"));
        request.keywords = std::move(list);
    }
    if (!orientation.is_none()) {
        if (py::isinstance<py::bool_>(orientation) || !py::isinstance<py::int_>(orientation))
            throw ArgumentProblem("orientation must be an int (EXIF code 1 to 8)");
        // The range is checked on the wide type before narrowing to int: 4294967297 is refused
        // here, whereas its low 32 bits alone would read as the valid code 1.
        const long long code = orientation.cast<long long>();
        if (code < 1 || code > 8) throw ArgumentProblem("orientation must be an EXIF code 1 to 8");
        request.orientation = static_cast<int>(code);
    }
    // A call that sets nothing fails here, before the target is chosen or the file is opened.
    if (request.empty())
        throw ArgumentProblem(
            "nothing to set: give gps, capture_time, rating, description, "
            "keywords or orientation");
    return request;
}

ipReportNs::StripRequest StripArguments(py::handle only) {
    ipReportNs::StripRequest request;
    // None returns the request with its defaults and never reaches the category parser.
    if (only.is_none()) return request;
    std::string list;
    if (py::isinstance<py::str>(only)) {
        list = only.cast<std::string>();
    } else if (py::hasattr(only, "__iter__")) {
        // The items are joined into the comma form that a str argument already has, so one parser
        // serves both: ["location", "thumbnail"] becomes "location,thumbnail". An item that
        // contains a comma therefore counts as several categories.
        for (py::handle item : only) {
            if (!list.empty()) list += ",";
            list += Text(item, "every category");
        }
    } else {
        throw ArgumentProblem("only must be a str or a list of categories");
    }
    std::string error;
    if (!ipReportNs::ParseStripCategories(list, &request, &error))
        throw ArgumentProblem("only: " + error);
    return request;
}

// An engine that did not start is reported as a policy problem with no file name and code 0, since
// the failure belongs to no particular file. The Python exception then shows None as its file.
ipReportNs::Engine& CheckedEngine(ipReportNs::Engine& engine) {
    if (!engine.ok()) throw PolicyProblem(engine.error(), "", 0);
    return engine;
}

// The tool's JSON line of an edit: {file, ok, error, changes, written, output, dry_run}.
// Paths come back as the caller gave them (bytes or str).
py::object ResultObject(const ipReportNs::EditResult& result, const std::string& name,
                        const ipReportNs::WriteOptions& write, bool bytesName, bool bytesOut) {
    // Builds Python objects, so it must run with the GIL held; RunEdit calls it after its unlocked
    // block has ended.
    ipReportNs::Json line = ipReportNs::ToJson(result, name);
    line["dry_run"] = write.target.DryRun();
    py::object out = JsonToPython(line);
    // Replaces the file entry of the JSON line, so that a caller who passed a bytes path gets
    // bytes back.
    out["file"] = PathObject(name, bytesName);
    const std::optional<std::string> output = write.target.ReportedOutput(name, result.written);
    // In place, the output is the input path and takes the type of that argument; otherwise it
    // follows the type of out. No reported output gives None.
    out["output"] = !output                  ? py::object(py::none())
                    : write.target.InPlace() ? PathObject(*output, bytesName)
                                             : PathObject(*output, bytesOut);
    return out;
}

// One edit on one file: open, edit in memory, commit; without the GIL.
// In place, the file's edit lock is held from before it is read until it is replaced, as the
// tool does, so that edits from threads and processes take turns.
template <class Edit>
py::object RunEdit(py::handle path, py::handle out, const std::string& name,
                   const ipReportNs::WriteOptions& write, Edit&& edit) {
    // Both tests look at Python objects and so come before the GIL is released.
    const bool bytesName = IsBytesPath(path);
    const bool bytesOut = !out.is_none() && IsBytesPath(out);
    // Declared outside the block so that the result outlives it and can be converted once the GIL
    // is held again.
    ipReportNs::EditResult done;
    {
        // Until the end of this block no Python object may be touched, which also binds the edit
        // callback. Failures are thrown as plain C++ exceptions; unwinding takes the GIL back
        // before the translator in errors.cpp builds the Python exception.
        py::gil_scoped_release release;
        ipReportNs::Engine engine;
        CheckedEngine(engine);
        // Declared before the file, so on every way out, exceptions included, the file object is
        // destroyed first and the lock last. It stays null when the edit is not in place.
        std::unique_ptr<ipFilesNs::EditLock> lock;
        if (write.target.InPlace()) {
            ipFilesNs::Status error;
            lock = ipFilesNs::EditLock::Acquire(name, write.target.lockTimeout, &error);
            if (!lock) throw FileProblemOf(error, name);
        }
        std::unique_ptr<ipFilesNs::File> file = OpenOrThrow(name, false);
        ipReportNs::EditResult edited = edit(engine, *file);
        // A refused edit leaves here before Commit, so nothing has been saved at that point.
        if (!edited.ok) throw PolicyProblem(edited.error, name, 0);
        done = ipReportNs::Commit(*file, std::move(edited), write, lock.get());
        // The output path goes along so that FileProblemOf can tell whether the failure concerns
        // the output or the input.
        if (!done.ok)
            throw FileProblemOf(done.failure, name,
                                write.target.output ? write.target.output->string() : "");
    }
    return ResultObject(done, name, write, bytesName, bytesOut);
}

// The text starts with a line break because it is appended directly to the specific part of each
// docstring.
constexpr const char* kWriteDoc = R"(
out=PATH writes a new file and leaves the original untouched; in_place=True replaces the
original by renaming a complete, verified output over it; exactly one is required unless
dry_run=True (which writes nothing and lists the changes). keep_time keeps the original's
modification time; an existing folder as out receives the file under its own name. Returns the
tool's JSON line as a dict: {file, ok, error, changes, written, output, dry_run}.)";

}  // namespace

// Each binding converts and checks its arguments under the GIL and then hands RunEdit a callback
// that uses only C++ values. The callbacks capture by reference, which holds because RunEdit calls
// them before it returns. The joined docstrings are temporaries; pybind11 copies them during def.
void RegisterEdits(py::module_& m) {
    m.def(
        "set",
        [](py::handle path, py::handle out, bool inPlace, py::handle gps, py::handle captureTime,
           py::handle rating, py::handle description, py::handle keywords, py::handle orientation,
           bool dryRun, bool keepTime) {
            const std::string name = PathArgument(path);
            const ipReportNs::SetRequest request =
                SetArguments(gps, captureTime, rating, description, keywords, orientation);
            const ipReportNs::WriteOptions write =
                WriteTarget(name, out, inPlace, dryRun, keepTime);
            return RunEdit(path, out, name, write,
                           [&](ipReportNs::Engine& engine, ipFilesNs::File& file) {
                               return ipReportNs::Set(engine, file.Metadata(), request);
                           });
        },
        py::arg("path"), py::arg("out") = py::none(), py::kw_only(), py::arg("in_place") = false,
        py::arg("gps") = py::none(), py::arg("capture_time") = py::none(),
        py::arg("rating") = py::none(), py::arg("description") = py::none(),
        py::arg("keywords") = py::none(), py::arg("orientation") = py::none(),
        py::arg("dry_run") = false, py::arg("keep_time") = false,
        (std::string(R"(Sets metadata through the policy, as `meridel set`.

gps=(latitude, longitude[, altitude]) in signed decimal degrees and metres (negative below sea
level); capture_time a datetime (its wall-clock reading) or 'YYYY-MM-DDTHH:MM:SS'; rating 0 to
5 (-1: rejected); description a str; keywords a list of str; orientation an EXIF code 1 to 8.
ArgumentError for a value out of range; PolicyError when the file's format cannot hold it.)") +
         kWriteDoc)
            .c_str());

    m.def(
        "strip",
        [](py::handle path, py::handle out, bool inPlace, py::handle only, bool dryRun,
           bool keepTime) {
            const std::string name = PathArgument(path);
            // The categories are checked before the target, so a bad only is reported ahead of a
            // missing out.
            const ipReportNs::StripRequest request = StripArguments(only);
            const ipReportNs::WriteOptions write =
                WriteTarget(name, out, inPlace, dryRun, keepTime);
            return RunEdit(path, out, name, write,
                           [&](ipReportNs::Engine& engine, ipFilesNs::File& file) {
                               return ipReportNs::Strip(engine, file.Metadata(), request);
                           });
        },
        py::arg("path"), py::arg("out") = py::none(), py::kw_only(), py::arg("in_place") = false,
        py::arg("only") = py::none(), py::arg("dry_run") = false, py::arg("keep_time") = false,
        (std::string(R"(Removes private metadata, as `meridel strip`.

By default the privacy removal and the location, identity and description categories; only
picks categories: 'location', 'identity', 'description', 'thumbnail' (a str with commas or a
list).)") +
         kWriteDoc)
            .c_str());

    m.def(
        "copy_metadata",
        [](py::handle source, py::handle dest, py::handle out, bool inPlace, bool dryRun,
           bool keepTime) {
            const std::string from = PathArgument(source, "source");
            const std::string name = PathArgument(dest, "dest");
            const ipReportNs::WriteOptions write =
                WriteTarget(name, out, inPlace, dryRun, keepTime);
            const py::handle path = dest;
            std::unique_ptr<ipFilesNs::File> sourceFile;
            {
                // The source is opened before RunEdit locks or opens dest, so an unreadable source
                // fails with dest untouched. The handle lives in the outer scope because the
                // callback reads its metadata later.
                py::gil_scoped_release release;
                sourceFile = OpenOrThrow(from, false);
            }
            return RunEdit(path, out, name, write,
                           [&](ipReportNs::Engine& engine, ipFilesNs::File& file) {
                               return ipReportNs::CopyMetadata(engine, sourceFile->Metadata(),
                                                               file.Metadata());
                           });
        },
        py::arg("source"), py::arg("dest"), py::arg("out") = py::none(), py::kw_only(),
        py::arg("in_place") = false, py::arg("dry_run") = false, py::arg("keep_time") = false,
        (std::string(R"(Migrates the source's metadata into dest, as `meridel copy-metadata`.

dest keeps its own image structure; out= receives the result (or in_place=True replaces
dest). The source is only read.)") +
         kWriteDoc)
            .c_str());

    // flags is converted by pybind11 itself, so a negative number or one above 32 bits raises
    // TypeError, not ArgumentError. The accepted value is passed to Reconcile unchanged.
    m.def(
        "reconcile",
        [](py::handle path, py::handle out, bool inPlace, std::uint32_t flags, bool dryRun,
           bool keepTime) {
            const std::string name = PathArgument(path);
            const ipReportNs::WriteOptions write =
                WriteTarget(name, out, inPlace, dryRun, keepTime);
            return RunEdit(path, out, name, write,
                           [&](ipReportNs::Engine& engine, ipFilesNs::File& file) {
                               return ipReportNs::Reconcile(engine, file.Metadata(), flags);
                           });
        },
        py::arg("path"), py::arg("out") = py::none(), py::kw_only(), py::arg("in_place") = false,
        py::arg("flags") = 0, py::arg("dry_run") = false, py::arg("keep_time") = false,
        (std::string("Tidies an edited image's metadata with the edit flags, as `meridel "
                     "reconcile`.\n") +
         kWriteDoc)
            .c_str());
}

}  // namespace meridelPyNs
