/*
 * Implements a value that carries a type code and its data: numbers as 64-bit words, strings, one
 * object, or a list of objects. The base code and the array flag decide which store is in use; the
 * factories set type and store together, and the other methods rely on that match. Object pointers
 * are counted references, added on copying and dropped on destruction. Comparison works on the
 * stored form, and describe turns it into readable text.
 */
#include "meridel_host/value.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "element_words.h"
#include "meridel_host/utf.h"
#include "packet_object.h"
#include "type_names.h"

namespace ipHostNs {

namespace {

// Null is accepted because object_ is null in values without a single object, and object lists may
// contain null entries.
void TakeReference(CipUnknown_i* object) {
    if (object != nullptr) object->AddRef();
}

void DropReference(CipUnknown_i* object) {
    if (object != nullptr) object->Release();
}

// Escaping byte by byte cannot split a character: the bytes of a multi-byte UTF-8 sequence are all
// 0x80 or above, so none equals a quote or backslash.
void AppendQuoted(std::string& out, std::u16string_view text) {
    out += '"';
    for (char ch : Utf8FromUtf16(text)) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    out += '"';
}

// The same object, or two host packet objects holding the same bytes: a packet object's bytes
// never change, so it compares as the value it carries.
bool SameObject(const CipUnknown_i* a, const CipUnknown_i* b) {
    if (a == b) return true;
    const std::string* left = HostPacketBytes(a);
    const std::string* right = HostPacketBytes(b);
    return left != nullptr && right != nullptr && *left == *right;
}

template <class T>
void AppendNumber(std::string& out, T value) {
    // Large enough for the longest results, 20 characters for a 64-bit integer and 24 for a double
    // in shortest form, which is why the error code is not examined.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendElement(std::string& out, std::uint16_t base, std::uint64_t word) {
    switch (base) {
        case CipVT_Int8:
        case CipVT_Int16:
        case CipVT_Int32:
        case CipVT_Int64:
            // Relies on the word being sign-extended to 64 bits: an Int8 of -1 must be stored with
            // all bits set, or it would print as 255.
            AppendNumber(out, static_cast<std::int64_t>(word));
            break;
        case CipVT_Float:
            AppendNumber(out, FromWord<float>(word));
            break;
        case CipVT_Double:
            AppendNumber(out, FromWord<double>(word));
            break;
        case CipVT_URational:
            // The numerator sits in the upper 32 bits and the denominator in the lower, so
            // 0x0000000100000002 prints as 1/2.
            AppendNumber(out, static_cast<std::uint32_t>(word >> 32));
            out += '/';
            AppendNumber(out, static_cast<std::uint32_t>(word));
            break;
        case CipVT_SRational:
            AppendNumber(out, static_cast<std::int32_t>(word >> 32));
            out += '/';
            AppendNumber(out, static_cast<std::int32_t>(word));
            break;
        default:
            AppendNumber(out, word);
            break;
    }
}

}  // namespace

// Object pointers are shared, not cloned, so the copy takes its own reference to each one.
Value::Value(const Value& other)
    : type_(other.type_),
      numbers_(other.numbers_),
      strings_(other.strings_),
      object_(other.object_),
      objects_(other.objects_) {
    TakeReference(object_);
    for (CipUnknown_i* object : objects_)
        TakeReference(object);
}

// The source ends up as an empty value. Taking over its pointers without AddRef works only because
// it loses them here; otherwise both destructors would release the same reference.
Value::Value(Value&& other) noexcept
    : type_(std::exchange(other.type_, CipVT_Empty)),
      numbers_(std::move(other.numbers_)),
      strings_(std::move(other.strings_)),
      object_(std::exchange(other.object_, nullptr)),
      objects_(std::move(other.objects_)) {
    // A moved-from vector has unspecified contents, so clearing makes the stores agree with the
    // empty type.
    other.numbers_.clear();
    other.strings_.clear();
    other.objects_.clear();
}

// The parameter is already a copy or a moved value, so swapping cannot fail. The old contents
// leave with other and are released by its destructor, and self-assignment needs no special case.
Value& Value::operator=(Value other) noexcept {
    std::swap(type_, other.type_);
    numbers_.swap(other.numbers_);
    strings_.swap(other.strings_);
    std::swap(object_, other.object_);
    objects_.swap(other.objects_);
    return *this;
}

Value::~Value() {
    DropReference(object_);
    for (CipUnknown_i* object : objects_)
        DropReference(object);
}

// Only the low byte of the code counts, so an array flag is ignored. A base that is not numeric
// yields a default Value rather than an error.
Value Value::Scalar(std::uint16_t baseType, std::uint64_t bits) {
    Value v;
    if (!IsNumericBase(baseType & 0xFF)) return v;
    v.type_ = baseType & 0xFF;
    // Equality compares stored words directly, so both numeric factories bring them to the form of
    // their type first.
    v.numbers_.push_back(NormalizeWord(v.type_, bits));
    return v;
}

Value Value::Array(std::uint16_t baseType, std::vector<std::uint64_t> bits) {
    Value v;
    if (!IsNumericBase(baseType & 0xFF)) return v;
    v.type_ = static_cast<std::uint16_t>((baseType & 0xFF) | CipVT_Array);
    for (std::uint64_t& word : bits)
        word = NormalizeWord(baseType & 0xFF, word);
    v.numbers_ = std::move(bits);
    return v;
}

Value Value::Int16(std::int16_t v) {
    return Scalar(CipVT_Int16, WordOf(v));
}
Value Value::Int32(std::int32_t v) {
    return Scalar(CipVT_Int32, WordOf(v));
}
Value Value::Double(double v) {
    return Scalar(CipVT_Double, WordOf(v));
}
Value Value::Float(float v) {
    return Scalar(CipVT_Float, WordOf(v));
}

Value Value::URational(std::uint32_t numerator, std::uint32_t denominator) {
    return Scalar(CipVT_URational, (static_cast<std::uint64_t>(numerator) << 32) | denominator);
}

Value Value::SRational(std::int32_t numerator, std::int32_t denominator) {
    // The casts to uint32 stop a negative denominator from spreading its sign bits over the
    // numerator: 1/-2 is stored as 0x00000001FFFFFFFE.
    return Scalar(CipVT_SRational,
                  (static_cast<std::uint64_t>(static_cast<std::uint32_t>(numerator)) << 32) |
                      static_cast<std::uint32_t>(denominator));
}

Value Value::String(std::u16string text) {
    Value v;
    v.type_ = CipVT_String;
    v.strings_.push_back(std::move(text));
    return v;
}

Value Value::StringArray(std::vector<std::u16string> texts) {
    Value v;
    v.type_ = CipVT_String | CipVT_Array;
    v.strings_ = std::move(texts);
    return v;
}

Value Value::Bytes(std::vector<std::uint8_t> bytes) {
    Value v;
    v.type_ = CipVT_Undefined | CipVT_Array;
    v.numbers_.assign(bytes.begin(), bytes.end());
    return v;
}

// Adds a reference and leaves the caller's own untouched. Null gives a default Value, not an
// interface value holding null.
Value Value::Interface(CipUnknown_i* object) {
    Value v;
    if (object == nullptr) return v;
    v.type_ = CipVT_Interface;
    v.object_ = object;
    object->AddRef();
    return v;
}

Value Value::InterfaceArray(const std::vector<CipUnknown_i*>& objects) {
    Value v;
    v.type_ = CipVT_Interface | CipVT_Array;
    // Null entries are kept in place, so indexes match the caller's list.
    v.objects_ = objects;
    for (CipUnknown_i* object : v.objects_)
        TakeReference(object);
    return v;
}

// An empty array also counts 0, so only the type tells it from an empty value.
std::uint32_t Value::count() const {
    if (type_ == CipVT_Empty) return 0;
    if (!isArray()) return 1;
    switch (baseType()) {
        case CipVT_String:
            return static_cast<std::uint32_t>(strings_.size());
        case CipVT_Interface:
            return static_cast<std::uint32_t>(objects_.size());
        default:
            return static_cast<std::uint32_t>(numbers_.size());
    }
}

// Keeps the low 8 bits of each word, so it is exact only for byte-sized types; string and object
// values give an empty result.
std::vector<std::uint8_t> Value::bytes() const {
    return std::vector<std::uint8_t>(numbers_.begin(), numbers_.end());
}

Value Value::element(std::uint32_t index) const {
    // A scalar ignores the index and returns a copy of itself. For arrays, at() throws
    // std::out_of_range when the index is past the end.
    if (!isArray()) return *this;
    switch (baseType()) {
        case CipVT_String:
            return String(strings_.at(index));
        case CipVT_Interface:
            return Interface(objects_.at(index));
        default:
            return Scalar(baseType(), numbers_.at(index));
    }
}

// Replaces an element only when the base types match exactly; nothing is converted. On false the
// value is unchanged. A scalar accepts index 0 alone, because its count is 1.
bool Value::setElement(std::uint32_t index, const Value& scalar) {
    if (type_ == CipVT_Empty || scalar.isArray() || scalar.baseType() != baseType()) return false;
    if (index >= count()) return false;
    if (!isArray()) {
        *this = scalar;
        return true;
    }
    // The checks above make front() valid: a string or numeric scalar carries exactly one entry.
    switch (baseType()) {
        case CipVT_String:
            strings_[index] = scalar.strings_.front();
            break;
        case CipVT_Interface:
            // Taking before dropping keeps the count from dipping when the same object already
            // sits at this index.
            TakeReference(scalar.object_);
            DropReference(objects_[index]);
            objects_[index] = scalar.object_;
            break;
        default:
            numbers_[index] = scalar.numbers_.front();
            break;
    }
    return true;
}

// The std::equal form with both end iterators treats lists of different lengths as unequal instead
// of reading past the shorter one.
bool Value::operator==(const Value& other) const {
    return type_ == other.type_ && numbers_ == other.numbers_ && strings_ == other.strings_ &&
           SameObject(object_, other.object_) &&
           std::equal(objects_.begin(), objects_.end(), other.objects_.begin(),
                      other.objects_.end(), SameObject);
}

// Writes the type name, the count in brackets for arrays, then the content: three uint16 items
// read as uint16[3] [1, 2, 3].
std::string Value::describe() const {
    if (type_ == CipVT_Empty) return "empty";
    const char* name = BaseTypeName(baseType());
    // A code without a name still gets a description, built from its number.
    std::string out = name != nullptr ? name : "type" + std::to_string(baseType());
    if (isArray()) out += "[" + std::to_string(count()) + "]";
    out += ' ';
    const std::uint16_t base = baseType();
    if (base == CipVT_Interface) {
        out += isArray() ? "objects" : "object";
        if (const std::string* bytes = HostPacketBytes(object_)) {
            out += " (" + std::to_string(bytes->size()) + " bytes)";
        }
        return out;
    }
    if (base == CipVT_String) {
        if (!isArray()) {
            AppendQuoted(out, strings_.front());
            return out;
        }
        out += '[';
        for (std::size_t i = 0; i < strings_.size(); ++i) {
            if (i > 0) out += ", ";
            AppendQuoted(out, strings_[i]);
        }
        out += ']';
        return out;
    }
    if (isArray() && (base == CipVT_Undefined || base == CipVT_UInt8)) {
        // Byte blocks read best as hexadecimal; long ones are cut after 64 bytes.
        static constexpr char kDigits[] = "0123456789abcdef";
        for (std::size_t i = 0; i < numbers_.size() && i < 64; ++i) {
            // Two digits per byte, high half first, without separators: 10 and 255 become 0aff.
            out += kDigits[(numbers_[i] >> 4) & 0xF];
            out += kDigits[numbers_[i] & 0xF];
        }
        if (numbers_.size() > 64) out += "...";
        return out;
    }
    if (!isArray()) {
        AppendElement(out, base, numbers_.front());
        return out;
    }
    out += '[';
    for (std::size_t i = 0; i < numbers_.size(); ++i) {
        if (i > 0) out += ", ";
        AppendElement(out, base, numbers_[i]);
    }
    out += ']';
    return out;
}

}  // namespace ipHostNs
