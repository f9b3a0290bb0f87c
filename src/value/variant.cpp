/*
 * Implements the typed value: one type word says which member of a shared record is live, and a
 * successful setter replaces the whole value. A setter first secures what it needs, by copying
 * text and elements or adding references, then calls ReleaseValue to drop the old value, then
 * writes the new one with its type word. Getters test for the exact type word and convert nothing.
 * Text and arrays are handed out as pointers into the variant, which the next setter or Clear
 * frees. CopyTo and Clone replay the value through the public setters of another variant.
 */
#include "value/variant.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "value/variant_types.h"

namespace ipValueNs {
namespace {

// Drops the array flag, so an array of strings and a single string both compare equal to
// CipVT_String.
constexpr std::uint16_t kBaseMask = 0x00FF;

// The union member that holds a scalar of type T (const when the record is).
template <class T, class Record>
auto& Field(Record& v) noexcept {
    // SRational shares i64 with Int64, URational shares u64 with UInt64 and Undefined shares u8
    // with UInt8, so the type word, not the field, tells them apart. A T that matches none of
    // these does not compile, as auto& then has nothing to refer to.
    if constexpr (std::is_same_v<T, std::uint8_t>) return v.value.u8;
    if constexpr (std::is_same_v<T, std::int8_t>) return v.value.i8;
    if constexpr (std::is_same_v<T, std::uint16_t>) return v.value.u16;
    if constexpr (std::is_same_v<T, std::int16_t>) return v.value.i16;
    if constexpr (std::is_same_v<T, std::uint32_t>) return v.value.u32;
    if constexpr (std::is_same_v<T, std::int32_t>) return v.value.i32;
    if constexpr (std::is_same_v<T, float>) return v.value.f32;
    if constexpr (std::is_same_v<T, std::uint64_t>) return v.value.u64;
    if constexpr (std::is_same_v<T, std::int64_t>) return v.value.i64;
    if constexpr (std::is_same_v<T, double>) return v.value.f64;
}

// Element buffers are raw storage; a count of 0 still gets a distinct, non-null block.
void* AllocateBytes(std::size_t bytes) noexcept {
    // Null therefore means failure and nothing else. The nothrow form matters because an exception
    // leaving a noexcept function would end the program.
    return ::operator new(bytes == 0 ? 1 : bytes, std::nothrow);
}
void FreeBytes(void* p) noexcept {
    ::operator delete(p);
}

// Measures the text, then copies it with its terminator: u"ab" has length 2 and takes 3 units, 6
// bytes. The text must not be null, which the setters check first; null comes back when memory
// runs out.
char16_t* CopyText(const char16_t* text) noexcept {
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    auto* copy = static_cast<char16_t*>(AllocateBytes((length + 1) * sizeof(char16_t)));
    if (copy != nullptr) std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
    return copy;
}

// Frees the strings but not the block of pointers that holds them. The count may be less than the
// size of the block, which lets SetStringArray undo a half-finished copy.
void FreeTexts(char16_t** texts, std::uint32_t count) noexcept {
    for (std::uint32_t i = 0; i < count; ++i)
        FreeBytes(texts[i]);
}

}  // namespace

// The record is emptied before anything is freed or released: a released object may call back
// into this variant.
void CipVariant::ReleaseValue() noexcept {
    // A plain member-by-member copy: it takes over the pointers without duplicating what they
    // point to. Once the record is emptied below, old is the sole owner.
    const stCipVariant old = *this;
    const std::uint16_t type = old.typeWord;
    typeWord = CipVT_Empty;
    value.array = {};
    if ((type & CipVT_Array) != 0) {
        const stCipVariantArray array = old.value.array;
        if ((type & kBaseMask) == CipVT_String) {
            FreeTexts(static_cast<char16_t**>(array.items), array.count);
        } else if ((type & kBaseMask) == CipVT_Interface) {
            auto** objects = static_cast<CipUnknown_i**>(array.items);
            for (std::uint32_t i = 0; i < array.count; ++i) {
                // SetArray lets null elements in and adds no reference for them, so they are
                // passed over here too.
                if (objects[i] != nullptr) objects[i]->Release();
            }
        }
        FreeBytes(array.items);
    } else if (type == CipVT_String) {
        FreeBytes(old.value.text);
    } else if (type == CipVT_Interface) {
        // Not null, as SetInterface refuses null. Numbers and the empty variant match no branch,
        // since they own nothing.
        old.value.object->Release();
    }
}

void* CipVariant::FindInterface(const CipGuid& iid) noexcept {
    // The cast picks the CipVariant_i base, whose address can differ from that of the object; a
    // void pointer carries no type to adjust it later. Both identifiers give the same pointer, so
    // identity checks through CipUnknown_i hold.
    if (iid == cip::kIidVariant || iid == cip::kIidUnknown) return static_cast<CipVariant_i*>(this);
    return nullptr;
}

CipResult CipVariant::GetType(std::uint16_t* out) {
    if (out == nullptr) return cip::kNullPointer;
    *out = typeWord;
    return cip::kOk;
}

CipResult CipVariant::GetCount(std::uint32_t* out) {
    if (out == nullptr) return cip::kNullPointer;
    // An array reports its element count, which may be 0, so 0 alone does not prove the variant
    // empty; GetType settles it. A scalar counts as 1, and so does a string of whatever length.
    if ((typeWord & CipVT_Array) != 0) {
        *out = value.array.count;
    } else {
        *out = typeWord == CipVT_Empty ? 0 : 1;
    }
    return cip::kOk;
}

CipResult CipVariant::Clear() {
    ReleaseValue();
    return cip::kOk;
}

template <class T>
CipResult CipVariant::SetScalar(std::uint16_t code, T v) noexcept {
    ReleaseValue();
    Field<T>(*this) = v;
    typeWord = code;
    return cip::kOk;
}

// The code must match exactly: an Int16 holding 5 is not readable as Int32, and an array of Int16
// is refused too. A wrong type gives the same result as a null out, and the target is then left as
// it was.
template <class T>
CipResult CipVariant::GetScalar(std::uint16_t code, T* out) const noexcept {
    if (out == nullptr || typeWord != code) return cip::kNullPointer;
    *out = Field<T>(*this);
    return cip::kOk;
}

// Numeric and interface arrays. The elements are copied before the old value is released, so a
// variant may be set from its own array.
template <class T>
CipResult CipVariant::SetArray(std::uint16_t code, const T* items, std::uint32_t count) noexcept {
    if (items == nullptr) return cip::kNullPointer;
    auto* copy = static_cast<T*>(AllocateBytes(sizeof(T) * count));
    if (copy == nullptr) {
        // Here the old value is given up, whereas a null argument leaves it in place.
        ReleaseValue();
        return cip::kOutOfMemory;
    }
    if (count != 0) std::memcpy(copy, items, sizeof(T) * count);
    if constexpr (std::is_same_v<T, CipUnknown_i*>) {
        // The copied pointers need references of their own. They are taken before ReleaseValue, or
        // an object held only by the old value would be destroyed while the new array still points
        // to it.
        for (std::uint32_t i = 0; i < count; ++i) {
            if (copy[i] != nullptr) copy[i]->AddRef();
        }
    }
    ReleaseValue();
    value.array = {count, copy};
    typeWord = static_cast<std::uint16_t>(CipVT_Array | code);
    return cip::kOk;
}

// Lends out the variant's own block, without a copy or added references, so the pointers hold only
// until the value next changes. For an empty array the item pointer is non-null and the count is
// 0.
template <class T>
CipResult CipVariant::GetArray(std::uint16_t code, const T** items,
                               std::uint32_t* count) const noexcept {
    if (items == nullptr || count == nullptr) return cip::kNullPointer;
    if (typeWord != (CipVT_Array | code)) return cip::kNullPointer;
    *items = static_cast<const T*>(value.array.items);
    *count = value.array.count;
    return cip::kOk;
}

// Works through the setters of the destination, so that can be another implementation of
// CipVariant_i, and a setter's failure comes back unchanged.
CipResult CipVariant::CopyTo(CipVariant_i* destination) {
    if (destination == nullptr) return cip::kNullPointer;
    const std::uint32_t n = value.array.count;
    const void* items = value.array.items;
    switch (typeWord) {
        case CipVT_Empty:
            return cip::kOk;
#define MERIDEL_COPY_SCALAR(Name, ItemType, field) \
    case CipVT_##Name:                             \
        return destination->Set##Name(value.field);
// add_const_t puts the const on the element: for Interface the cast is to CipUnknown_i* const*, as
// SetInterfaceArray takes it. A const written before ItemType would apply to the object instead.
#define MERIDEL_COPY_ARRAY(Name, ItemType, field) \
    case CipVT_Array | CipVT_##Name:              \
        return destination->Set##Name##Array(static_cast<std::add_const_t<ItemType>*>(items), n);
            // One case per type in each list, thirty in all; two types with the same code would
            // not compile.
            MERIDEL_VARIANT_TYPES(MERIDEL_COPY_SCALAR)
            MERIDEL_VARIANT_TYPES(MERIDEL_COPY_ARRAY)
#undef MERIDEL_COPY_SCALAR
#undef MERIDEL_COPY_ARRAY
        default:
            return cip::kTypeMismatch;  // unreachable: only setters write the type word
    }
}

// Makes a fresh variant and fills it with CopyTo, which gives it its own text and elements, while
// interface objects stay shared and gain a reference. An empty source needs no copying, as the new
// variant starts empty.
CipResult CipVariant::Clone(CipVariant_i** out) {
    if (out == nullptr) return cip::kNullPointer;
    CipVariant_i* copy = nullptr;
    CipResult rc = CreateVariant(&copy);
    if (CipFailed(rc)) return rc;
    rc = CopyTo(copy);
    if (CipFailed(rc)) {
        copy->Release();
        return rc;
    }
    *out = copy;
    return cip::kOk;
}

// Scalars.

CipResult CipVariant::SetInterface(CipUnknown_i* v) {
    if (v == nullptr) return cip::kNullPointer;
    v->AddRef();  // before the old value goes, so setting the held object again is safe
    ReleaseValue();
    value.object = v;
    typeWord = CipVT_Interface;
    return cip::kOk;
}

CipResult CipVariant::SetString(const char16_t* v) {
    if (v == nullptr) return cip::kNullPointer;
    char16_t* copy = CopyText(v);  // before the old value goes: v may be this variant's text
    // The old value is kept on failure, as nothing has been released yet.
    if (copy == nullptr) return cip::kOutOfMemory;
    ReleaseValue();
    value.text = copy;
    typeWord = CipVT_String;
    return cip::kOk;
}

// The setters from here to SetUndefined only choose the type code; T, and with it the field,
// follows from the argument type.
CipResult CipVariant::SetDouble(double v) {
    return SetScalar(CipVT_Double, v);
}
CipResult CipVariant::SetFloat(float v) {
    return SetScalar(CipVT_Float, v);
}
CipResult CipVariant::SetSRational(std::int64_t v) {
    return SetScalar(CipVT_SRational, v);
}
CipResult CipVariant::SetInt32(std::int32_t v) {
    return SetScalar(CipVT_Int32, v);
}
CipResult CipVariant::SetInt16(std::int16_t v) {
    return SetScalar(CipVT_Int16, v);
}
CipResult CipVariant::SetInt8(std::int8_t v) {
    return SetScalar(CipVT_Int8, v);
}
CipResult CipVariant::SetURational(std::uint64_t v) {
    return SetScalar(CipVT_URational, v);
}
CipResult CipVariant::SetUInt32(std::uint32_t v) {
    return SetScalar(CipVT_UInt32, v);
}
CipResult CipVariant::SetUInt16(std::uint16_t v) {
    return SetScalar(CipVT_UInt16, v);
}
CipResult CipVariant::SetUInt8(std::uint8_t v) {
    return SetScalar(CipVT_UInt8, v);
}
CipResult CipVariant::SetInt64(std::int64_t v) {
    return SetScalar(CipVT_Int64, v);
}
CipResult CipVariant::SetUInt64(std::uint64_t v) {
    return SetScalar(CipVT_UInt64, v);
}
// Shares the byte field with SetUInt8, yet the value is readable with GetUndefined and not with
// GetUInt8.
CipResult CipVariant::SetUndefined(std::uint8_t v) {
    return SetScalar(CipVT_Undefined, v);
}

CipResult CipVariant::GetInterface(CipUnknown_i** out) {
    if (out == nullptr || typeWord != CipVT_Interface) return cip::kNullPointer;
    // The caller gets a reference of its own, so the object survives a later change of this
    // variant.
    value.object->AddRef();
    *out = value.object;
    return cip::kOk;
}

CipResult CipVariant::GetString(const char16_t** out) {
    if (out == nullptr || typeWord != CipVT_String) return cip::kNullPointer;
    *out = value.text;
    return cip::kOk;
}

CipResult CipVariant::GetDouble(double* out) {
    return GetScalar(CipVT_Double, out);
}
CipResult CipVariant::GetFloat(float* out) {
    return GetScalar(CipVT_Float, out);
}
CipResult CipVariant::GetSRational(std::int64_t* out) {
    return GetScalar(CipVT_SRational, out);
}
CipResult CipVariant::GetInt32(std::int32_t* out) {
    return GetScalar(CipVT_Int32, out);
}
CipResult CipVariant::GetInt16(std::int16_t* out) {
    return GetScalar(CipVT_Int16, out);
}
CipResult CipVariant::GetInt8(std::int8_t* out) {
    return GetScalar(CipVT_Int8, out);
}
CipResult CipVariant::GetURational(std::uint64_t* out) {
    return GetScalar(CipVT_URational, out);
}
CipResult CipVariant::GetUInt32(std::uint32_t* out) {
    return GetScalar(CipVT_UInt32, out);
}
CipResult CipVariant::GetUInt16(std::uint16_t* out) {
    return GetScalar(CipVT_UInt16, out);
}
CipResult CipVariant::GetUInt8(std::uint8_t* out) {
    return GetScalar(CipVT_UInt8, out);
}
CipResult CipVariant::GetInt64(std::int64_t* out) {
    return GetScalar(CipVT_Int64, out);
}
CipResult CipVariant::GetUInt64(std::uint64_t* out) {
    return GetScalar(CipVT_UInt64, out);
}
CipResult CipVariant::GetUndefined(std::uint8_t* out) {
    return GetScalar(CipVT_Undefined, out);
}

// Arrays.

CipResult CipVariant::SetStringArray(const char16_t* const* items, std::uint32_t count) {
    if (items == nullptr) return cip::kNullPointer;
    // The pointers are checked before anything is allocated, so a null in the middle needs no
    // undoing.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (items[i] == nullptr) return cip::kNullPointer;
    }
    // The strings first: if one cannot be copied the old value stays.
    auto* copies = static_cast<char16_t**>(AllocateBytes(sizeof(char16_t*) * count));
    if (copies == nullptr) {
        ReleaseValue();
        return cip::kOutOfMemory;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        copies[i] = CopyText(items[i]);
        if (copies[i] == nullptr) {
            // Only the first i entries are set: if the third string fails, i is 2 and copies[0]
            // and copies[1] are freed. The later entries are still raw memory.
            FreeTexts(copies, i);
            FreeBytes(copies);
            return cip::kOutOfMemory;
        }
    }
    // The new strings are complete by now, so items may have come from this variant's own
    // GetStringArray.
    ReleaseValue();
    value.array = {count, copies};
    typeWord = CipVT_Array | CipVT_String;
    return cip::kOk;
}

