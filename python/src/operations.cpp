/*
 * Turns an operation or format given from Python, as a number or a name, into its 32-bit code, and
 * exports the operation table and the result texts. Both argument functions take the same path: an
 * int goes to CodeArgument for its range check, anything else that is not a str is refused, and
 * text is looked up by name. Failures leave as ArgumentProblem. They handle Python objects, so the
 * GIL must be held.
 */
#include "operations.h"

#include "bindings.h"
#include "errors.h"
#include "meridel/operations.h"
#include "meridel_report/record_fields.h"
#include "meridel_report/report.h"

namespace py = pybind11;

namespace meridelPyNs {
namespace {

std::uint32_t CodeArgument(py::handle value, const char* what) {
    // In Python bool is a subclass of int, so without this test True would pass as code 1.
    if (py::isinstance<py::bool_>(value))
        throw ArgumentProblem(std::string(what) + " must be int or str, not bool");
    // This wraps the handle without checking its type; both callers have already made sure that it
    // is an int.
    const py::int_ number = py::reinterpret_borrow<py::int_>(value);
    // The comparison is made on Python ints, which have no size limit, before the cast to 32 bits:
    // 4294967295 is accepted, -1 and 4294967296 are refused.
    if (number < py::int_(0) || number > py::int_(0xFFFFFFFFu))
        throw ArgumentProblem(std::string(what) + " " + std::string(py::str(value)) +
                              " is outside 0 to 0xFFFFFFFF");
    return number.cast<std::uint32_t>();
}

}  // namespace

std::uint32_t OperationArgument(py::handle op) {
    if (py::isinstance<py::int_>(op)) return CodeArgument(op, "operation");
    if (!py::isinstance<py::str>(op))
        throw ArgumentProblem("an operation is given as int or str, not " +
                              std::string(py::str(op.get_type().attr("__name__"))));
    const std::string text = op.cast<std::string>();
    // The report's names are tried before the library's, so the report's meaning wins if a text is
    // known to both.
    if (auto code = ipReportNs::OperationByName(text)) return *code;
    if (const cip::OperationInfo* info = cip::findOperation(std::string_view(text)))
        return cip::code(info->op);
    throw ArgumentProblem("unknown operation '" + text + "' (meridel.operations() lists them)");
}

std::uint32_t FormatArgument(py::handle format) {
    if (py::isinstance<py::int_>(format)) return CodeArgument(format, "format");
    if (!py::isinstance<py::str>(format)) throw ArgumentProblem("a format is given as int or str");
    const std::string text = format.cast<std::string>();
    if (const cip::FormatInfo* info = cip::findFormat(std::string_view(text)))
        return cip::code(info->format);
    // A number given as text ("0x203"): the operation parser reads numbers the same way.
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        if (auto code = ipReportNs::OperationByName(text)) return *code;
    }
    throw ArgumentProblem("unknown format '" + text + "'");
}

void RegisterOperations(py::module_& m) {
    m.def(
        "operations",
        [] {
            py::list out;
            for (const cip::OperationInfo& info : cip::kOperations) {
                py::dict entry;
                const std::uint32_t code = cip::code(info.op);
                entry["code"] = code;
                entry["name"] = ipReportNs::OperationName(code);
                entry["library_name"] = std::string(info.name);
                entry["description"] = std::string(info.description);
                // The top two bits must be exactly 01: 0x40000001 is a query, 0x80000001 and
                // 0xC0000001 are not.
                entry["query"] = (code & 0xC0000000u) == 0x40000000u;
                out.append(std::move(entry));
            }
            return out;
        },
        R"(Every operation of the built-in policy, as dicts {code, name, library_name,
description, query}: name is the one info() uses as a key of "records"; both names and
the code are accepted wherever an operation is asked for.)");
    m.def(
        "operation_name",
        [](py::handle op) { return ipReportNs::OperationName(OperationArgument(op)); },
        py::arg("op"),
        "The name of an operation given by name or number (its 0x code if unnamed).");
    m.def(
        "operation_code", [](py::handle op) { return OperationArgument(op); }, py::arg("op"),
        "The code of an operation given by name or number; ArgumentError when unknown.");
    m.def(
        "result_name",
        [](std::int64_t code) {
            // The 64-bit parameter lets callers give the code signed or unsigned: 2149638144 and
            // -2145329152 both become 0x8020E000.
            return ResultText(static_cast<CipResult>(static_cast<std::uint32_t>(code)));
        },
        py::arg("code"), "A result code as text, e.g. '0x8020E000 NothingToDo'.");
}

}  // namespace meridelPyNs
