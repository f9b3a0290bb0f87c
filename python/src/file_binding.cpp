// open() and the File class: the file layer's Open, metadata, Render and the save protocol.
#include "file_binding.h"

#include <cstdio>

#include "bindings.h"
#include "errors.h"
#include "meridel_report/report.h"
#include "metadata_binding.h"
#include "save_target.h"
#include "values.h"

namespace py = pybind11;

namespace meridelPyNs {

// A null result is the sign of failure, and error is read just then. The GIL is not released in
// here: open() and check_format() release it around the call, which works because path is a plain
// C++ string and the exception holds no Python object.
std::unique_ptr<ipFilesNs::File> OpenOrThrow(const std::string& path, bool sidecar) {
    ipFilesNs::OpenOptions options;
    options.withSidecar = sidecar;
    ipFilesNs::Status error;
    // Photos and movies through the file hosts; reference-host fixtures (.json) as files too.
    std::unique_ptr<ipFilesNs::File> file = ipReportNs::OpenFile(path, options, &error);
    if (!file) throw FileProblemOf(error, path);
    return file;
}

namespace {

// Runs fn on the open file with the GIL released and the file's lock held.
template <class Fn>
auto WithFile(const PyFile& self, Fn&& fn) {
    // The GIL goes first and the lock second, so unwinding frees the mutex before waiting for the
    // GIL again. In the other order a thread could hold the GIL while it waits for a mutex whose
    // owner needs the GIL. fn therefore runs without the GIL and must not touch Python objects.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(self.state->mutex);
    // The check belongs under the lock, since close() in another thread may reset the pointer at
    // any moment before it is taken.
    if (!self.state->file) throw ArgumentProblem("the file was closed", self.state->name);
    // The plain auto return type yields a value, never a reference, so the caller gets its own
    // copy and can convert it to Python once the lock is gone.
    return fn(*self.state->file);
}

// Wraps a freshly opened, non-null file in the shared state that File and its Metadata objects
// hold together. bytesName records whether the caller gave a bytes path, so that name and save()
// can answer in the same type.
PyFile Adopt(std::unique_ptr<ipFilesNs::File> file, bool bytesName = false) {
    auto state = std::make_shared<FileState>();
    // The name is copied out before the file is moved into the state. It stays readable without
    // the lock, and after close(), because nothing here changes it later.
    state->name = file->Name();
    state->bytesName = bytesName;
    state->file = std::move(file);
    return PyFile{std::move(state)};
}

}  // namespace

void RegisterFiles(py::module_& m) {
    // Metadata is registered before File, so pybind11 already knows the type that File.metadata
    // returns when it builds that getter's signature.
    RegisterMetadata(m);

    py::class_<PyFile>(m, "File", R"(One opened photo or movie.

Its metadata is read once when opened; the Policy (or Metadata's own methods) edit it in
memory, and nothing reaches a file until save(). A File is used by one thread at a time (calls
from several threads are serialised); open one per thread to work in parallel.)")
        .def_property_readonly(
            "name",
            [](const PyFile& self) { return PathObject(self.state->name, self.state->bytesName); },
            "The path as given (bytes when it was given as bytes).")
        .def_property_readonly(
            "format",
            [](const PyFile& self) {
                return WithFile(self, [](ipFilesNs::File& f) { return f.Format(); });
            },
            "The format code the policy's tables key on (e.g. 0x203).")
        .def_property_readonly(
            "format_name",
            [](const PyFile& self) {
                return WithFile(self,
                                [](ipFilesNs::File& f) { return std::string(f.FormatName()); });
            },
            "A short name of the format, e.g. 'JPEG'.")
        .def_property_readonly(
            "metadata",
            [](const PyFile& self) {
                WithFile(self, [](ipFilesNs::File&) { return 0; });  // closed files refuse
                // Each access makes a new MetadataRef on the same FileState, so edits through one
                // are seen through the others. The reference keeps the state alive but not the
                // file: after close() its object() is null. The check above is just an early
                // error, and later uses must test again under the lock.
                return PyMetadata{std::make_shared<MetadataRef>(self.state)};
            },
            "The file's Metadata (valid while the file is open).")
        .def_property_readonly(
            "changed",
            [](const PyFile& self) {
                return WithFile(self, [](ipFilesNs::File& f) { return f.Changed(); });
            },
            "Whether the metadata differs from what was loaded.")
        .def(
            "changes",
            [](const PyFile& self) {
                // The lines are copied out as C++ strings first, because the Python list can be
                // built only after WithFile has taken the GIL back.
                const std::vector<std::string> lines =
                    WithFile(self, [](ipFilesNs::File& f) { return f.DescribeChanges(); });
                py::list out;
                for (const std::string& line : lines)
                    out.append(py::str(line));
                return out;
            },
            "The properties set, changed and removed since loading, as readable lines.")
        .def_property_readonly(
            "write_refusal",
            [](const PyFile& self) -> py::object {
                std::string refusal =
                    WithFile(self, [](ipFilesNs::File& f) { return f.WriteRefusal(); });
                // An empty string means the format can be written, which Python sees as None.
                if (refusal.empty()) return py::none();
                return py::str(refusal);
            },
            "None when the format can be written, else why not.")
        .def(
            "save",
            [](const PyFile& self, py::handle out, bool inPlace, bool keepTime) {
                // The target is worked out while the GIL is still held, since out is a Python
                // object. What goes into the lambda below is plain C++ data.
                const ipFilesNs::EditTarget target =
                    SaveTarget(self.state->name, out, inPlace, keepTime);
                const std::string written =
                    WithFile(self, [&](ipFilesNs::File& f) { return SaveOrThrow(f, target); });
                // The result follows the type of the path that named the output: out when given,
                // else the path the file was opened with. With in_place=True on a file opened from
                // bytes, the returned path is bytes too.
                return PathObject(written,
                                  out.is_none() ? self.state->bytesName : IsBytesPath(out));
            },
            py::arg("out") = py::none(), py::kw_only(), py::arg("in_place") = false,
            py::arg("keep_time") = false,
            R"(Writes the file with its edited metadata and returns the path written.

out=PATH writes a new file (the original is not touched); in_place=True replaces the original
by renaming a complete, verified output over it. Exactly one of the two is required. The
output is written to a temporary file beside it first; on any failure (FileError) the
original and the output are as they were and no temporary file is left.)")
        .def(
            "render",
            [](const PyFile& self) {
                // The buffer lives outside the lambda, so Render fills it under the lock without
                // the GIL, and the Python bytes object is made from it afterwards.
                std::vector<std::uint8_t> bytes;
                WithFile(self, [&](ipFilesNs::File& f) {
                    const ipFilesNs::Status rendered = ipFilesNs::Render(f, &bytes);
                    if (!rendered.ok()) throw FileProblemOf(rendered, f.Name());
                    return 0;
                });
                return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            },
            "The whole new file as bytes (the original bytes when nothing changed).")
        .def(
            "close",
            [](const PyFile& self) {
                py::gil_scoped_release release;
                std::lock_guard<std::mutex> lock(self.state->mutex);
                // Waits for a call in progress in another thread, then drops the file but keeps
                // the state, so Metadata objects still held find a null file rather than a
                // dangling one. Closing twice does nothing more.
                self.state->file.reset();
            },
            "Releases the file; its Metadata can no longer be used. Unsaved edits are dropped.")
        .def_property_readonly("closed",
                               [](const PyFile& self) {
                                   // Takes the lock by hand because WithFile would throw for a
                                   // closed file, which is an ordinary answer here.
                                   py::gil_scoped_release release;
                                   std::lock_guard<std::mutex> lock(self.state->mutex);
                                   return self.state->file == nullptr;
                               })
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__",
             [](const PyFile& self, py::handle, py::handle, py::handle) {
                 py::gil_scoped_release release;
                 std::lock_guard<std::mutex> lock(self.state->mutex);
                 // Same steps as close(), with no save. The lambda returns nothing, hence None in
                 // Python, so an exception raised inside the with block goes on to the caller.
                 self.state->file.reset();
             })
        .def("__repr__", [](const PyFile& self) {
            return EscapedText("<meridel.File " + self.state->name + ">");
        });

    m.def(
        "open",
        [](py::handle path, bool sidecar) {
            const std::string name = PathArgument(path);
            std::unique_ptr<ipFilesNs::File> file;
            {
                // The release covers just the opening: PathArgument before it and IsBytesPath
                // after it work on the Python path and need the GIL. An exception from OpenOrThrow
                // takes the GIL back on its way out of this block.
                py::gil_scoped_release release;
                file = OpenOrThrow(name, sidecar);
            }
            return Adopt(std::move(file), IsBytesPath(path));
        },
        py::arg("path"), py::kw_only(), py::arg("sidecar") = false,
        R"(Opens a photo or movie (str, bytes or os.PathLike) and returns a File.

sidecar=True also reads the photo's XMP sidecar (NAME.xmp or NAME.EXT.xmp). Raises FileError
when the file is missing, unreadable, not a photo or movie, or damaged.)");

    m.def(
        "open_bytes",
        [](py::bytes data, const std::string& name) {
            // Copies the data while the GIL is held, so the block below no longer depends on the
            // Python bytes object.
            std::string raw = data;
            std::unique_ptr<ipFilesNs::File> file;
            {
                py::gil_scoped_release release;
                ipFilesNs::Status error;
                ipFilesNs::OpenOptions options;
                file = ipFilesNs::OpenMemory(std::vector<std::uint8_t>(raw.begin(), raw.end()),
                                             name, options, &error);
                if (!file) throw FileProblemOf(error, name);
            }
            // bytesName stays false, as name arrives as text.
            return Adopt(std::move(file));
        },
        py::arg("data"), py::arg("name"),
        "Opens a file held in memory; name is used in messages and to tell the type when the\n"
        "bytes alone do not. Save it with out= or render() it.");
}

}  // namespace meridelPyNs
