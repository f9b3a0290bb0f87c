// Conversions between Python objects and the module's C++ values: paths, the host's typed
// property values and JSON documents.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "meridel_host/value.h"

namespace meridelPyNs {

// A path argument (str, bytes or os.PathLike) as the file system's bytes; anything else is an
// ArgumentProblem naming what.
std::string PathArgument(pybind11::handle path, std::string_view what = "path");
// Whether a path argument was given as bytes (or an os.PathLike of bytes).
bool IsBytesPath(pybind11::handle path);
// A path for Python: bytes when the caller gave bytes, else a str in which bytes that are not
// UTF-8 are escaped as os.fsdecode escapes them (so os.fsencode gives the exact name back).
pybind11::object PathObject(const std::string& path, bool asBytes);
// Text from the layers below (names and messages may hold a file name's raw bytes) as a str,
// the bytes that are not UTF-8 escaped as os.fsdecode does.
pybind11::object EscapedText(const std::string& text);

// A property value as Python: numbers as int or float, rationals as (numerator, denominator),
// texts as str, undefined bytes as bytes, arrays as lists; objects (the XMP packet node) as None.
pybind11::object ToPython(const ipHostNs::Value& value);

// A Python value as a property value of the named type ("uint16", "string", "urational[]", ...);
// ArgumentProblem when the type is unknown or the value does not fit it.
ipHostNs::Value FromPython(pybind11::handle value, const std::string& type);

// A JSON document as Python objects (dict, list, str, int, float, bool, None).
template <class Json>
pybind11::object JsonToPython(const Json& j) {
    namespace py = pybind11;
    switch (j.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return py::none();
        case Json::value_t::boolean:
            return py::bool_(j.template get<bool>());
        case Json::value_t::number_integer:
            return py::int_(j.template get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return py::int_(j.template get<std::uint64_t>());
        case Json::value_t::number_float:
            return py::float_(j.template get<double>());
        case Json::value_t::string:
            return EscapedText(j.template get_ref<const typename Json::string_t&>());
        case Json::value_t::array: {
            py::list list(j.size());
            std::size_t i = 0;
            for (const auto& item : j)
                list[i++] = JsonToPython(item);
            return list;
        }
        case Json::value_t::object: {
            py::dict dict;
            for (auto it = j.begin(); it != j.end(); ++it)
                dict[EscapedText(it.key())] = JsonToPython(it.value());
            return dict;
        }
        case Json::value_t::binary: {
            const auto& bin = j.get_binary();
            return py::bytes(reinterpret_cast<const char*>(bin.data()), bin.size());
        }
    }
    return py::none();
}

}  // namespace meridelPyNs
