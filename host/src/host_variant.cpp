// The host's variant class: the typed value the library asks for through CreateHostObject.
// It keeps every value in the C representation of its type so that the array getters can hand
// out the variant's own buffer, as the variant contract requires.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host_object.h"
#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "meridel_host/reference_host.h"

namespace ipHostNs {

namespace {

// Result codes are those of the variant contract (not the host's area), so that a caller sees
// the same codes from either variant class.
constexpr CipResult kNull = cip::kNullPointer;
constexpr CipResult kNoMemory = cip::kOutOfMemory;

// A tagged value: type_ says which storage member is live, and the others stay empty. Setters take
// over their input first, then call ReleaseValue, then store the new contents and set type_ last,
// so input that points into this same variant is still readable when it is copied. Getters answer
// only for the exact type code that was set and convert nothing.
class HostVariant final : public HostObject<CipVariant_i> {
  public:
    ~HostVariant() override { ReleaseValue(); }

    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        if (out == nullptr) return kNull;
        if (iid == cip::kIidVariant || iid == cip::kIidUnknown) {
            return Answer(static_cast<CipVariant_i*>(this), out);
        }
        *out = nullptr;
        return cip::kNoInterface;
    }

    CipResult GetType(std::uint16_t* type) override {
        if (type == nullptr) return kNull;
        *type = type_;
        return 0;
    }

    // An empty variant counts 0, a scalar counts 1 and an array counts its elements, so an array
    // of length zero also answers 0; GetType tells the two apart.
    CipResult GetCount(std::uint32_t* count) override {
        if (count == nullptr) return kNull;
        *count = type_ == CipVT_Empty ? 0 : (IsArray() ? count_ : 1);
        return 0;
    }

    CipResult CopyTo(CipVariant_i* destination) override;

    // The new variant's first reference becomes the caller's. When copying fails, the output
    // pointer is left untouched.
    CipResult Clone(CipVariant_i** out) override {
        if (out == nullptr) return kNull;
        auto* copy = new (std::nothrow) HostVariant;
        if (copy == nullptr) return kNoMemory;
        const CipResult rc = CopyTo(copy);
        if (CipFailed(rc)) {
            // The count started at one, so this release deletes the partial copy.
            copy->Release();
            return rc;
        }
        *out = copy;
        return 0;
    }

    // Pointers handed out earlier by the string and array getters dangle after this, as they do
    // after a successful setter call.
    CipResult Clear() override {
        ReleaseValue();
        return 0;
    }

// One expansion gives the four accessors of a numeric type. The code, not the C type, keeps types
// apart: URational and UInt64 share std::uint64_t, yet a value stored by SetURational is refused
// by GetUInt64.
#define HOST_VARIANT_NUMERIC(Name, T, code)                                      \
    CipResult Set##Name(T value) override {                                      \
        return SetScalar<T>(code, value);                                        \
    }                                                                            \
    CipResult Set##Name##Array(const T* items, std::uint32_t count) override {   \
        return SetArray<T>(code, items, count);                                  \
    }                                                                            \
    CipResult Get##Name(T* out) override {                                       \
        return GetScalar<T>(code, out);                                          \
    }                                                                            \
    CipResult Get##Name##Array(const T** items, std::uint32_t* count) override { \
        return GetArray<T>(code, items, count);                                  \
    }

    HOST_VARIANT_NUMERIC(Double, double, CipVT_Double)
    HOST_VARIANT_NUMERIC(Float, float, CipVT_Float)
    HOST_VARIANT_NUMERIC(SRational, std::int64_t, CipVT_SRational)
    HOST_VARIANT_NUMERIC(Int32, std::int32_t, CipVT_Int32)
    HOST_VARIANT_NUMERIC(Int16, std::int16_t, CipVT_Int16)
    HOST_VARIANT_NUMERIC(Int8, std::int8_t, CipVT_Int8)
    HOST_VARIANT_NUMERIC(URational, std::uint64_t, CipVT_URational)
    HOST_VARIANT_NUMERIC(UInt32, std::uint32_t, CipVT_UInt32)
    HOST_VARIANT_NUMERIC(UInt16, std::uint16_t, CipVT_UInt16)
    HOST_VARIANT_NUMERIC(UInt8, std::uint8_t, CipVT_UInt8)
    HOST_VARIANT_NUMERIC(Int64, std::int64_t, CipVT_Int64)
    HOST_VARIANT_NUMERIC(UInt64, std::uint64_t, CipVT_UInt64)
    HOST_VARIANT_NUMERIC(Undefined, std::uint8_t, CipVT_Undefined)
