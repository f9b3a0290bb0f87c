/*
 * Converts between the JSON form of a fixture value and a Value, in both directions. The type name
 * selects the path: hex strings for bytes and objects, text for strings, and for numbers one
 * 64-bit word per element, packed on reading and unpacked on writing by the same layout. Parsing
 * checks kinds and ranges and reports the first problem at the position of the JSON item that
 * caused it. Writing does no such checks and relies on FixtureTypeName to tell beforehand whether
 * a value has a fixture form.
 */
#include "fixture_values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "element_words.h"
#include "json_writer.h"
#include "meridel_host/reference_host.h"
#include "type_names.h"

namespace ipHostNs {

namespace {

using Kind = JsonValue::Kind;

// Returns false so that a parser can record the error and leave in a single return statement.
bool Refuse(const JsonValue& at, std::string message, JsonError& error) {
    error = {at.line, at.column, std::move(message)};
    return false;
}

// Range of each integer base type.
struct IntegerRange {
    bool isSigned;
    std::int64_t min;
    std::uint64_t max;
};

IntegerRange RangeOf(std::uint16_t base) {
    switch (base) {
        case CipVT_UInt8:
        case CipVT_Undefined:
            return {false, 0, 0xFF};
        case CipVT_Int8:
            return {true, -128, 127};
        case CipVT_UInt16:
            return {false, 0, 0xFFFF};
        case CipVT_Int16:
            return {true, -32768, 32767};
        case CipVT_UInt32:
            return {false, 0, 0xFFFFFFFF};
        case CipVT_Int32:
            return {true, std::numeric_limits<std::int32_t>::min(),
                    static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())};
        case CipVT_Int64:
            return {true, std::numeric_limits<std::int64_t>::min(),
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())};
        default:  // CipVT_UInt64
            return {false, 0, std::numeric_limits<std::uint64_t>::max()};
    }
}

// Accepts only numbers written as plain integers, so 1e3 and 2.0 are refused although their values
// are whole. The text is parsed directly instead of going through a double, which would lose
// digits above 2^53.
bool ParseInteger(const JsonValue& json, const IntegerRange& range, const char* typeName,
                  std::uint64_t& word, JsonError& error) {
    const std::string& text = json.number;
    if (json.kind != Kind::kNumber || text.find_first_of(".eE") != std::string::npos) {
        return Refuse(json, std::string("expected an integer for ") + typeName, error);
    }
    const char* end = text.data() + text.size();
    // Negative numbers take a path of their own, since the unsigned parse below accepts no minus
    // sign. Only the lower bound needs a check here. An unsigned type refuses anything with a
    // minus, even -0.
    if (text.front() == '-') {
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (ec != std::errc() || ptr != end || !range.isSigned || value < range.min) {
            return Refuse(json, std::string("integer out of range for ") + typeName, error);
        }
        // The word is sign-extended to 64 bits whatever the element's width: -1 for an 8-bit type
        // becomes 0xFFFFFFFFFFFFFFFF.
        word = WordOf(value);
        return true;
    }
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // A number too large even for 64 bits is caught through ec, the others through range.max, so
    // 256 fails for an 8-bit unsigned type. For signed types this is the upper bound, compared as
    // unsigned.
    if (ec != std::errc() || ptr != end || value > range.max) {
        return Refuse(json, std::string("integer out of range for ") + typeName, error);
    }
    word = value;
    return true;
}

