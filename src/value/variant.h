// The library's own typed value: scratch values and clones. Holds nothing, one scalar of one of
// fifteen base types, or a counted array of one base type; strings and arrays are owned copies,
// interface values hold one reference per non-null object.
#pragma once

#include <cstdint>

#include "com/object_base.h"
#include "meridel/variant.h"

namespace ipValueNs {

// Array form of the value: element count, then the first element.
struct stCipVariantArray {
    std::uint32_t count;
    // Owned block of count elements, to be freed even when count is 0; the base part of the type
    // word gives their type.
    void* items;
};

// The plain value record: the type word, then the value.
struct stCipVariant {
    // A base type code, that code with CipVT_Array added, or CipVT_Empty. It is the only record of
    // which union member is live, so the two must change together.
    std::uint16_t typeWord = CipVT_Empty;
    union {
        std::uint8_t u8;
        std::int8_t i8;
        std::uint16_t u16;
        std::int16_t i16;
        std::uint32_t u32;
        std::int32_t i32;
        float f32;
        std::uint64_t u64;  // also the packed unsigned rational
        std::int64_t i64;   // also the packed signed rational
        double f64;
        // Zero-terminated, and not null while the type word is CipVT_String.
        char16_t* text;
        CipUnknown_i* object;
        stCipVariantArray array;
    } value{};
};

// Reference-counted object around the plain record. Each scalar setter has an array twin, and each
// setter has a getter of the same type, the only one that can read its value back. GetInterface
// adds a reference; the other getters copy out a number or lend a pointer. A null argument to a
// setter is refused and leaves the old value.
class CipVariant : public ipCOMNs::CipInterfaceImplObjectRoot<ipCOMNs::MultiThreadPolicy>,
                   public stCipVariant,
                   public CipVariant_i {
  public:
    CipVariant() noexcept = default;

    [[nodiscard]] CipResult GetType(std::uint16_t* out) override;
    [[nodiscard]] CipResult GetCount(std::uint32_t* out) override;
    [[nodiscard]] CipResult CopyTo(CipVariant_i* destination) override;
    // On success the caller owns the one reference of the new variant; on failure out is not
    // written.
    [[nodiscard]] CipResult Clone(CipVariant_i** out) override;
    // Frees what the variant holds, which ends the life of pointers lent by GetString and the
    // array getters. The result is kOk in every case.
    [[nodiscard]] CipResult Clear() override;

    // Takes a reference of its own, so the caller still has to release the one it had.
    [[nodiscard]] CipResult SetInterface(CipUnknown_i* v) override;
    [[nodiscard]] CipResult SetDouble(double v) override;
    [[nodiscard]] CipResult SetFloat(float v) override;
    [[nodiscard]] CipResult SetSRational(std::int64_t v) override;
    [[nodiscard]] CipResult SetInt32(std::int32_t v) override;
    [[nodiscard]] CipResult SetInt16(std::int16_t v) override;
    [[nodiscard]] CipResult SetInt8(std::int8_t v) override;
    [[nodiscard]] CipResult SetURational(std::uint64_t v) override;
    [[nodiscard]] CipResult SetUInt32(std::uint32_t v) override;
    [[nodiscard]] CipResult SetUInt16(std::uint16_t v) override;
    // Copies up to the terminating zero; v may be text lent by this same variant.
    [[nodiscard]] CipResult SetString(const char16_t* v) override;
    [[nodiscard]] CipResult SetUInt8(std::uint8_t v) override;
    [[nodiscard]] CipResult SetInt64(std::int64_t v) override;
    [[nodiscard]] CipResult SetUInt64(std::uint64_t v) override;
    [[nodiscard]] CipResult SetUndefined(std::uint8_t v) override;

    // Elements may be null, but items itself must not be, even with a count of 0; the latter holds
    // for the other array setters too.
    [[nodiscard]] CipResult SetInterfaceArray(CipUnknown_i* const* items,
                                              std::uint32_t count) override;
    [[nodiscard]] CipResult SetDoubleArray(const double* items, std::uint32_t count) override;
    [[nodiscard]] CipResult SetFloatArray(const float* items, std::uint32_t count) override;
    [[nodiscard]] CipResult SetSRationalArray(const std::int64_t* items,
                                              std::uint32_t count) override;
    [[nodiscard]] CipResult SetInt32Array(const std::int32_t* items, std::uint32_t count) override;
    [[nodiscard]] CipResult SetInt16Array(const std::int16_t* items, std::uint32_t count) override;
    [[nodiscard]] CipResult SetInt8Array(const std::int8_t* items, std::uint32_t count) override;
    [[nodiscard]] CipResult SetURationalArray(const std::uint64_t* items,
                                              std::uint32_t count) override;
    [[nodiscard]] CipResult SetUInt32Array(const std::uint32_t* items,
                                           std::uint32_t count) override;
    [[nodiscard]] CipResult SetUInt16Array(const std::uint16_t* items,
                                           std::uint32_t count) override;
    // Each string must be non-null and zero-terminated. One null among them refuses the whole
    // array and keeps the old value.
    [[nodiscard]] CipResult SetStringArray(const char16_t* const* items,
                                           std::uint32_t count) override;
    [[nodiscard]] CipResult SetUInt8Array(const std::uint8_t* items, std::uint32_t count) override;
    [[nodiscard]] CipResult SetInt64Array(const std::int64_t* items, std::uint32_t count) override;
    [[nodiscard]] CipResult SetUInt64Array(const std::uint64_t* items,
                                           std::uint32_t count) override;
    [[nodiscard]] CipResult SetUndefinedArray(const std::uint8_t* items,
                                              std::uint32_t count) override;

    [[nodiscard]] CipResult GetInterface(CipUnknown_i** out) override;
    // Succeeds only on a variant set with SetDouble; there is no conversion from Float or the
    // integers.
    [[nodiscard]] CipResult GetDouble(double* out) override;
    [[nodiscard]] CipResult GetFloat(float* out) override;
    [[nodiscard]] CipResult GetSRational(std::int64_t* out) override;
    [[nodiscard]] CipResult GetInt32(std::int32_t* out) override;
    [[nodiscard]] CipResult GetInt16(std::int16_t* out) override;
    [[nodiscard]] CipResult GetInt8(std::int8_t* out) override;
    [[nodiscard]] CipResult GetURational(std::uint64_t* out) override;
    [[nodiscard]] CipResult GetUInt32(std::uint32_t* out) override;
    [[nodiscard]] CipResult GetUInt16(std::uint16_t* out) override;
    // The text belongs to the variant and is gone after the next successful setter, Clear or the
    // last Release.
    [[nodiscard]] CipResult GetString(const char16_t** out) override;
    [[nodiscard]] CipResult GetUInt8(std::uint8_t* out) override;
    [[nodiscard]] CipResult GetInt64(std::int64_t* out) override;
    [[nodiscard]] CipResult GetUInt64(std::uint64_t* out) override;
    [[nodiscard]] CipResult GetUndefined(std::uint8_t* out) override;

    // The array and the references in it stay with the variant, so AddRef an object to keep it
    // longer.
    [[nodiscard]] CipResult GetInterfaceArray(CipUnknown_i* const** items,
                                              std::uint32_t* count) override;
    [[nodiscard]] CipResult GetDoubleArray(const double** items, std::uint32_t* count) override;
    [[nodiscard]] CipResult GetFloatArray(const float** items, std::uint32_t* count) override;
    [[nodiscard]] CipResult GetSRationalArray(const std::int64_t** items,
                                              std::uint32_t* count) override;
    [[nodiscard]] CipResult GetInt32Array(const std::int32_t** items,
                                          std::uint32_t* count) override;
    [[nodiscard]] CipResult GetInt16Array(const std::int16_t** items,
                                          std::uint32_t* count) override;
    [[nodiscard]] CipResult GetInt8Array(const std::int8_t** items, std::uint32_t* count) override;
    [[nodiscard]] CipResult GetURationalArray(const std::uint64_t** items,
                                              std::uint32_t* count) override;
    [[nodiscard]] CipResult GetUInt32Array(const std::uint32_t** items,
                                           std::uint32_t* count) override;
    [[nodiscard]] CipResult GetUInt16Array(const std::uint16_t** items,
                                           std::uint32_t* count) override;
    [[nodiscard]] CipResult GetStringArray(const char16_t* const** items,
                                           std::uint32_t* count) override;
    [[nodiscard]] CipResult GetUInt8Array(const std::uint8_t** items,
                                          std::uint32_t* count) override;
    [[nodiscard]] CipResult GetInt64Array(const std::int64_t** items,
                                          std::uint32_t* count) override;
    [[nodiscard]] CipResult GetUInt64Array(const std::uint64_t** items,
                                           std::uint32_t* count) override;
    [[nodiscard]] CipResult GetUndefinedArray(const std::uint8_t** items,
                                              std::uint32_t* count) override;

  protected:
    // Protected, so outside code cannot delete a variant or put one on the stack. After
    // BeforeDestroy has run, this finds an empty record and does nothing.
    virtual ~CipVariant() { ReleaseValue(); }

    // Null for an interface this class does not have; adds no reference.
    void* FindInterface(const CipGuid& iid) noexcept;
    // Lets go of the value while the object is still whole, so that a released object calling back
    // finds a working, empty variant.
    void BeforeDestroy() noexcept { ReleaseValue(); }

  private:
    // Empties the record first and frees the old value after, so a second call finds nothing to
    // do.
    void ReleaseValue() noexcept;

    // For number types only: text and interface pointers need a copy or a reference first.
    template <class T>
    [[nodiscard]] CipResult SetScalar(std::uint16_t code, T v) noexcept;
    template <class T>
    [[nodiscard]] CipResult GetScalar(std::uint16_t code, T* out) const noexcept;
    // Copies the bytes of the elements and adds references for interface pointers. Strings need
    // SetStringArray, as copying their pointers would not copy the text.
    template <class T>
    [[nodiscard]] CipResult SetArray(std::uint16_t code, const T* items,
                                     std::uint32_t count) noexcept;
    // T is the element type as the caller sees it, which for strings is const char16_t*.
    template <class T>
    [[nodiscard]] CipResult GetArray(std::uint16_t code, const T** items,
                                     std::uint32_t* count) const noexcept;
};

// A new, empty variant with one reference, counted among the living objects.
[[nodiscard]] CipResult CreateVariant(CipVariant_i** out) noexcept;

}  // namespace ipValueNs
