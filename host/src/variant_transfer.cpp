/*
 * Copies data between a CipVariant_i and a Value in both directions. Reading asks the variant for
 * its type and picks the getter that fits; writing picks the setter from the Value's base type.
 * Numbers pass through 64-bit words in two templates that handle scalars and arrays, while strings
 * and objects have their own paths because of pointers and reference counts. Failures come back as
 * result codes, including allocation failures inside the two switches. The last two functions are
 * thin wrappers around this pair.
 */
#include "variant_transfer.h"

#include <new>
#include <string>
#include <vector>

#include "element_words.h"
#include "meridel_host/reference_host.h"

namespace ipHostNs {

namespace {

// These four aliases let a single template take the matching CipVariant_i methods as arguments. T
// is the item type in the method's signature, so &CipVariant_i::GetUInt8 fits with T as
// std::uint8_t.
template <class T>
using ScalarGetter = CipResult (CipVariant_i::*)(T*);
template <class T>
using ArrayGetter = CipResult (CipVariant_i::*)(const T**, std::uint32_t*);
template <class T>
using ScalarSetter = CipResult (CipVariant_i::*)(T);
template <class T>
using ArraySetter = CipResult (CipVariant_i::*)(const T*, std::uint32_t);

// The base is passed separately because T does not identify it: std::uint64_t serves both UInt64
// and URational. The output is assigned only after the getter succeeds, so a failure leaves the
// caller's value as it was.
template <class T>
CipResult ReadNumeric(CipVariant_i* v, std::uint16_t base, bool array, ScalarGetter<T> scalar,
                      ArrayGetter<T> elements, Value& out) {
    if (!array) {
        T item{};
        const CipResult rc = (v->*scalar)(&item);
        if (CipSucceeded(rc)) out = Value::Scalar(base, WordOf(item));
        return rc;
    }
    const T* items = nullptr;
    std::uint32_t count = 0;
    const CipResult rc = (v->*elements)(&items, &count);
    if (CipFailed(rc)) return rc;
    std::vector<std::uint64_t> words;
    words.reserve(count);
    // Copies each item into words, so the result does not depend on the getter's pointer
    // afterwards.
    for (std::uint32_t i = 0; i < count; ++i)
        words.push_back(WordOf(items[i]));
    out = Value::Array(base, std::move(words));
    return rc;
}

// Expects a numeric value; a scalar must hold one word, because front() is read without a check.
// WriteVariant ensures this by handling empty values first and choosing the template by base type.
template <class T>
CipResult WriteNumeric(CipVariant_i* v, const Value& value, ScalarSetter<T> scalar,
                       ArraySetter<T> elements) {
    if (!value.isArray()) return (v->*scalar)(FromWord<T>(value.numbers().front()));
    std::vector<T> items;
    // The extra slot leaves room for the placeholder added below when there are no elements.
    items.reserve(value.numbers().size() + 1);
    for (std::uint64_t word : value.numbers())
        items.push_back(FromWord<T>(word));
    // A valid pointer even for no elements: array setters refuse null.
    if (items.empty()) items.push_back(T{});
    // The count is taken from the value, not from items, so the placeholder is not counted: an
    // empty array is sent as a valid pointer with count 0.
    return (v->*elements)(items.data(), static_cast<std::uint32_t>(value.numbers().size()));
}

// Null text, alone or as an array entry, is read as an empty string, because a u16string cannot be
// built from a null pointer. Array entries therefore keep their positions and the count stays the
// same.
CipResult ReadStrings(CipVariant_i* v, bool array, Value& out) {
    if (!array) {
        const char16_t* text = nullptr;
        const CipResult rc = v->GetString(&text);
        if (CipSucceeded(rc)) out = Value::String(text != nullptr ? text : u"");
        return rc;
    }
    const char16_t* const* items = nullptr;
    std::uint32_t count = 0;
    const CipResult rc = v->GetStringArray(&items, &count);
    if (CipFailed(rc)) return rc;
    std::vector<std::u16string> texts;
    texts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        texts.emplace_back(items[i] != nullptr ? items[i] : u"");
    out = Value::StringArray(std::move(texts));
    return rc;
}

// The scalar and array branches differ in reference handling: the scalar getter hands over a
// reference that must be released here, while the array branch releases nothing.
CipResult ReadObjects(CipVariant_i* v, bool array, Value& out) {
    if (!array) {
        CipUnknown_i* object = nullptr;
        const CipResult rc = v->GetInterface(&object);
        if (CipFailed(rc)) return rc;
        // Must come before the Release below: Value::Interface adds its reference first, so the
        // object cannot disappear between the two. A successful getter that returns null makes out
        // a default Value.
        out = Value::Interface(object);
        if (object != nullptr) object->Release();  // the getter's reference; out holds its own
        return rc;
    }
    CipUnknown_i* const* items = nullptr;
    std::uint32_t count = 0;
    const CipResult rc = v->GetInterfaceArray(&items, &count);
    // InterfaceArray copies the pointer range and adds one reference for each entry that is not
    // null.
    if (CipSucceeded(rc)) out = Value::InterfaceArray({items, items + count});
    return rc;
}

}  // namespace

// Assigns out only on success: a null variant, a failing getter, a refused type or a failed
// allocation leaves its earlier contents in place.
CipResult ReadVariant(CipVariant_i* v, Value& out) {
    if (v == nullptr) return kHostNullArgument;
    std::uint16_t type = CipVT_Empty;
    CipResult rc = v->GetType(&type);
    if (CipFailed(rc)) return rc;
    // The low byte selects the getter family and the array flag its scalar or array form:
    // CipVT_UInt16 | CipVT_Array leads to GetUInt16Array.
    const std::uint16_t base = type & 0xFF;
    const bool array = (type & CipVT_Array) != 0;
    // Handled ahead of the switch, which has no case for it and would refuse an empty variant as
    // an unknown type.
    if (type == CipVT_Empty) {
        out = Value();
        return 0;
    }
    // Building vectors and strings can throw std::bad_alloc; the handler turns that into a result
    // code like the other failures.
    try {
        switch (base) {
            case CipVT_UInt8:
                return ReadNumeric<std::uint8_t>(v, base, array, &CipVariant_i::GetUInt8,
                                                 &CipVariant_i::GetUInt8Array, out);
            // Uses the same item type as UInt8 but separate getters; passing base on keeps the two
            // types distinct in out.
            case CipVT_Undefined:
                return ReadNumeric<std::uint8_t>(v, base, array, &CipVariant_i::GetUndefined,
                                                 &CipVariant_i::GetUndefinedArray, out);
            case CipVT_Int8:
                return ReadNumeric<std::int8_t>(v, base, array, &CipVariant_i::GetInt8,
                                                &CipVariant_i::GetInt8Array, out);
            case CipVT_UInt16:
                return ReadNumeric<std::uint16_t>(v, base, array, &CipVariant_i::GetUInt16,
                                                  &CipVariant_i::GetUInt16Array, out);
            case CipVT_Int16:
                return ReadNumeric<std::int16_t>(v, base, array, &CipVariant_i::GetInt16,
                                                 &CipVariant_i::GetInt16Array, out);
            case CipVT_UInt32:
                return ReadNumeric<std::uint32_t>(v, base, array, &CipVariant_i::GetUInt32,
                                                  &CipVariant_i::GetUInt32Array, out);
            case CipVT_Int32:
                return ReadNumeric<std::int32_t>(v, base, array, &CipVariant_i::GetInt32,
                                                 &CipVariant_i::GetInt32Array, out);
            case CipVT_Float:
                return ReadNumeric<float>(v, base, array, &CipVariant_i::GetFloat,
                                          &CipVariant_i::GetFloatArray, out);
            case CipVT_Double:
                return ReadNumeric<double>(v, base, array, &CipVariant_i::GetDouble,
                                           &CipVariant_i::GetDoubleArray, out);
            // A rational is read as a single 64-bit item holding both halves, so T is the width of
            // the pair rather than of the numerator.
            case CipVT_URational:
                return ReadNumeric<std::uint64_t>(v, base, array, &CipVariant_i::GetURational,
                                                  &CipVariant_i::GetURationalArray, out);
            case CipVT_SRational:
                return ReadNumeric<std::int64_t>(v, base, array, &CipVariant_i::GetSRational,
                                                 &CipVariant_i::GetSRationalArray, out);
            case CipVT_UInt64:
                return ReadNumeric<std::uint64_t>(v, base, array, &CipVariant_i::GetUInt64,
                                                  &CipVariant_i::GetUInt64Array, out);
            case CipVT_Int64:
                return ReadNumeric<std::int64_t>(v, base, array, &CipVariant_i::GetInt64,
                                                 &CipVariant_i::GetInt64Array, out);
            case CipVT_String:
                return ReadStrings(v, array, out);
            case CipVT_Interface:
                return ReadObjects(v, array, out);
            // Reached by a base code with no case above; nothing has been read from the variant
            // but its type.
            default:
                return kHostTypeRefused;
        }
    } catch (const std::bad_alloc&) {
        return kHostOutOfMemory;
    }
}

// The counterpart of ReadVariant: an empty value clears the variant, and other values go to the
// setter for their base type. The setter's result is returned unchanged, so a refusal by the
// variant reaches the caller.
CipResult WriteVariant(CipVariant_i* v, const Value& value) {
    if (v == nullptr) return kHostNullArgument;
    if (value.type() == CipVT_Empty) return v->Clear();
    try {
        switch (value.baseType()) {
            case CipVT_UInt8:
                return WriteNumeric<std::uint8_t>(v, value, &CipVariant_i::SetUInt8,
                                                  &CipVariant_i::SetUInt8Array);
            case CipVT_Undefined:
                return WriteNumeric<std::uint8_t>(v, value, &CipVariant_i::SetUndefined,
                                                  &CipVariant_i::SetUndefinedArray);
            case CipVT_Int8:
                return WriteNumeric<std::int8_t>(v, value, &CipVariant_i::SetInt8,
                                                 &CipVariant_i::SetInt8Array);
            case CipVT_UInt16:
                return WriteNumeric<std::uint16_t>(v, value, &CipVariant_i::SetUInt16,
                                                   &CipVariant_i::SetUInt16Array);
            case CipVT_Int16:
                return WriteNumeric<std::int16_t>(v, value, &CipVariant_i::SetInt16,
                                                  &CipVariant_i::SetInt16Array);
            case CipVT_UInt32:
                return WriteNumeric<std::uint32_t>(v, value, &CipVariant_i::SetUInt32,
                                                   &CipVariant_i::SetUInt32Array);
            case CipVT_Int32:
                return WriteNumeric<std::int32_t>(v, value, &CipVariant_i::SetInt32,
                                                  &CipVariant_i::SetInt32Array);
            case CipVT_Float:
                return WriteNumeric<float>(v, value, &CipVariant_i::SetFloat,
                                           &CipVariant_i::SetFloatArray);
            case CipVT_Double:
                return WriteNumeric<double>(v, value, &CipVariant_i::SetDouble,
                                            &CipVariant_i::SetDoubleArray);
            // As in ReadVariant, numerator and denominator travel together in one 64-bit item.
            case CipVT_URational:
                return WriteNumeric<std::uint64_t>(v, value, &CipVariant_i::SetURational,
                                                   &CipVariant_i::SetURationalArray);
            case CipVT_SRational:
                return WriteNumeric<std::int64_t>(v, value, &CipVariant_i::SetSRational,
                                                  &CipVariant_i::SetSRationalArray);
            case CipVT_UInt64:
                return WriteNumeric<std::uint64_t>(v, value, &CipVariant_i::SetUInt64,
                                                   &CipVariant_i::SetUInt64Array);
            case CipVT_Int64:
                return WriteNumeric<std::int64_t>(v, value, &CipVariant_i::SetInt64,
                                                  &CipVariant_i::SetInt64Array);
            case CipVT_String: {
                // Only a pointer is passed, without a length, so the text ends at its first null
                // unit even if the u16string continues.
                if (!value.isArray()) return v->SetString(value.strings().front().c_str());
                std::vector<const char16_t*> items;
                for (const std::u16string& text : value.strings())
                    items.push_back(text.c_str());
                // Serves as the same kind of placeholder as in WriteNumeric; the count below comes
                // from the value and stays 0.
                if (items.empty()) items.push_back(u"");
                return v->SetStringArray(items.data(),
                                         static_cast<std::uint32_t>(value.strings().size()));
            }
            case CipVT_Interface: {
                if (!value.isArray()) return v->SetInterface(value.object());
                // Copies the pointers without taking references, since value holds its own
                // throughout the call. The copy is needed because the placeholder for an empty
                // list cannot be added to a const value.
                std::vector<CipUnknown_i*> items = value.objects();
                if (items.empty()) items.push_back(nullptr);
                return v->SetInterfaceArray(items.data(),
                                            static_cast<std::uint32_t>(value.objects().size()));
            }
            default:
                return kHostTypeRefused;
        }
    } catch (const std::bad_alloc&) {
        return kHostOutOfMemory;
    }
}

// The result code is dropped, so a null variant or a failed read looks the same as an empty
// variant. Callers that need to tell them apart must use ReadVariant.
Value ValueOf(CipVariant_i* variant) {
    Value value;
    ReadVariant(variant, value);
    return value;
}

// Unlike ValueOf, this passes the result code on, including kHostNullArgument for a null variant.
CipResult AssignTo(CipVariant_i* variant, const Value& value) {
    return WriteVariant(variant, value);
}

}  // namespace ipHostNs