#undef HOST_VARIANT_NUMERIC

    CipResult SetString(const char16_t* value) override {
        if (value == nullptr) return kNull;
        std::u16string copy;
        try {
            copy = value;  // copied before the old value goes: value may be this variant's own
        } catch (const std::bad_alloc&) {
            // Nothing has been released yet, so the variant still holds its old value. This
            // differs from SetArray, which empties the variant when memory runs out.
            return kNoMemory;
        }
        ReleaseValue();
        text_ = std::move(copy);
        type_ = CipVT_String;
        return 0;
    }

    CipResult GetString(const char16_t** out) override {
        // A type mismatch answers the same code as a null argument. On success the caller borrows
        // the variant's own text and must not free it.
        if (out == nullptr || type_ != CipVT_String) return kNull;
        *out = text_.c_str();
        return 0;
    }

    CipResult SetStringArray(const char16_t* const* items, std::uint32_t count) override;

    CipResult GetStringArray(const char16_t* const** items, std::uint32_t* count) override {
        // pointers_ has at least one slot even for a count of 0, so the table handed out is not
        // null.
        if (items == nullptr || count == nullptr || type_ != (CipVT_String | CipVT_Array)) {
            return kNull;
        }
        *items = pointers_.data();
        *count = count_;
        return 0;
    }

    CipResult SetInterface(CipUnknown_i* value) override {
        if (value == nullptr) return kNull;
        value->AddRef();  // before the old value goes: it may be the same object
        ReleaseValue();
        object_ = value;
        type_ = CipVT_Interface;
        return 0;
    }

    CipResult GetInterface(CipUnknown_i** out) override {
        if (out == nullptr || type_ != CipVT_Interface) return kNull;
        // The caller gets a reference of its own to release. object_ cannot be null here, because
        // SetInterface refuses null.
        object_->AddRef();
        *out = object_;
        return 0;
    }

    CipResult SetInterfaceArray(CipUnknown_i* const* items, std::uint32_t count) override;

    // Unlike GetInterface, this adds no references: the table and its elements are borrowed, and
    // an element may be null. A caller that keeps an element past the next change of the variant
    // must call AddRef on it.
    CipResult GetInterfaceArray(CipUnknown_i* const** items, std::uint32_t* count) override {
        if (items == nullptr || count == nullptr || type_ != (CipVT_Interface | CipVT_Array)) {
            return kNull;
        }
        *items = objects_.data();
        *count = count_;
        return 0;
    }

  private:
    bool IsArray() const {
        return (type_ & CipVT_Array) != 0;
    }

    // The buffer comes from a std::byte array allocation, which is aligned for any fundamental
    // type that fits in it, so the numeric types can be read in place. T must be the type the
    // array was stored with.
    template <class T>
    const T* Elements() const {
        return reinterpret_cast<const T*>(elements_.get());
    }

    // Reads back the leading bytes of scalar_, the same ones SetScalar wrote, so the result does
    // not depend on byte order. A std::uint16_t, for instance, uses the first two of the eight
    // bytes.
    template <class T>
    T ScalarAs() const {
        T value;
        std::memcpy(&value, &scalar_, sizeof value);
        return value;
    }

    // T may be at most eight bytes wide, the size of scalar_; a wider type would write past it.
    // The value arrives as a copy, so releasing the old contents first cannot disturb it.
    template <class T>
    CipResult SetScalar(std::uint16_t code, T value) {
        ReleaseValue();
        scalar_ = 0;
        std::memcpy(&scalar_, &value, sizeof value);
        type_ = code;
        return 0;
    }

    template <class T>
    CipResult GetScalar(std::uint16_t code, T* out) const {
        if (out == nullptr || type_ != code) return kNull;
        *out = ScalarAs<T>();
        return 0;
    }

    template <class T>
    CipResult SetArray(std::uint16_t code, const T* items, std::uint32_t count) {
        // Null is refused even with a count of 0, and the old value stays.
        if (items == nullptr) return kNull;
        // Widened before multiplying: with a 64-bit size_t, 0x20000000 elements of 8 bytes give
        // 0x100000000, where 32-bit arithmetic would wrap to 0.
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
        std::unique_ptr<std::byte[]> buffer;
        try {
            // Even an empty array owns a buffer, so its getter never hands out null.
            buffer.reset(new std::byte[bytes == 0 ? sizeof(T) : bytes]);
        } catch (const std::bad_alloc&) {
            // A failed allocation leaves the variant empty rather than holding its old value.
            ReleaseValue();
            return kNoMemory;
        }
        // Read before the old value is released: items may point into this variant.
        if (bytes != 0) std::memcpy(buffer.get(), items, bytes);
        ReleaseValue();
        elements_ = std::move(buffer);
        count_ = count;
        type_ = static_cast<std::uint16_t>(code | CipVT_Array);
        return 0;
    }

    template <class T>
    CipResult GetArray(std::uint16_t code, const T** items, std::uint32_t* count) const {
        if (items == nullptr || count == nullptr || type_ != (code | CipVT_Array)) return kNull;
        *items = Elements<T>();
        *count = count_;
        return 0;
    }

    // Drops the value; references are released last, after the variant is already empty, so
    // that an object released here finds a consistent variant if it looks at it.
    void ReleaseValue() noexcept {
        // Everything to be released moves into locals first. Release can run foreign code that
        // calls back into this variant, so no member is read once the releases begin.
        CipUnknown_i* object = std::exchange(object_, nullptr);
        std::vector<CipUnknown_i*> objects;
        if (type_ == (CipVT_Interface | CipVT_Array)) {
            objects.swap(objects_);
            // Drops the null slot that SetInterfaceArray adds for an empty array. The size only
            // stays or shrinks, so nothing is allocated inside this noexcept function.
            objects.resize(count_);
        }
        // Noted before type_ is reset on the next line.
        const bool heldObject = type_ == CipVT_Interface;
        type_ = CipVT_Empty;
        count_ = 0;
        scalar_ = 0;
        // Swapping with a temporary frees the memory as well; clear() would be allowed to keep the
        // capacity.
        std::u16string().swap(text_);
        std::vector<std::u16string>().swap(texts_);
        std::vector<const char16_t*>().swap(pointers_);
        std::vector<CipUnknown_i*>().swap(objects_);
        elements_.reset();
        if (heldObject && object != nullptr) object->Release();
        for (CipUnknown_i* element : objects) {
            if (element != nullptr) element->Release();
        }
    }

    std::uint16_t type_ = CipVT_Empty;
    std::uint32_t count_ = 0;                // elements of an array value
    std::uint64_t scalar_ = 0;               // numeric scalar, bytes of its C type
    std::u16string text_;                    // string scalar
    CipUnknown_i* object_ = nullptr;         // interface scalar, one reference
    std::unique_ptr<std::byte[]> elements_;  // numeric array, count_ elements of the C type
    std::vector<std::u16string> texts_;      // string array
    // These point into the strings of texts_, so the two members must be replaced together and
    // texts_ must not change while they are in use.
    std::vector<const char16_t*> pointers_;  // string array as handed out, at least one slot
    std::vector<CipUnknown_i*> objects_;     // interface array, one reference per non-null
};