CipResult CipVariant::SetInterfaceArray(CipUnknown_i* const* items, std::uint32_t count) {
    return SetArray<CipUnknown_i*>(CipVT_Interface, items, count);
}
CipResult CipVariant::SetDoubleArray(const double* items, std::uint32_t count) {
    return SetArray(CipVT_Double, items, count);
}
CipResult CipVariant::SetFloatArray(const float* items, std::uint32_t count) {
    return SetArray(CipVT_Float, items, count);
}
CipResult CipVariant::SetSRationalArray(const std::int64_t* items, std::uint32_t count) {
    return SetArray(CipVT_SRational, items, count);
}
CipResult CipVariant::SetInt32Array(const std::int32_t* items, std::uint32_t count) {
    return SetArray(CipVT_Int32, items, count);
}
CipResult CipVariant::SetInt16Array(const std::int16_t* items, std::uint32_t count) {
    return SetArray(CipVT_Int16, items, count);
}
CipResult CipVariant::SetInt8Array(const std::int8_t* items, std::uint32_t count) {
    return SetArray(CipVT_Int8, items, count);
}
CipResult CipVariant::SetURationalArray(const std::uint64_t* items, std::uint32_t count) {
    return SetArray(CipVT_URational, items, count);
}
CipResult CipVariant::SetUInt32Array(const std::uint32_t* items, std::uint32_t count) {
    return SetArray(CipVT_UInt32, items, count);
}
CipResult CipVariant::SetUInt16Array(const std::uint16_t* items, std::uint32_t count) {
    return SetArray(CipVT_UInt16, items, count);
}
CipResult CipVariant::SetUInt8Array(const std::uint8_t* items, std::uint32_t count) {
    return SetArray(CipVT_UInt8, items, count);
}
CipResult CipVariant::SetInt64Array(const std::int64_t* items, std::uint32_t count) {
    return SetArray(CipVT_Int64, items, count);
}
CipResult CipVariant::SetUInt64Array(const std::uint64_t* items, std::uint32_t count) {
    return SetArray(CipVT_UInt64, items, count);
}
CipResult CipVariant::SetUndefinedArray(const std::uint8_t* items, std::uint32_t count) {
    return SetArray(CipVT_Undefined, items, count);
}