template <class T>
bool ParseReal(const JsonValue& json, const char* typeName, std::uint64_t& word, JsonError& error) {
    T value{};
    if (json.kind == Kind::kString) {
        // JSON has no number for these.
        if (json.string == u"nan") {
            value = std::numeric_limits<T>::quiet_NaN();
        } else if (json.string == u"inf") {
            value = std::numeric_limits<T>::infinity();
        } else if (json.string == u"-inf") {
            value = -std::numeric_limits<T>::infinity();
        } else {
            return Refuse(
                json,
                std::string("expected a number, \"nan\", \"inf\" or \"-inf\" for ") + typeName,
                error);
        }
    } else if (json.kind == Kind::kNumber) {
        const char* end = json.number.data() + json.number.size();
        // Parsing straight into T rounds once, to the nearest float or double. Going through
        // double for a float could round twice. A magnitude that T cannot represent, such as 1e39
        // for a float, is refused rather than turned into infinity.
        const auto [ptr, ec] = std::from_chars(json.number.data(), end, value);
        if (ec != std::errc() || ptr != end) {
            return Refuse(json, std::string("number out of range for ") + typeName, error);
        }
    } else {
        return Refuse(json, std::string("expected a number for ") + typeName, error);
    }
    // The bit pattern is kept, not the numeric value: the float 1.0 gives 0x3F800000 in the low
    // half of the word.
    word = WordOf(value);
    return true;
}

// Both parts must fit in 32 bits, signed or unsigned alike for the two. A denominator of 0 is
// accepted as it stands, since nothing is divided here.
bool ParseRational(const JsonValue& json, bool isSigned, std::uint64_t& word, JsonError& error) {
    const char* name = isSigned ? "srational" : "urational";
    if (json.kind != Kind::kArray || json.items.size() != 2) {
        return Refuse(json, std::string("expected [numerator, denominator] for ") + name, error);
    }
    const IntegerRange range = RangeOf(isSigned ? CipVT_Int32 : CipVT_UInt32);
    std::uint64_t numerator = 0;
    std::uint64_t denominator = 0;
    if (!ParseInteger(json.items[0], range, name, numerator, error) ||
        !ParseInteger(json.items[1], range, name, denominator, error)) {
        return false;
    }
    // The numerator takes the high half and the denominator the low half. Both are masked because
    // ParseInteger sign-extends: [-1, 2] becomes 0xFFFFFFFF00000002, and without the mask a
    // negative denominator would overwrite the numerator's bits.
    word = ((numerator & 0xFFFFFFFFu) << 32) | (denominator & 0xFFFFFFFFu);
    return true;
}

// Handles one numeric element. Strings and interfaces have to be dealt with by the caller, because
// the default case would treat their codes as 64-bit unsigned integers.
bool ParseElement(std::uint16_t base, const JsonValue& json, std::uint64_t& word,
                  JsonError& error) {
    const char* name = BaseTypeName(base);
    switch (base) {
        case CipVT_Float:
            return ParseReal<float>(json, name, word, error);
        case CipVT_Double:
            return ParseReal<double>(json, name, word, error);
        case CipVT_URational:
            return ParseRational(json, false, word, error);
        case CipVT_SRational:
            return ParseRational(json, true, word, error);
        default:
            return ParseInteger(json, RangeOf(base), name, word, error);
    }
}