CipResult HostVariant::SetStringArray(const char16_t* const* items, std::uint32_t count) {
    if (items == nullptr) return kNull;
    std::vector<std::u16string> copies;
    try {
        copies.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (items[i] == nullptr) return kNull;  // refused: the old value stays
            copies.emplace_back(items[i]);
        }
    } catch (const std::bad_alloc&) {
        // Failing while copying the strings keeps the old value; failing on the pointer table
        // below empties the variant.
        return kNoMemory;
    }
    std::vector<const char16_t*> pointers;
    try {
        // An empty array still gets one null slot, so CopyTo passes a non-null table that
        // SetStringArray accepts.
        pointers.resize(count == 0 ? 1 : count, nullptr);
    } catch (const std::bad_alloc&) {
        ReleaseValue();
        return kNoMemory;
    }
    ReleaseValue();
    // The strings settle in texts_ before their addresses are taken, since a short string may keep
    // its characters inside the string object itself.
    texts_ = std::move(copies);
    for (std::uint32_t i = 0; i < count; ++i)
        pointers[i] = texts_[i].c_str();
    pointers_ = std::move(pointers);
    count_ = count;
    type_ = CipVT_String | CipVT_Array;
    return 0;
}

CipResult HostVariant::SetInterfaceArray(CipUnknown_i* const* items, std::uint32_t count) {
    if (items == nullptr) return kNull;
    // References are taken before the old value goes, because both arrays may share objects. Each
    // position counts separately: for {A, null, A}, A gains two references, and ReleaseValue later
    // drops two.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (items[i] != nullptr) items[i]->AddRef();
    }
    std::vector<CipUnknown_i*> objects;
    try {
        objects.assign(items, items + count);
        // The slot keeps data() non-null, while count_ stays 0.
        if (count == 0) objects.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        // Gives back the references taken above. This has to come before ReleaseValue, since items
        // may be this variant's own table.
        for (std::uint32_t i = 0; i < count; ++i) {
            if (items[i] != nullptr) items[i]->Release();
        }
        ReleaseValue();
        return kNoMemory;
    }
    ReleaseValue();
    // The references taken at the start now belong to objects_.
    objects_ = std::move(objects);
    count_ = count;
    type_ = CipVT_Interface | CipVT_Array;
    return 0;
}

