#include "policy/type_mask.h"

#include <bit>

namespace ipPolicyNs {
namespace {

// Mask bit of each base type code 1-15 (index 0 unused).
constexpr std::uint8_t kMaskBitOfBase[16] = {
    0xFF,  // CipVT_Empty: never accepted
    0,     // CipVT_UInt8
    12,    // CipVT_String
    1,     // CipVT_UInt16
    2,     // CipVT_UInt32
    10,    // CipVT_URational
    4,     // CipVT_Int8
    13,    // CipVT_Undefined
    5,     // CipVT_Int16
    6,     // CipVT_Int32
    11,    // CipVT_SRational
    8,     // CipVT_Float
    9,     // CipVT_Double
    14,    // CipVT_Interface
    3,     // CipVT_UInt64
    7,     // CipVT_Int64
};

struct StorableType {
    std::uint16_t base;
    std::uint32_t elementSize;
};

// Base type and element size of mask bits 0-13; bit 14 (interface) has no storable form.
constexpr StorableType kStorableOfBit[14] = {
    {CipVT_UInt8, 1},  {CipVT_UInt16, 2},    {CipVT_UInt32, 4},    {CipVT_UInt64, 8},
    {CipVT_Int8, 1},   {CipVT_Int16, 2},     {CipVT_Int32, 4},     {CipVT_Int64, 8},
    {CipVT_Float, 4},  {CipVT_Double, 8},    {CipVT_URational, 8}, {CipVT_SRational, 8},
    {CipVT_String, 2}, {CipVT_Undefined, 1},
};

}  // namespace

bool AcceptsValue(std::uint32_t mask, CipVariant_i* value) {
    std::uint16_t type = 0;
    if (value == nullptr || CipFailed(value->GetType(&type))) return false;
    const unsigned base = type & 0xFFu;
    if (base < 1 || base > 15) return false;
    // Only the array flag of the high byte counts; its other bits are ignored.
    const unsigned bit = kMaskBitOfBase[base] + ((type & CipVT_Array) != 0 ? 16u : 0u);
    return (mask >> bit) & 1u;
}

bool FieldTypeOf(std::uint32_t mask, FieldType* out) {
    const bool array = (mask & 0xFFFF0000u) != 0;
    const std::uint32_t half = array ? mask >> 16 : mask & 0xFFFFu;
    if (!std::has_single_bit(half)) return false;
    const int bit = std::countr_zero(half);
    if (bit > 13) return false;
    const StorableType& storable = kStorableOfBit[bit];
    out->type = static_cast<std::uint16_t>(storable.base | (array ? CipVT_Array : 0));
    out->elementSize = storable.elementSize;
    return true;
}

}  // namespace ipPolicyNs