// Takes two digits per byte in either case, high digit first, so "0aFF" gives 10 and 255.
// Separators and a "0x" prefix are refused, and an empty string gives no bytes. After a bad digit,
// bytes holds the part decoded up to there, so it is usable only when the result is true.
bool ParseHexBytes(const JsonValue& json, const char* typeName, std::string& bytes,
                   JsonError& error) {
    if (json.kind != Kind::kString || json.string.size() % 2 != 0) {
        return Refuse(json,
                      std::string("expected an even number of hexadecimal digits for ") + typeName,
                      error);
    }
    bytes.clear();
    bytes.reserve(json.string.size() / 2);
    auto digit = [](char16_t c) {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < json.string.size(); i += 2) {
        const int high = digit(json.string[i]);
        const int low = digit(json.string[i + 1]);
        if (high < 0 || low < 0) {
            return Refuse(json, std::string("a non-hexadecimal digit in ") + typeName, error);
        }
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

// An object that saves the bytes through its packet writer interface, as a caller's image
// and packet objects do.
bool ParseObject(const JsonValue& json, Value& out, JsonError& error) {
    std::string bytes;
    if (!ParseHexBytes(json, "object", bytes, error)) return false;
    CipPacketWriter_i* object = CreatePacketObject(std::move(bytes));
    if (object == nullptr) return Refuse(json, "out of memory for the object", error);
    out = Value::Interface(object);
    // This gives up the reference that came with creation. It has to follow Value::Interface, so
    // that the value's own hold keeps the object alive.
    object->Release();
    return true;
}

// Unpacks a word by the layout that ParseElement packs, so its output can be read back. Rationals
// and non-finite numbers are appended directly, while the other cases leave their text in buffer
// for the append at the end.
void AppendNumberText(std::string& out, std::uint16_t base, std::uint64_t word) {
    char buffer[48];
    std::to_chars_result result{};
    switch (base) {
        case CipVT_Float:
        case CipVT_Double: {
            const double value =
                base == CipVT_Float ? FromWord<float>(word) : FromWord<double>(word);
            // The special values are written as quoted strings, the same three spellings that
            // ParseReal accepts. A NaN's sign and payload are not kept.
            if (std::isnan(value)) {
                out += "\"nan\"";
                return;
            }
            if (std::isinf(value)) {
                out += value > 0 ? "\"inf\"" : "\"-inf\"";
                return;
            }
            // Shortest text that reads back as the same float or double.
            result = base == CipVT_Float
                         ? std::to_chars(buffer, buffer + sizeof buffer, FromWord<float>(word))
                         : std::to_chars(buffer, buffer + sizeof buffer, FromWord<double>(word));
            break;
        }
        case CipVT_URational:
            out += '[' + std::to_string(static_cast<std::uint32_t>(word >> 32)) + ", " +
                   std::to_string(static_cast<std::uint32_t>(word)) + ']';
            return;
        case CipVT_SRational:
            // Casting each half to 32 bits signed brings back its sign, so 0xFFFFFFFF00000002 is
            // written as [-1, 2].
            out += '[' + std::to_string(static_cast<std::int32_t>(word >> 32)) + ", " +
                   std::to_string(static_cast<std::int32_t>(word)) + ']';
            return;
        case CipVT_Int8:
        case CipVT_Int16:
        case CipVT_Int32:
        case CipVT_Int64:
            // Signed words are sign-extended, so reading all 64 bits as signed gives the right
            // number for the narrower types too.
            result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(word));
            break;
        default:
            result = std::to_chars(buffer, buffer + sizeof buffer, word);
            break;
    }
    // to_chars writes no terminator, so the end of the text is taken from result.ptr.
    out.append(buffer, result.ptr);
}

}  // namespace

// Returns nullopt for a value that cannot be written to a fixture. That includes interfaces:
// "object" can be read, but it is not written back. An Undefined array is named "bytes" to match
// the hex form that AppendFixtureValue gives it, while a single Undefined element keeps its base
// name.
std::optional<std::string> FixtureTypeName(const Value& value) {
    if (value.type() == CipVT_Empty) return "empty";
    const std::uint16_t base = value.baseType();
    if (base == CipVT_Interface || BaseTypeName(base) == nullptr) return std::nullopt;
    if (value.type() == (CipVT_Undefined | CipVT_Array)) return "bytes";
    std::string name = BaseTypeName(base);
    if (value.isArray()) name += "[]";
    return name;
}

bool TypeTakesNoValue(std::string_view typeName) {
    return typeName == "empty";
}

// The three special names are tested before the suffix is removed, so they have no array form
// through this shortcut. Interface is excluded as a base name because ParseFixtureValue refuses
// it.
bool IsFixtureTypeName(std::string_view typeName) {
    if (typeName == "bytes" || typeName == "object" || typeName == "empty") return true;
    if (typeName.ends_with("[]")) typeName.remove_suffix(2);
    const auto base = BaseTypeFromName(typeName);
    return base.has_value() && *base != CipVT_Interface;
}

