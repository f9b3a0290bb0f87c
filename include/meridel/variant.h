// The typed value that carries every property.
#pragma once

#include "meridel/unknown.h"

// Slots 3-67 in fixed order; rationals are packed into one 64-bit word, numerator high.
class CipVariant_i : public CipUnknown_i {
  public:
    // Slot 3, because the CipUnknown_i methods take 0 to 2. A method inserted anywhere in this
    // class shifts every slot after it. The word received may carry the array flag: an array of
    // UInt16 is 0x1003, so mask with 0xFF before comparing with a base code.
    [[nodiscard]] virtual CipResult GetType(std::uint16_t* type) = 0;
    [[nodiscard]] virtual CipResult GetCount(std::uint32_t* count) = 0;
    // The destination must already exist, whereas Clone returns its variant through an out
    // pointer.
    [[nodiscard]] virtual CipResult CopyTo(CipVariant_i* destination) = 0;
    [[nodiscard]] virtual CipResult Clone(CipVariant_i** out) = 0;
    [[nodiscard]] virtual CipResult Clear() = 0;

    // Scalar setters, slots 8-22.
    [[nodiscard]] virtual CipResult SetInterface(CipUnknown_i* value) = 0;
    // The four groups list the types in the same order, 15 to a group, so one type's slots lie 15
    // apart: SetDouble is 9, SetDoubleArray 24, GetDouble 39 and GetDoubleArray 54. A new type
    // would have to join all four groups at the same place to keep this.
    [[nodiscard]] virtual CipResult SetDouble(double value) = 0;
    [[nodiscard]] virtual CipResult SetFloat(float value) = 0;
    // Takes the same C++ type as SetInt64, so the compiler cannot catch a mix-up. The packed word
    // for -1/3 is 0xFFFFFFFF00000003: the numerator -1 in the high half, the denominator 3 in the
    // low half.
    [[nodiscard]] virtual CipResult SetSRational(std::int64_t value) = 0;
    [[nodiscard]] virtual CipResult SetInt32(std::int32_t value) = 0;
    [[nodiscard]] virtual CipResult SetInt16(std::int16_t value) = 0;
    [[nodiscard]] virtual CipResult SetInt8(std::int8_t value) = 0;
    // Shares its parameter type with SetUInt64, and only the method name says the word is a
    // fraction: 1/250 is passed as 0x00000001000000FA.
    [[nodiscard]] virtual CipResult SetURational(std::uint64_t value) = 0;
    [[nodiscard]] virtual CipResult SetUInt32(std::uint32_t value) = 0;
    [[nodiscard]] virtual CipResult SetUInt16(std::uint16_t value) = 0;
    // No length is passed, so the text must end with a zero char16_t.
    [[nodiscard]] virtual CipResult SetString(const char16_t* value) = 0;
    [[nodiscard]] virtual CipResult SetUInt8(std::uint8_t value) = 0;
    [[nodiscard]] virtual CipResult SetInt64(std::int64_t value) = 0;
    [[nodiscard]] virtual CipResult SetUInt64(std::uint64_t value) = 0;
    // Takes a byte just as SetUInt8 does; the choice of method is all that tells the two kinds
    // apart.
    [[nodiscard]] virtual CipResult SetUndefined(std::uint8_t value) = 0;