// Works through the destination's public setters, so the destination may be another variant class,
// which then does its own copying and reference counting. Passing this variant itself also works,
// because the setters secure their input before releasing.
CipResult HostVariant::CopyTo(CipVariant_i* d) {
    if (d == nullptr) return kNull;
    // An empty source calls no setter, so the destination keeps what it held. For Clone that is a
    // new variant, already empty.
    if (type_ == CipVT_Empty) return 0;
    const bool array = IsArray();
    const std::uint32_t n = count_;
    // The mask strips the array flag: CipVT_UInt16 | CipVT_Array selects the CipVT_UInt16 case,
    // with array choosing the setter.
    switch (type_ & 0xFF) {
        case CipVT_Interface:
            return array ? d->SetInterfaceArray(objects_.data(), n) : d->SetInterface(object_);
        case CipVT_String:
            return array ? d->SetStringArray(pointers_.data(), n) : d->SetString(text_.c_str());
        case CipVT_Double:
            return array ? d->SetDoubleArray(Elements<double>(), n)
                         : d->SetDouble(ScalarAs<double>());
        case CipVT_Float:
            return array ? d->SetFloatArray(Elements<float>(), n) : d->SetFloat(ScalarAs<float>());
        case CipVT_SRational:
            return array ? d->SetSRationalArray(Elements<std::int64_t>(), n)
                         : d->SetSRational(ScalarAs<std::int64_t>());
        case CipVT_Int32:
            return array ? d->SetInt32Array(Elements<std::int32_t>(), n)
                         : d->SetInt32(ScalarAs<std::int32_t>());
        case CipVT_Int16:
            return array ? d->SetInt16Array(Elements<std::int16_t>(), n)
                         : d->SetInt16(ScalarAs<std::int16_t>());
        case CipVT_Int8:
            return array ? d->SetInt8Array(Elements<std::int8_t>(), n)
                         : d->SetInt8(ScalarAs<std::int8_t>());
        case CipVT_URational:
            return array ? d->SetURationalArray(Elements<std::uint64_t>(), n)
                         : d->SetURational(ScalarAs<std::uint64_t>());
        case CipVT_UInt32:
            return array ? d->SetUInt32Array(Elements<std::uint32_t>(), n)
                         : d->SetUInt32(ScalarAs<std::uint32_t>());
        case CipVT_UInt16:
            return array ? d->SetUInt16Array(Elements<std::uint16_t>(), n)
                         : d->SetUInt16(ScalarAs<std::uint16_t>());
        case CipVT_UInt8:
            return array ? d->SetUInt8Array(Elements<std::uint8_t>(), n)
                         : d->SetUInt8(ScalarAs<std::uint8_t>());
        case CipVT_Int64:
            return array ? d->SetInt64Array(Elements<std::int64_t>(), n)
                         : d->SetInt64(ScalarAs<std::int64_t>());
        case CipVT_UInt64:
            return array ? d->SetUInt64Array(Elements<std::uint64_t>(), n)
                         : d->SetUInt64(ScalarAs<std::uint64_t>());
        case CipVT_Undefined:
            return array ? d->SetUndefinedArray(Elements<std::uint8_t>(), n)
                         : d->SetUndefined(ScalarAs<std::uint8_t>());
        // No setter of this class stores a code that ends here. A type added to the accessor list
        // needs its own case, or CopyTo and Clone will refuse its values.
        default:
            return cip::kTypeMismatch;
    }
}

}  // namespace

// Returns an empty variant whose single reference belongs to the caller, or null when memory runs
// out.
CipVariant_i* CreateHostVariant() {
    return new (std::nothrow) HostVariant;
}

}  // namespace ipHostNs