// out is assigned only once the whole value has been parsed, so a failure leaves it unchanged.
// Names without a value, which TypeTakesNoValue reports, are to be handled by the caller before it
// gets here.
bool ParseFixtureValue(std::string_view typeName, const JsonValue& json, Value& out,
                       JsonError& error) {
    if (typeName == "bytes") {
        std::string bytes;
        if (!ParseHexBytes(json, "bytes", bytes, error)) return false;
        out = Value::Bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        return true;
    }
    if (typeName == "object") return ParseObject(json, out, error);
    const bool array = typeName.ends_with("[]");
    const auto base = BaseTypeFromName(array ? typeName.substr(0, typeName.size() - 2) : typeName);
    if (!base) return Refuse(json, "unknown type \"" + std::string(typeName) + "\"", error);
    if (*base == CipVT_Interface) {
        return Refuse(json, "interface values cannot be written in a fixture", error);
    }
    if (*base == CipVT_String) {
        if (!array) {
            if (json.kind != Kind::kString) return Refuse(json, "expected a string", error);
            out = Value::String(json.string);
            return true;
        }
        if (json.kind != Kind::kArray) return Refuse(json, "expected an array of strings", error);
        std::vector<std::u16string> texts;
        for (const JsonValue& item : json.items) {
            // The error is placed at the item, not at the array, so the reader is led to the
            // offending entry.
            if (item.kind != Kind::kString) return Refuse(item, "expected a string", error);
            texts.push_back(item.string);
        }
        out = Value::StringArray(std::move(texts));
        return true;
    }
    // A scalar type takes its element directly and is not wrapped in a list. A rational is a JSON
    // array in itself, so an array of rationals is a list of pairs such as [[1, 2], [3, 4]].
    if (!array) {
        std::uint64_t word = 0;
        if (!ParseElement(*base, json, word, error)) return false;
        out = Value::Scalar(*base, word);
        return true;
    }
    if (json.kind != Kind::kArray) {
        return Refuse(json, "expected an array for " + std::string(typeName), error);
    }
    std::vector<std::uint64_t> words;
    words.reserve(json.items.size());
    for (const JsonValue& item : json.items) {
        std::uint64_t word = 0;
        if (!ParseElement(*base, item, word, error)) return false;
        words.push_back(word);
    }
    out = Value::Array(*base, std::move(words));
    return true;
}

// Appends the JSON form that ParseFixtureValue reads under the name from FixtureTypeName. Empty
// values and interfaces must be filtered out by the caller, because whatever is neither a string
// nor an Undefined array is treated here as numeric.
void AppendFixtureValue(std::string& out, const Value& value) {
    const std::uint16_t base = value.baseType();
    // This comes before the general array case, which would otherwise write a list of numbers that
    // doesn't fit the type name "bytes".
    if (value.type() == (CipVT_Undefined | CipVT_Array)) {
        const std::vector<std::uint8_t> bytes = value.bytes();
        AppendHexBytes(out,
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return;
    }
    if (base == CipVT_String) {
        if (!value.isArray()) {
            AppendJsonString(out, value.strings().front());
            return;
        }
        out += '[';
        for (std::size_t i = 0; i < value.strings().size(); ++i) {
            if (i > 0) out += ", ";
            AppendJsonString(out, value.strings()[i]);
        }
        out += ']';
        return;
    }
    if (!value.isArray()) {
        AppendNumberText(out, base, value.numbers().front());
        return;
    }
    out += '[';
    for (std::size_t i = 0; i < value.numbers().size(); ++i) {
        if (i > 0) out += ", ";
        AppendNumberText(out, base, value.numbers()[i]);
    }
    out += ']';
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Room for two digits per byte and the two quotes, so the loop doesn't have to reallocate.
    out.reserve(out.size() + 2 * bytes.size() + 2);
    out += '"';
    for (char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside the digit
        // table. As unsigned, 0xAF splits into 10 and 15 and is written "af".
        const auto byte = static_cast<unsigned char>(c);
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    out += '"';
}

}  // namespace ipHostNs
