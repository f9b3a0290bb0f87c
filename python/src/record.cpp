/*
 * Wraps a binary record for Python, pairing its bytes with the operation that tells how to decode
 * them. The bytes sit in a shared state behind a mutex, while the operation and the result code
 * belong to the Python object itself and are read without the lock. Getters lock the state, copy
 * or decode what they need and let go. Without an operation the bytes can still be read, but there
 * are no fields to decode.
 */
#include "record.h"

#include "errors.h"
#include "meridel_report/record_fields.h"
#include "meridel_report/report.h"
#include "operations.h"
#include "values.h"

namespace py = pybind11;

namespace meridelPyNs {

// Adopt takes over the reference that CreateBinaryRecord returns, so the state owns it and nobody
// else has to release it. A state handed out here has a non-null record, which the getters rely on
// without testing.
std::shared_ptr<RecordState> NewRecordState() {
    auto state = std::make_shared<RecordState>();
    state->record = ipCOMNs::ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
    if (!state->record) throw PolicyProblem("cannot create a binary record", "", 0);
    return state;
}

// An empty record of an operation that has a printer gives an empty object instead of being
// decoded; one without a printer still goes to RecordFieldsJson. The bytes are used by reference,
// so a caller sharing the record must hold its state's mutex for the whole call, as the fields
// getter does.
ipReportNs::Json RecordFields(std::uint32_t operation, const ipHostNs::BinaryRecord& record) {
    const std::vector<std::uint8_t>& bytes = record.Bytes();
    if (bytes.empty() && ipReportNs::FindPrinter(operation) != nullptr)
        return ipReportNs::Json::object();
    return ipReportNs::RecordFieldsJson(operation, bytes);
}

void RegisterRecord(py::module_& m) {
    py::class_<PyRecord>(m, "Record",
                         R"(A binary record of the policy: bytes plus their decoded fields.

Policy.encode returns one; Record(data, op=None) makes one from bytes for Policy.decode.
Records that point at texts inside themselves (keywords, regions, collections) keep their
storage, so the Record that encode returned decodes again; a copy of their bytes does not
(the references then point elsewhere and the policy refuses them).)")
        .def(py::init([](py::bytes data, py::object op) {
                 PyRecord r;
                 // The operation is resolved first, so an unknown one raises before a record is
                 // created. With None it stays unset, and name and operation then answer None.
                 if (!op.is_none()) r.operation = OperationArgument(op);
                 r.state = NewRecordState();
                 const std::string raw = data;
                 // Assign is given a vector of unsigned bytes, built from a copy of the Python
                 // data, so the record does not depend on the bytes object. No lock is needed, as
                 // the new state has not been shared yet.
                 r.state->record->Assign(std::vector<std::uint8_t>(raw.begin(), raw.end()));
                 return r;
             }),
             py::arg("data"), py::arg("op") = py::none())
        .def_property_readonly(
            "operation",
            [](const PyRecord& r) -> py::object {
                // Both branches of the conditional must have one type, hence the explicit
                // py::object.
                return r.operation ? py::object(py::int_(*r.operation)) : py::none();
            },
            "The operation code, or None.")
        .def_property_readonly(
            "name",
            [](const PyRecord& r) -> py::object {
                if (!r.operation) return py::none();
                return py::str(ipReportNs::OperationName(*r.operation));
            },
            "The operation's name, or None.")
        .def_property_readonly(
            "result", [](const PyRecord& r) { return static_cast<std::uint32_t>(r.result); },
            "The result code of the encode that made it (0 for a Record made from bytes).")
        .def_property_readonly(
            "ok", [](const PyRecord& r) { return CipSucceeded(r.result); },
            "Whether the encode succeeded.")
        .def_property_readonly(
            "valid",
            [](const PyRecord& r) {
                std::lock_guard<std::mutex> lock(r.state->mutex);
                const auto& b = r.state->record->Bytes();
                // The first four bytes must be the number 1 in little-endian order, in a record of
                // at least 8 bytes. 01 00 00 00 followed by four more bytes is valid; the same
                // start in a 7-byte record is not, nor is 00 00 00 01. The size test comes first
                // and keeps the indexing within bounds.
                return b.size() >= 8 && b[0] == 1 && b[1] == 0 && b[2] == 0 && b[3] == 0;
            },
            "Whether the record holds a finished encode (validity flag 1).")
        .def_property_readonly(
            "data",
            [](const PyRecord& r) {
                std::lock_guard<std::mutex> lock(r.state->mutex);
                const auto& b = r.state->record->Bytes();
                // b refers to the record's own storage, so the copy into the Python object is made
                // while the lock is still held.
                return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
            },
            "The record's bytes.")
        .def("__bytes__",
             [](const PyRecord& r) {
                 std::lock_guard<std::mutex> lock(r.state->mutex);
                 const auto& b = r.state->record->Bytes();
                 return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
             })
        .def("__len__",
             [](const PyRecord& r) {
                 std::lock_guard<std::mutex> lock(r.state->mutex);
                 return r.state->record->Bytes().size();
             })
        .def_property_readonly(
            "fields",
            [](const PyRecord& r) -> py::object {
                // Without an operation there is no way to choose a decoder, so the answer is an
                // empty dict and not None, and callers can look up keys either way.
                if (!r.operation) return py::dict();
                ipReportNs::Json fields;
                {
                    std::lock_guard<std::mutex> lock(r.state->mutex);
                    // Decoding happens under the lock because it reads the bytes in place. The
                    // resulting Json stands on its own and is converted after the lock is freed.
                    fields = RecordFields(*r.operation, *r.state->record.get());
                }
                return JsonToPython(fields);
            },
            "The decoded fields, as info() reports them under 'records'.")
        .def("__repr__", [](const PyRecord& r) {
            std::size_t size = 0;
            {
                std::lock_guard<std::mutex> lock(r.state->mutex);
                size = r.state->record->Bytes().size();
            }
            // A record without an operation is shown as "record", so one of 12 bytes begins
            // "<meridel.Record record, 12 bytes, " and ends with the result code as text.
            const std::string name =
                r.operation ? ipReportNs::OperationName(*r.operation) : std::string("record");
            return "<meridel.Record " + name + ", " + std::to_string(size) + " bytes, " +
                   ResultText(r.result) + ">";
        });
}

}  // namespace meridelPyNs
