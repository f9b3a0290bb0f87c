/*
 * Converts paths and typed property values between Python and C++. Numeric values travel as 64-bit
 * words: FromPython resolves the type name and has ElementBits and IntegerBits check and pack each
 * item, while ToPython hands each word to Element for unpacking. The packing and unpacking layouts
 * must change together, or values will not survive a round trip. Callers must hold the GIL, since
 * these functions create or inspect Python objects.
 */
#include "values.h"

#include <bit>
#include <cstring>
#include <limits>
#include <map>

#include "errors.h"
#include "meridel_report/record_fields.h"

namespace py = pybind11;

namespace meridelPyNs {

std::string PathArgument(py::handle path, std::string_view what) {
    // Testing the type first gives an error that names the argument, where os.fspath would raise a
    // plain TypeError.
    if (!py::isinstance<py::str>(path) && !py::hasattr(path, "__fspath__") &&
        !py::isinstance<py::bytes>(path)) {
        throw ArgumentProblem(std::string(what) + " must be str or os.PathLike, not " +
                              std::string(py::str(path.get_type().attr("__name__"))));
    }
    // The file system's own bytes: a str is encoded as os.fsencode does (a name that is not
    // UTF-8 comes back from os.listdir with its bytes escaped, and goes back as those bytes).
    py::object os = py::module_::import("os");
    py::bytes raw = os.attr("fsencode")(os.attr("fspath")(path));
    std::string result = raw;
    if (result.empty()) throw ArgumentProblem(std::string(what) + " is empty");
    // The string keeps embedded NULs, but a C file API would stop at the first one and open a
    // different, shorter name.
    if (result.find('\0') != std::string::npos)
        throw ArgumentProblem(std::string(what) + " holds a NUL character");
    return result;
}

bool IsBytesPath(py::handle path) {
    if (py::isinstance<py::bytes>(path)) return true;
    // A str is settled before __fspath__ is looked up, as os.fspath does, so a str subclass
    // defining that method still counts as text.
    if (py::isinstance<py::str>(path) || !py::hasattr(path, "__fspath__")) return false;
    return py::isinstance<py::bytes>(path.attr("__fspath__")());
}

py::object PathObject(const std::string& path, bool asBytes) {
    if (asBytes) return py::bytes(path);
    return EscapedText(path);
}

py::object EscapedText(const std::string& text) {
    // An invalid byte becomes a lone surrogate instead of an error: 0xFF decodes to U+DCFF.
    PyObject* decoded =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    if (decoded == nullptr) throw py::error_already_set();
    // The decoder returns a new reference, so it is stolen; borrowing it would leak the string.
    return py::reinterpret_steal<py::object>(decoded);
}

namespace {

py::object Element(std::uint16_t base, std::uint64_t bits) {
    switch (base) {
        case CipVT_UInt8:
        case CipVT_UInt16:
        case CipVT_UInt32:
        case CipVT_UInt64:
        case CipVT_Undefined:
            return py::int_(bits);
        case CipVT_Int8:
        case CipVT_Int16:
        case CipVT_Int32:
        case CipVT_Int64:
            // The whole word is reinterpreted whatever the width, so narrow signed values must
            // arrive sign-extended: an int8 of -1 is all ones, while 0xFF would read as 255.
            return py::int_(static_cast<std::int64_t>(bits));
        case CipVT_Float:
            return py::float_(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
        case CipVT_Double:
            return py::float_(std::bit_cast<double>(bits));
        // The numerator sits in the high half and the denominator in the low half:
        // 0x0000000100000002 gives (1, 2).
        case CipVT_URational:
            return py::make_tuple(static_cast<std::uint32_t>(bits >> 32),
                                  static_cast<std::uint32_t>(bits));
        case CipVT_SRational:
            return py::make_tuple(static_cast<std::int32_t>(bits >> 32),
                                  static_cast<std::int32_t>(bits));
        default:
            return py::none();
    }
}

// Objects (the XMP packet node) have no Python form here; Metadata.packet gives the packet.
py::object ObjectValue(CipUnknown_i*) {
    return py::none();
}

}  // namespace

py::object ToPython(const ipHostNs::Value& v) {
    const std::uint16_t base = v.baseType();
    if (base == CipVT_Empty) return py::none();
    if (base == CipVT_String) {
        if (!v.isArray())
            return v.strings().empty() ? py::str("")
                                       : py::str(ipReportNs::Utf8(v.strings().front()));
        py::list list;
        for (const auto& s : v.strings())
            list.append(py::str(ipReportNs::Utf8(s)));
        return list;
    }
    if (base == CipVT_Interface) {
        if (!v.isArray()) return ObjectValue(v.object());
        py::list list;
        for (CipUnknown_i* o : v.objects())
            list.append(ObjectValue(o));
        return list;
    }
    // Only the array form becomes bytes; a single undefined value falls through to Element and
    // comes back as an int.
    if (base == CipVT_Undefined && v.isArray()) {
        const auto bytes = v.bytes();
        return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // A scalar without a stored number gives None, whereas an empty array gives an empty list.
    if (!v.isArray()) return v.numbers().empty() ? py::none() : Element(base, v.numbers().front());
    py::list list;
    for (std::uint64_t bits : v.numbers())
        list.append(Element(base, bits));
    return list;
}

namespace {

// Names are the bare element types, matched case-sensitively. Returning a reference to one static
// map lets iterators from separate calls be compared.
const std::map<std::string, std::uint16_t>& TypeNames() {
    static const std::map<std::string, std::uint16_t> names = {
        {"uint8", CipVT_UInt8},         {"uint16", CipVT_UInt16},       {"uint32", CipVT_UInt32},
        {"uint64", CipVT_UInt64},       {"int8", CipVT_Int8},           {"int16", CipVT_Int16},
        {"int32", CipVT_Int32},         {"int64", CipVT_Int64},         {"float", CipVT_Float},
        {"double", CipVT_Double},       {"urational", CipVT_URational}, {"string", CipVT_String},
        {"srational", CipVT_SRational}, {"undefined", CipVT_Undefined},
    };
    return names;
}

std::uint64_t IntegerBits(py::handle item, std::uint16_t base, const std::string& type) {
    // Python's bool is a subclass of int, so it has to be refused explicitly or True would be
    // stored as 1.
    if (!py::isinstance<py::int_>(item) || py::isinstance<py::bool_>(item))
        throw ArgumentProblem("a " + type + " value must be an int");
    // The bounds differ in signedness because no single 64-bit type holds both the int64 minimum
    // and the uint64 maximum.
    struct Range {
        long long lo;
        unsigned long long hi;
    };
    Range range{0, 0};
    switch (base) {
        case CipVT_UInt8:
        case CipVT_Undefined:
            range = {0, 0xFF};
            break;
        case CipVT_UInt16:
            range = {0, 0xFFFF};
            break;
        case CipVT_UInt32:
            range = {0, 0xFFFFFFFFull};
            break;
        case CipVT_UInt64:
            range = {0, std::numeric_limits<std::uint64_t>::max()};
            break;
        case CipVT_Int8:
            range = {-128, 127};
            break;
        case CipVT_Int16:
            range = {-32768, 32767};
            break;
        case CipVT_Int32:
            range = {std::numeric_limits<std::int32_t>::min(),
                     static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max())};
            break;
        default:
            range = {std::numeric_limits<std::int64_t>::min(),
                     static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())};
            break;
    }
    const py::int_ number = py::reinterpret_borrow<py::int_>(item);
    // The comparison runs on Python integers, before any cast, so a huge value such as 2**70 is
    // reported as out of range instead of failing in the conversion.
    if (number < py::int_(range.lo) || number > py::int_(range.hi))
        throw ArgumentProblem(std::string(py::str(item)) + " is out of range for " + type);
    // Negative numbers go through the signed type, which sign-extends them to the full word as
    // Element expects.
    if (number < py::int_(0)) return static_cast<std::uint64_t>(number.cast<long long>());
    return number.cast<unsigned long long>();
}

std::uint64_t ElementBits(py::handle item, std::uint16_t base, const std::string& type) {
    switch (base) {
        case CipVT_Float: {
            if (!py::isinstance<py::float_>(item) && !py::isinstance<py::int_>(item))
                throw ArgumentProblem("a float value must be a number");
            // The value is rounded to single precision and its bit pattern fills the low 32 bits,
            // so 1.0 becomes 0x3F800000.
            return std::bit_cast<std::uint32_t>(static_cast<float>(item.cast<double>()));
        }
        case CipVT_Double: {
            if (!py::isinstance<py::float_>(item) && !py::isinstance<py::int_>(item))
                throw ArgumentProblem("a double value must be a number");
            return std::bit_cast<std::uint64_t>(item.cast<double>());
        }
        case CipVT_URational:
        case CipVT_SRational: {
            if (!py::isinstance<py::tuple>(item) || py::len(item) != 2)
                throw ArgumentProblem("a rational value must be a (numerator, denominator) tuple");
            const auto part = base == CipVT_URational ? CipVT_UInt32 : CipVT_Int32;
            // Each part is checked against the 32-bit range, but the caller's type name is passed
            // on so that errors mention the rational type.
            const std::uint64_t num = IntegerBits(item[py::int_(0)], part, type);
            const std::uint64_t den = IntegerBits(item[py::int_(1)], part, type);
            // The mask drops the sign extension of a negative denominator, which would otherwise
            // overwrite the numerator. For (1, -2) the word is 0x00000001FFFFFFFE.
            return (num << 32) | (den & 0xFFFFFFFFu);
        }
        default:
            return IntegerBits(item, base, type);
    }
}

}  // namespace

ipHostNs::Value FromPython(py::handle value, const std::string& type) {
    std::string name = type;
    // One suffix is removed, so "uint16[]" looks up "uint16". A bare "[]" is too short to count as
    // an array and fails the lookup, as does "uint8[][]".
    const bool array = name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0;
    if (array) name.resize(name.size() - 2);
    const auto found = TypeNames().find(name);
    if (found == TypeNames().end()) throw ArgumentProblem("unknown value type '" + type + "'");
    const std::uint16_t base = found->second;

    if (base == CipVT_String) {
        if (!array) {
            if (!py::isinstance<py::str>(value))
                throw ArgumentProblem("a string value must be str");
            return ipHostNs::Value::String(ipReportNs::Utf16(value.cast<std::string>()));
        }
        // A str is itself iterable and would otherwise be split into one text per character.
        if (py::isinstance<py::str>(value) || !py::hasattr(value, "__iter__"))
            throw ArgumentProblem("a string[] value must be a list of str");
        std::vector<std::u16string> texts;
        for (py::handle item : value) {
            if (!py::isinstance<py::str>(item))
                throw ArgumentProblem("every element of a string[] value must be str");
            texts.push_back(ipReportNs::Utf16(item.cast<std::string>()));
        }
        return ipHostNs::Value::StringArray(std::move(texts));
    }
    // A bytes object is copied in one step. Other iterables for undefined[] take the element loop
    // below, where each item must be an int from 0 to 255.
    if (base == CipVT_Undefined && array && py::isinstance<py::bytes>(value)) {
        const std::string raw = value.cast<std::string>();
        return ipHostNs::Value::Bytes(std::vector<std::uint8_t>(raw.begin(), raw.end()));
    }
    if (!array) return ipHostNs::Value::Scalar(base, ElementBits(value, base, type));
    if (py::isinstance<py::str>(value) || !py::hasattr(value, "__iter__"))
        throw ArgumentProblem("a " + type + " value must be a sequence");
    // An empty sequence gives an empty array. The value is built only after every item has passed,
    // so a bad item leaves nothing half made.
    std::vector<std::uint64_t> bits;
    for (py::handle item : value)
        bits.push_back(ElementBits(item, base, type));
    return ipHostNs::Value::Array(base, std::move(bits));
}

}  // namespace meridelPyNs