// Adds no references, unlike GetInterface: a caller that keeps an object past the next change must
// AddRef it.
CipResult CipVariant::GetInterfaceArray(CipUnknown_i* const** items, std::uint32_t* count) {
    return GetArray<CipUnknown_i*>(CipVT_Interface, items, count);
}
CipResult CipVariant::GetDoubleArray(const double** items, std::uint32_t* count) {
    return GetArray(CipVT_Double, items, count);
}
CipResult CipVariant::GetFloatArray(const float** items, std::uint32_t* count) {
    return GetArray(CipVT_Float, items, count);
}
CipResult CipVariant::GetSRationalArray(const std::int64_t** items, std::uint32_t* count) {
    return GetArray(CipVT_SRational, items, count);
}
CipResult CipVariant::GetInt32Array(const std::int32_t** items, std::uint32_t* count) {
    return GetArray(CipVT_Int32, items, count);
}
CipResult CipVariant::GetInt16Array(const std::int16_t** items, std::uint32_t* count) {
    return GetArray(CipVT_Int16, items, count);
}
CipResult CipVariant::GetInt8Array(const std::int8_t** items, std::uint32_t* count) {
    return GetArray(CipVT_Int8, items, count);
}
CipResult CipVariant::GetURationalArray(const std::uint64_t** items, std::uint32_t* count) {
    return GetArray(CipVT_URational, items, count);
}
CipResult CipVariant::GetUInt32Array(const std::uint32_t** items, std::uint32_t* count) {
    return GetArray(CipVT_UInt32, items, count);
}
CipResult CipVariant::GetUInt16Array(const std::uint16_t** items, std::uint32_t* count) {
    return GetArray(CipVT_UInt16, items, count);
}
// The block was stored as char16_t*; T adds const so that the caller cannot write to the owned
// text.
CipResult CipVariant::GetStringArray(const char16_t* const** items, std::uint32_t* count) {
    return GetArray<const char16_t*>(CipVT_String, items, count);
}
CipResult CipVariant::GetUInt8Array(const std::uint8_t** items, std::uint32_t* count) {
    return GetArray(CipVT_UInt8, items, count);
}
CipResult CipVariant::GetInt64Array(const std::int64_t** items, std::uint32_t* count) {
    return GetArray(CipVT_Int64, items, count);
}
CipResult CipVariant::GetUInt64Array(const std::uint64_t** items, std::uint32_t* count) {
    return GetArray(CipVT_UInt64, items, count);
}
CipResult CipVariant::GetUndefinedArray(const std::uint8_t** items, std::uint32_t* count) {
    return GetArray(CipVT_Undefined, items, count);
}

// kIidVariant has to go with CipVariant_i here: the cast hides the pointer type, so the compiler
// would not notice a mismatch.
[[nodiscard]] CipResult CreateVariant(CipVariant_i** out) noexcept {
    return ipCOMNs::CreateInstance<CipVariant>(cip::kIidVariant, reinterpret_cast<void**>(out));
}

}  // namespace ipValueNs