    // Array setters, slots 23-37.
    [[nodiscard]] virtual CipResult SetInterfaceArray(CipUnknown_i* const* items,
                                                      std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetDoubleArray(const double* items, std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetFloatArray(const float* items, std::uint32_t count) = 0;
    // One 64-bit item holds a whole rational, so three rationals are three items, not six.
    [[nodiscard]] virtual CipResult SetSRationalArray(const std::int64_t* items,
                                                      std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetInt32Array(const std::int32_t* items,
                                                  std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetInt16Array(const std::int16_t* items,
                                                  std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetInt8Array(const std::int8_t* items, std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetURationalArray(const std::uint64_t* items,
                                                      std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetUInt32Array(const std::uint32_t* items,
                                                   std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetUInt16Array(const std::uint16_t* items,
                                                   std::uint32_t count) = 0;
    // An array of pointers, each to its own text; as no lengths are passed, each text needs its
    // own terminator.
    [[nodiscard]] virtual CipResult SetStringArray(const char16_t* const* items,
                                                   std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetUInt8Array(const std::uint8_t* items,
                                                  std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetInt64Array(const std::int64_t* items,
                                                  std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetUInt64Array(const std::uint64_t* items,
                                                   std::uint32_t count) = 0;
    [[nodiscard]] virtual CipResult SetUndefinedArray(const std::uint8_t* items,
                                                      std::uint32_t count) = 0;

    // Scalar getters, slots 38-52. GetInterface hands out a new reference.
    [[nodiscard]] virtual CipResult GetInterface(CipUnknown_i** out) = 0;
    // The getters report failure through the return value and the value through out, so check the
    // result before reading out.
    [[nodiscard]] virtual CipResult GetDouble(double* out) = 0;
    [[nodiscard]] virtual CipResult GetFloat(float* out) = 0;
    // To unpack, take the high 32 bits as the signed numerator and the low 32 bits as the signed
    // denominator. The denominator may be zero, so test it before dividing.
    [[nodiscard]] virtual CipResult GetSRational(std::int64_t* out) = 0;
    [[nodiscard]] virtual CipResult GetInt32(std::int32_t* out) = 0;
    [[nodiscard]] virtual CipResult GetInt16(std::int16_t* out) = 0;
    [[nodiscard]] virtual CipResult GetInt8(std::int8_t* out) = 0;
    [[nodiscard]] virtual CipResult GetURational(std::uint64_t* out) = 0;
    [[nodiscard]] virtual CipResult GetUInt32(std::uint32_t* out) = 0;
    [[nodiscard]] virtual CipResult GetUInt16(std::uint16_t* out) = 0;
    // Returns a pointer and no length; the reader finds the end by the terminator.
    [[nodiscard]] virtual CipResult GetString(const char16_t** out) = 0;
    [[nodiscard]] virtual CipResult GetUInt8(std::uint8_t* out) = 0;
    [[nodiscard]] virtual CipResult GetInt64(std::int64_t* out) = 0;
    [[nodiscard]] virtual CipResult GetUInt64(std::uint64_t* out) = 0;
    [[nodiscard]] virtual CipResult GetUndefined(std::uint8_t* out) = 0;

    // Array getters, slots 53-67: the variant's own buffer, borrowed.
    [[nodiscard]] virtual CipResult GetInterfaceArray(CipUnknown_i* const** items,
                                                      std::uint32_t* count) = 0;
    // The count comes back with the pointer and is the only bound on it. Since the buffer belongs
    // to the variant, copy the items if they must outlive the variant or a change to it.
    [[nodiscard]] virtual CipResult GetDoubleArray(const double** items, std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetFloatArray(const float** items, std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetSRationalArray(const std::int64_t** items,
                                                      std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetInt32Array(const std::int32_t** items,
                                                  std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetInt16Array(const std::int16_t** items,
                                                  std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetInt8Array(const std::int8_t** items,
                                                 std::uint32_t* count) = 0;
    // Each item is a packed fraction as in SetURational, so count is the number of fractions.
    [[nodiscard]] virtual CipResult GetURationalArray(const std::uint64_t** items,
                                                      std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetUInt32Array(const std::uint32_t** items,
                                                   std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetUInt16Array(const std::uint16_t** items,
                                                   std::uint32_t* count) = 0;
    // Both the pointer table and the table's entries are const to the caller; copy the texts, not
    // just the pointers, to keep them.
    [[nodiscard]] virtual CipResult GetStringArray(const char16_t* const** items,
                                                   std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetUInt8Array(const std::uint8_t** items,
                                                  std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetInt64Array(const std::int64_t** items,
                                                  std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetUInt64Array(const std::uint64_t** items,
                                                   std::uint32_t* count) = 0;
    [[nodiscard]] virtual CipResult GetUndefinedArray(const std::uint8_t** items,
                                                      std::uint32_t* count) = 0;

  protected:
    // Not reachable from outside, so a variant is given up with Release and never with delete.
    ~CipVariant_i() = default;
};
