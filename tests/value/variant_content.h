// What a variant holds, as a plain value for tables of cases: the type word and the elements.
// Written into and read out of any CipVariant_i through its typed setters and getters only.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "meridel/variant.h"

namespace value_test {

struct Content {
    std::uint16_t type = CipVT_Empty;
    // Integers and packed rationals as 64-bit two's complement words; floats and doubles as
    // the bits of their double value.
    std::vector<std::uint64_t> numbers;
    std::vector<std::u16string> texts;

    bool operator==(const Content&) const = default;
};
void PrintTo(const Content& content, std::ostream* os);

Content Empty();
Content U8(std::uint8_t v);
Content Undef(std::uint8_t v);
Content U16(std::uint16_t v);
Content U32(std::uint32_t v);
Content U64(std::uint64_t v);
Content URat(std::uint32_t numerator, std::uint32_t denominator);
Content I8(std::int8_t v);
Content I16(std::int16_t v);
Content I32(std::int32_t v);
Content I64(std::int64_t v);
Content SRat(std::int32_t numerator, std::int32_t denominator);
Content Flt(float v);
Content Dbl(double v);
Content Str(std::u16string v);
// An array of the given base type from scalars of that type.
Content Arr(std::uint16_t base, const std::vector<Content>& items);

// Sets the variant through the setter of the content's type; returns the setter's result.
CipResult Put(CipVariant_i* variant, const Content& content);
// Reads the variant through GetType and the getter of its type.
Content Read(CipVariant_i* variant);

}  // namespace value_test
