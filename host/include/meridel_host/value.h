// A typed property value of the reference host, independent of any variant object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meridel/types.h"
#include "meridel/unknown.h"

namespace ipHostNs {

// Holds what a CipVariant_i holds. Numeric elements are kept as 64-bit words (integers by value,
// sign-extended when signed; floats and doubles by their bit pattern; rationals packed).
class Value {
  public:
    Value() = default;
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(Value other) noexcept;
    ~Value();

    // Numeric base types only; any other base gives an empty value.
    static Value Scalar(std::uint16_t baseType, std::uint64_t bits);
    static Value Array(std::uint16_t baseType, std::vector<std::uint64_t> bits);
    static Value UInt8(std::uint8_t v) { return Scalar(CipVT_UInt8, v); }
    static Value UInt16(std::uint16_t v) { return Scalar(CipVT_UInt16, v); }
    static Value UInt32(std::uint32_t v) { return Scalar(CipVT_UInt32, v); }
    static Value Int16(std::int16_t v);
    static Value Int32(std::int32_t v);
    static Value Double(double v);
    static Value Float(float v);
    static Value URational(std::uint32_t numerator, std::uint32_t denominator);
    static Value SRational(std::int32_t numerator, std::int32_t denominator);
    static Value String(std::u16string text);
    static Value StringArray(std::vector<std::u16string> texts);
    static Value Bytes(std::vector<std::uint8_t> bytes);  // an array of CipVT_Undefined
    // Takes one new reference to the object; a null object gives an empty value.
    static Value Interface(CipUnknown_i* object);
    // Takes one new reference to every non-null element; null elements stay null.
    static Value InterfaceArray(const std::vector<CipUnknown_i*>& objects);

    std::uint16_t type() const { return type_; }
    bool isArray() const { return (type_ & CipVT_Array) != 0; }
    std::uint16_t baseType() const { return type_ & 0xFF; }
    std::uint32_t count() const;
    const std::vector<std::uint64_t>& numbers() const { return numbers_; }
    const std::vector<std::u16string>& strings() const { return strings_; }
    std::vector<std::uint8_t> bytes() const;          // numeric elements narrowed to bytes
    CipUnknown_i* object() const { return object_; }  // borrowed
    const std::vector<CipUnknown_i*>& objects() const { return objects_; }  // borrowed

    // Element index of an array (a scalar is its own element 0), as a scalar of the base type.
    // The index must be below count().
    Value element(std::uint32_t index) const;
    // Replaces element index by a scalar of the same base type; false when the type differs or
    // the index is not below count(). On a scalar, index 0 replaces the whole value.
    bool setElement(std::uint32_t index, const Value& scalar);

    // Interface elements are equal when they are the same object, or packet objects made by
    // CreatePacketObject holding the same bytes.
    bool operator==(const Value& other) const;
    // Readable form for tools and test messages, for example "uint16 7" or "string \"abc\"".
    std::string describe() const;

  private:
    std::uint16_t type_ = CipVT_Empty;
    std::vector<std::uint64_t> numbers_;
    std::vector<std::u16string> strings_;
    CipUnknown_i* object_ = nullptr;      // one reference held
    std::vector<CipUnknown_i*> objects_;  // interface array, one reference per element
};

}  // namespace ipHostNs
