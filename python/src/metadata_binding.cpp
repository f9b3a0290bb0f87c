// Metadata: read and edit a metadata object's properties; load and write reference-host
// fixtures. The same class wraps the metadata of an opened File.
#include "metadata_binding.h"

#include <cstdio>

#include "errors.h"
#include "meridel_host/fixture.h"
#include "meridel_report/record_fields.h"
#include "values.h"

namespace py = pybind11;

namespace meridelPyNs {
namespace {

// Parses the text without the GIL and wraps the object for Python. Both from_fixture and
// load_fixture end here; name is a placeholder such as "<fixture>" for the first and the path for
// the second, and it is what later errors show.
std::shared_ptr<MetadataRef> FromFixtureText(const std::string& text, const std::string& name) {
    ipHostNs::FixtureError error;
    ipHostNs::MetadataObject* loaded = nullptr;
    {
        py::gil_scoped_release release;
        loaded = ipHostNs::LoadFixture(text, &error);
    }
    if (loaded == nullptr) {
        char where[48];
        std::snprintf(where, sizeof where, "line %d, column %d: ", error.line, error.column);
        throw ArgumentProblem(where + error.message, name);
    }
    // The MetadataRef takes over the caller's reference to loaded, so it must not be released here
    // as well.
    return std::make_shared<MetadataRef>(loaded, name);
}

// pybind11 passes a Python str as UTF-8, while the metadata object's paths are UTF-16. Paths from
// Python go through here before Find, Contains, Store or Erase.
std::u16string PathText(const std::string& path) {
    return ipReportNs::Utf16(path);
}

}  // namespace

void RegisterMetadata(py::module_& m) {
    py::class_<PyMetadata>(m, "Metadata",
                           R"(A metadata object: the properties of one file, by query path.

Obtained from File.metadata (the metadata of an opened photo or movie; it lives as long as
the file), from Metadata.from_fixture / Metadata.load_fixture (a JSON fixture of the reference
host), or as Metadata(format) for an empty object. The Policy reads and edits it.)")
        .def(py::init([](std::uint32_t format, std::uint32_t subKey) {
                 // A standalone object: the MetadataRef adopts the reference and brings its own
                 // mutex, where the metadata of an opened file shares the file's. Null is taken as
                 // lack of memory, and with no result code to pass on the code is 0.
                 ipHostNs::MetadataObject* created = ipHostNs::CreateMetadataObject(format, subKey);
                 if (created == nullptr) throw PolicyProblem("out of memory", "", 0);
                 return PyMetadata{std::make_shared<MetadataRef>(created, "<metadata>")};
             }),
             py::arg("format"), py::arg("sub_key") = 0,
             "An empty metadata object of the format code (e.g. 0x203 for JPEG).")
        .def_static(
            "from_fixture",
            [](const std::string& text) { return PyMetadata{FromFixtureText(text, "<fixture>")}; },
            py::arg("text"),
            "Loads a JSON fixture from text; ArgumentError naming line and column when it is bad.")
        .def_static(
            "load_fixture",
            [](py::handle path) {
                const std::string name = PathArgument(path);
                py::object text;
                try {
                    // Reads through Python's own io.open, so the text is decoded as UTF-8 and
                    // failures arrive as Python exceptions. Opening, reading and closing all stand
                    // inside the try and are translated alike.
                    py::object file = py::module_::import("io").attr("open")(
                        name, "r", py::arg("encoding") = "utf-8");
                    text = file.attr("read")();
                    file.attr("close")();
                } catch (py::error_already_set& e) {
                    // Anything but an OSError goes on unchanged; a UnicodeDecodeError from text
                    // that is not UTF-8, for example, is a ValueError.
                    if (!e.matches(PyExc_OSError)) throw;
                    // The system's own errno, as the OSError carries it.
                    const py::object errnum = e.value().attr("errno");
                    // An OSError built from a message alone has errno None, which casting to int
                    // would refuse; 0 is FileProblem's value for no system error.
                    const int err = errnum.is_none() ? 0 : errnum.cast<int>();
                    throw FileProblem(name, py::str(e.value()).cast<std::string>(), err,
                                      ipFilesNs::ErrorCodeOfErrno(err));
                }
                // Parsing stands outside the try, so a bad fixture raises ArgumentError with its
                // position, while a file that cannot be read raises FileError.
                return PyMetadata{FromFixtureText(text.cast<std::string>(), name)};
            },
            py::arg("path"), "Loads a JSON fixture file.")
        .def_property_readonly(
            "format", [](const PyMetadata& self) { return LockedMetadata(*self.ref)->Format(); },
            "The format code the policy's tables key on.")
        .def_property_readonly(
            "sub_key", [](const PyMetadata& self) { return LockedMetadata(*self.ref)->SubKey(); })
        .def_property_readonly(
            "name", [](const PyMetadata& self) { return self.ref->name(); },
            "The file (or fixture) it came from, for messages.")
        .def(
            "properties",
            [](const PyMetadata& self) {
                // The properties are copied under the lock and converted afterwards with the GIL
                // held. The map is sorted by path and a Python dict keeps insertion order, which
                // gives the order promised below.
                std::map<std::u16string, ipHostNs::Value> all;
                {
                    // The GIL is released before the lock is taken, and the reverse order of
                    // destruction frees the lock before the GIL is awaited.
                    py::gil_scoped_release release;
                    LockedMetadata locked(*self.ref);
                    all = locked->Properties();
                }
                py::dict out;
                for (const auto& [path, value] : all)
                    out[py::str(ipReportNs::Utf8(path))] = ToPython(value);
                return out;
            },
            "Every property as {canonical path: value}, in path order.")
        .def(
            "get",
            [](const PyMetadata& self, const std::string& path) -> py::object {
                // The value outlives the lock, so ToPython runs after the lock is freed.
                std::optional<ipHostNs::Value> value;
                {
                    LockedMetadata locked(*self.ref);
                    value = locked->Find(PathText(path));
                }
                return value ? ToPython(*value) : py::none();
            },
            py::arg("path"), "The value at a query path, or None when absent.")
        .def(
            "__contains__",
            [](const PyMetadata& self, const std::string& path) {
                // The temporary LockedMetadata lives to the end of the full expression, so the
                // lock covers the whole call. The other one-line uses in this class rely on the
                // same rule.
                return LockedMetadata(*self.ref)->Contains(PathText(path));
            },
            py::arg("path"))
        .def(
            "set",
            [](const PyMetadata& self, const std::string& path, py::handle value,
               const std::string& type) {
                // The conversion comes before the lock and before Store, so a value that does not
                // fit the named type raises with the metadata unchanged.
                const ipHostNs::Value converted = FromPython(value, type);
                const CipResult rc = LockedMetadata(*self.ref)->Store(PathText(path), converted);
                // The error carries the path, the result code as text and the numeric code,
                // together with the name the metadata goes by.
                if (CipFailed(rc))
                    throw PolicyProblem("cannot set " + path + ": " + ResultText(rc),
                                        self.ref->name(), rc);
            },
            py::arg("path"), py::arg("value"), py::arg("type"),
            R"(Sets a property. type names the value's type: uint8, uint16, uint32, uint64, int8,
int16, int32, int64, float, double, urational, srational (a (numerator, denominator)
tuple), string or undefined, with [] for an array (undefined[] also takes bytes).)")
        .def(
            "remove",
            [](const PyMetadata& self, const std::string& path) {
                return LockedMetadata(*self.ref)->Erase(PathText(path));
            },
            py::arg("path"), "Removes a property (and what lies below it); False when absent.")
        .def_property_readonly(
            "packet",
            [](const PyMetadata& self) -> py::object {
                std::optional<std::string> packet = LockedMetadata(*self.ref)->Packet();
                // Tests whether there is a packet, not whether it has content: an empty packet
                // would come back as b"" and not as None.
                if (!packet) return py::none();
                return py::bytes(*packet);
            },
            "The XMP packet's bytes, or None.")
        .def(
            "to_fixture",
            [](const PyMetadata& self) {
                std::string text;
                {
                    // SaveFixture walks the object while the lock is held, so edits from other
                    // threads cannot come in between; the finished text is returned after both
                    // guards are gone.
                    py::gil_scoped_release release;
                    LockedMetadata locked(*self.ref);
                    text = ipHostNs::SaveFixture(*locked.get());
                }
                return text;
            },
            "The metadata as a JSON fixture (from_fixture reads it back to the same content).")
        .def("__repr__", [](const PyMetadata& self) {
            char text[64];
            std::uint32_t format = 0;
            {
                LockedMetadata locked(*self.ref);
                format = locked->Format();
            }
            // The fixed text and a format of up to eight hex digits need at most 40 bytes with the
            // terminating null. The name has no such limit and is therefore appended as a string.
            // Format 0x203 without a file gives "<meridel.Metadata format 0x203 of <metadata>>".
            std::snprintf(text, sizeof text, "<meridel.Metadata format 0x%X of ", format);
            return std::string(text) + self.ref->name() + ">";
        });
}

}  // namespace meridelPyNs
