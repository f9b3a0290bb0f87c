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
    void* items;
};

// The plain value record: the type word, then the value.
struct stCipVariant {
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
        char16_t* text;
        CipUnknown_i* object;
        stCipVariantArray array;
    } value{};
};

class CipVariant : public ipCOMNs::CipInterfaceImplObjectRoot<ipCOMNs::MultiThreadPolicy>,
                   public stCipVariant,
                   public CipVariant_i {
  public:
    CipVariant() noexcept = default;

    CipResult GetType(std::uint16_t* out) override;
    CipResult GetCount(std::uint32_t* out) override;
    CipResult CopyTo(CipVariant_i* destination) override;
    CipResult Clone(CipVariant_i** out) override;
    CipResult Clear() override;

    CipResult SetInterface(CipUnknown_i* v) override;
    CipResult SetDouble(double v) override;
    CipResult SetFloat(float v) override;
    CipResult SetSRational(std::int64_t v) override;
    CipResult SetInt32(std::int32_t v) override;
    CipResult SetInt16(std::int16_t v) override;
    CipResult SetInt8(std::int8_t v) override;
    CipResult SetURational(std::uint64_t v) override;
    CipResult SetUInt32(std::uint32_t v) override;
    CipResult SetUInt16(std::uint16_t v) override;
    CipResult SetString(const char16_t* v) override;
    CipResult SetUInt8(std::uint8_t v) override;
    CipResult SetInt64(std::int64_t v) override;
    CipResult SetUInt64(std::uint64_t v) override;
    CipResult SetUndefined(std::uint8_t v) override;

    CipResult SetInterfaceArray(CipUnknown_i* const* items, std::uint32_t count) override;
    CipResult SetDoubleArray(const double* items, std::uint32_t count) override;
    CipResult SetFloatArray(const float* items, std::uint32_t count) override;
    CipResult SetSRationalArray(const std::int64_t* items, std::uint32_t count) override;
    CipResult SetInt32Array(const std::int32_t* items, std::uint32_t count) override;
    CipResult SetInt16Array(const std::int16_t* items, std::uint32_t count) override;
    CipResult SetInt8Array(const std::int8_t* items, std::uint32_t count) override;
    CipResult SetURationalArray(const std::uint64_t* items, std::uint32_t count) override;
    CipResult SetUInt32Array(const std::uint32_t* items, std::uint32_t count) override;
    CipResult SetUInt16Array(const std::uint16_t* items, std::uint32_t count) override;
    CipResult SetStringArray(const char16_t* const* items, std::uint32_t count) override;
    CipResult SetUInt8Array(const std::uint8_t* items, std::uint32_t count) override;
    CipResult SetInt64Array(const std::int64_t* items, std::uint32_t count) override;
    CipResult SetUInt64Array(const std::uint64_t* items, std::uint32_t count) override;
    CipResult SetUndefinedArray(const std::uint8_t* items, std::uint32_t count) override;

    CipResult GetInterface(CipUnknown_i** out) override;
    CipResult GetDouble(double* out) override;
    CipResult GetFloat(float* out) override;
    CipResult GetSRational(std::int64_t* out) override;
    CipResult GetInt32(std::int32_t* out) override;
    CipResult GetInt16(std::int16_t* out) override;
    CipResult GetInt8(std::int8_t* out) override;
    CipResult GetURational(std::uint64_t* out) override;
    CipResult GetUInt32(std::uint32_t* out) override;
    CipResult GetUInt16(std::uint16_t* out) override;
    CipResult GetString(const char16_t** out) override;
    CipResult GetUInt8(std::uint8_t* out) override;
    CipResult GetInt64(std::int64_t* out) override;
    CipResult GetUInt64(std::uint64_t* out) override;
    CipResult GetUndefined(std::uint8_t* out) override;

    CipResult GetInterfaceArray(CipUnknown_i* const** items, std::uint32_t* count) override;
    CipResult GetDoubleArray(const double** items, std::uint32_t* count) override;
    CipResult GetFloatArray(const float** items, std::uint32_t* count) override;
    CipResult GetSRationalArray(const std::int64_t** items, std::uint32_t* count) override;
    CipResult GetInt32Array(const std::int32_t** items, std::uint32_t* count) override;
    CipResult GetInt16Array(const std::int16_t** items, std::uint32_t* count) override;
    CipResult GetInt8Array(const std::int8_t** items, std::uint32_t* count) override;
    CipResult GetURationalArray(const std::uint64_t** items, std::uint32_t* count) override;
    CipResult GetUInt32Array(const std::uint32_t** items, std::uint32_t* count) override;
    CipResult GetUInt16Array(const std::uint16_t** items, std::uint32_t* count) override;
    CipResult GetStringArray(const char16_t* const** items, std::uint32_t* count) override;
    CipResult GetUInt8Array(const std::uint8_t** items, std::uint32_t* count) override;
    CipResult GetInt64Array(const std::int64_t** items, std::uint32_t* count) override;
    CipResult GetUInt64Array(const std::uint64_t** items, std::uint32_t* count) override;
    CipResult GetUndefinedArray(const std::uint8_t** items, std::uint32_t* count) override;

  protected:
    virtual ~CipVariant() { ReleaseValue(); }

    void* FindInterface(const CipGuid& iid) noexcept;
    void BeforeDestroy() noexcept { ReleaseValue(); }

  private:
    void ReleaseValue() noexcept;

    template <class T>
    CipResult SetScalar(std::uint16_t code, T v) noexcept;
    template <class T>
    CipResult GetScalar(std::uint16_t code, T* out) const noexcept;
    template <class T>
    CipResult SetArray(std::uint16_t code, const T* items, std::uint32_t count) noexcept;
    template <class T>
    CipResult GetArray(std::uint16_t code, const T** items, std::uint32_t* count) const noexcept;
};

// A new, empty variant with one reference, counted among the living objects.
CipResult CreateVariant(CipVariant_i** out) noexcept;

}  // namespace ipValueNs
