// Basic types shared by every interface: result codes, identifiers, variant type words.
#pragma once

#include <cstdint>

using CipResult = std::int32_t;

// 16-byte identifier in the standard in-memory layout.
struct CipGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

constexpr bool operator==(const CipGuid& a, const CipGuid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i]) return false;
    }
    return true;
}

constexpr bool CipFailed(CipResult rc) {
    return rc < 0;
}
constexpr bool CipSucceeded(CipResult rc) {
    return rc >= 0;
}

// Variant type word: low byte is the base code, CipVT_Array marks an array of that base.
enum CipVariantType : std::uint16_t {
    CipVT_Empty = 0,
    CipVT_UInt8 = 1,
    CipVT_String = 2,
    CipVT_UInt16 = 3,
    CipVT_UInt32 = 4,
    CipVT_URational = 5,
    CipVT_Int8 = 6,
    CipVT_Undefined = 7,
    CipVT_Int16 = 8,
    CipVT_Int32 = 9,
    CipVT_SRational = 10,
    CipVT_Float = 11,
    CipVT_Double = 12,
    CipVT_Interface = 13,
    CipVT_UInt64 = 14,
    CipVT_Int64 = 15,
    CipVT_Array = 0x1000,
};
