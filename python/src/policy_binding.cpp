// Policy: the library's policy object over Metadata, operations by name or number.
#include <optional>

#include "bindings.h"
#include "errors.h"
#include "metadata_binding.h"
#include "operations.h"
#include "record.h"

namespace py = pybind11;

namespace meridelPyNs {
namespace {

// CreatePolicy throws rather than return an empty pointer, so the bound methods call through
// policy without a null test. The pointer owns one reference, released with the Python object.
struct PyPolicy {
    ipCOMNs::ComPtr<CipPolicy_i> policy;
};

// Gets the library's factory, then asks it for a policy. rc carries a first failure past the
// second step, so the message describes the step that failed. The factory's reference is released
// on return and on a throw.
PyPolicy CreatePolicy() {
    ipCOMNs::ComPtr<CipPolicyFactory_i> factory;
    PyPolicy p;
    CipResult rc = CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid());
    if (CipSucceeded(rc)) rc = factory->CreatePolicy(nullptr, nullptr, p.policy.put());
    if (CipFailed(rc) || !p.policy)
        throw PolicyProblem("cannot create the policy: " + ResultText(rc), "", rc);
    return p;
}

// Runs after a library call: with check set, a failure code becomes a PolicyProblem that joins the
// action, the operation's name and the result text, and carries the metadata's name.
std::uint32_t Checked(CipResult rc, bool check, const char* what, std::uint32_t op,
                      const MetadataRef& metadata) {
    if (check && CipFailed(rc))
        throw PolicyProblem(
            std::string(what) + " " + ipReportNs::OperationName(op) + ": " + ResultText(rc),
            metadata.name(), rc);
    // The cast keeps the bits, so a failure code, whose top bit is set, reaches Python as
    // 0x80000000 or more and not as a negative int.
    return static_cast<std::uint32_t>(rc);
}

// Tests the type before the cast, so a wrong object, None included, raises ArgumentProblem naming
// the parameter instead of pybind11's own cast error. The result refers into the Python object, so
// use it only while the argument is alive.
const PyMetadata& MetadataArgument(py::handle value, const char* what) {
    if (!py::isinstance<PyMetadata>(value))
        throw ArgumentProblem(std::string(what) + " must be a meridel.Metadata (File.metadata)");
    return value.cast<const PyMetadata&>();
}

}  // namespace

void RegisterPolicy(py::module_& m) {
    // Record goes first because encode returns it: pybind11 writes the signatures in the
    // docstrings at registration and can name only classes it already knows.
    RegisterRecord(m);

    py::class_<PyPolicy>(m, "Policy", R"(The library's policy object.

One Policy may be shared by every thread; each call releases the GIL while the library works.
Operations are given by name (see meridel.operations()) or by number. Results are the
library's result codes as unsigned ints (0 or a success code, or a failure code with the top
bit set; meridel.result_name(code) names them); with check=True a failure raises PolicyError.)")
        .def(py::init(&CreatePolicy))
        .def(
            "encode",
            [](const PyPolicy& self, py::handle op, py::handle metadata) {
                // Arguments are resolved while the GIL is held, since this reads Python objects.
                const std::uint32_t code = OperationArgument(op);
                const PyMetadata& md = MetadataArgument(metadata, "metadata");
                PyRecord out;
                out.operation = code;
                // No other thread can see this new record yet, so the encode writes to it without
                // taking its mutex.
                out.state = NewRecordState();
                {
                    // Declared first so that it is destroyed last: the metadata lock is dropped
                    // before the GIL is taken back. In the other order this thread could hold the
                    // lock and wait for the GIL while another holds the GIL and waits for the
                    // lock. The methods below keep the same order.
                    py::gil_scoped_release release;
                    LockedMetadata locked(*md.ref);
                    out.result = self.policy->Encode(code, locked.get(), out.state->record.get());
                }
                return out;
            },
            py::arg("op"), py::arg("metadata"),
            "Fills a binary record from the metadata; returns the Record (see Record.ok,\n"
            "Record.result; a failed encode gives a Record whose ok is False).")
        .def(
            "decode",
            [](const PyPolicy& self, py::handle op, py::handle metadata, py::handle record,
               bool check) {
                const std::uint32_t code = OperationArgument(op);
                const PyMetadata& md = MetadataArgument(metadata, "metadata");
                std::shared_ptr<RecordState> state;
                if (py::isinstance<PyRecord>(record)) {
                    // Shares the live record instead of copying it, so references it holds into
                    // its own storage stay valid.
                    state = record.cast<const PyRecord&>().state;
                } else if (py::isinstance<py::bytes>(record) ||
                           py::isinstance<py::bytearray>(record)) {
                    const std::string raw = py::bytes(py::reinterpret_borrow<py::object>(record));
                    state = NewRecordState();
                    state->record->Assign(std::vector<std::uint8_t>(raw.begin(), raw.end()));
                } else {
                    throw ArgumentProblem("record must be a meridel.Record or bytes");
                }
                CipResult rc = 0;
                {
                    py::gil_scoped_release release;
                    LockedMetadata locked(*md.ref);
                    // Held for the whole decode, so threads decoding one Record take turns, and
                    // the Record properties that read its bytes wait as well.
                    std::lock_guard<std::mutex> recordLock(state->mutex);
                    rc = self.policy->Decode(code, locked.get(), state->record.get());
                }
                return Checked(rc, check, "decode", code, *md.ref);
            },
            py::arg("op"), py::arg("metadata"), py::arg("record"), py::kw_only(),
            py::arg("check") = false,
            "Writes a record (Record or bytes) back into the metadata; returns the result code.")
        .def(
            "remove",
            [](const PyPolicy& self, py::handle op, py::handle metadata, bool check) {
                const std::uint32_t code = OperationArgument(op);
                const PyMetadata& md = MetadataArgument(metadata, "metadata");
                CipResult rc = 0;
                {
                    py::gil_scoped_release release;
                    LockedMetadata locked(*md.ref);
                    rc = self.policy->Remove(code, locked.get());
                }
                return Checked(rc, check, "remove", code, *md.ref);
            },
            py::arg("op"), py::arg("metadata"), py::kw_only(), py::arg("check") = false,
            "Deletes what the operation must not carry; returns the result code.")
        .def(
            "check_format",
            [](const PyPolicy& self, py::handle metadata) {
                const PyMetadata& md = MetadataArgument(metadata, "metadata");
                CipResult rc = 0;
                {
                    py::gil_scoped_release release;
                    LockedMetadata locked(*md.ref);
                    rc = self.policy->CheckFormat(locked.get());
                }
                // There is no check argument here: a format that is not served is an answer, given
                // as a code, and not an exception.
                return static_cast<std::uint32_t>(rc);
            },
            py::arg("metadata"), "Whether the policy serves the format: 0 when it does.")
        .def(
            "migrate",
            [](const PyPolicy& self, py::handle source, py::handle destination, bool check) {
                const PyMetadata& from = MetadataArgument(source, "source");
                const PyMetadata& to = MetadataArgument(destination, "destination");
                CipResult rc = 0;
                {
                    py::gil_scoped_release release;
                    // Source and destination can share one mutex, for instance when both are the
                    // same Metadata. A plain mutex must not be locked twice by one thread, so this
                    // case takes it once for both.
                    if (&from.ref->mutex() == &to.ref->mutex()) {
                        LockedMetadata both(*from.ref);
                        rc = self.policy->Migrate(both.get(), to.ref->object(), nullptr);
                    } else {
                        // Takes both mutexes with deadlock avoidance, so a migrate from A to B and
                        // one from B to A cannot each hold the lock the other needs.
                        std::scoped_lock locks(from.ref->mutex(), to.ref->mutex());
                        ipHostNs::MetadataObject* a = from.ref->object();
                        ipHostNs::MetadataObject* b = to.ref->object();
                        // Read under the locks; a null object means its file was closed. If both
                        // are closed, the error names the source.
                        if (a == nullptr || b == nullptr)
                            throw ArgumentProblem("the file was closed",
                                                  a == nullptr ? from.ref->name() : to.ref->name());
                        rc = self.policy->Migrate(a, b, nullptr);
                    }
                }
                if (check && CipFailed(rc))
                    throw PolicyProblem("migrate: " + ResultText(rc), to.ref->name(), rc);
                return static_cast<std::uint32_t>(rc);
            },
            py::arg("source"), py::arg("destination"), py::kw_only(), py::arg("check") = false,
            "Migrates the source's metadata into the destination; returns the result code.")
        .def(
            "reconcile",
            [](const PyPolicy& self, py::handle metadata, std::uint32_t flags, bool check) {
                const PyMetadata& md = MetadataArgument(metadata, "metadata");
                CipResult rc = 0;
                {
                    py::gil_scoped_release release;
                    // Adopt takes over the reference that CreateEditOptions returns, so the
                    // options are released when the block ends, on a throw too.
                    auto options = ipCOMNs::ComPtr<CipEditOptions_i>::Adopt(
                        ipHostNs::CreateEditOptions(flags));
                    LockedMetadata locked(*md.ref);
                    rc = self.policy->Reconcile(nullptr, locked.get(), options.get());
                }
                if (check && CipFailed(rc))
                    throw PolicyProblem("reconcile: " + ResultText(rc), md.ref->name(), rc);
                return static_cast<std::uint32_t>(rc);
            },
            py::arg("metadata"), py::arg("flags") = 0, py::kw_only(), py::arg("check") = false,
            "Tidies an edited image's metadata with the edit flags; returns the result code.");
}

}  // namespace meridelPyNs
