// What a rule record's type mask says: which variant types a record accepts, and which one
// storable type a group's field has.
#pragma once

#include <cstdint>

#include "meridel/variant.h"

namespace ipPolicyNs {

// True when the value's type word names a type whose bit (plus 16 for an array) is set in the
// mask. A value whose type cannot be read is not accepted.
bool AcceptsValue(std::uint32_t mask, CipVariant_i* value);

struct FieldType {
    std::uint16_t type;         // variant type word, array flag included
    std::uint32_t elementSize;  // bytes per element
};

// The field type of a group: the upper half of the mask when it has any bit (an array), else the
// lower half, which must hold exactly one storable bit (0-13). False when it does not.
bool FieldTypeOf(std::uint32_t mask, FieldType* out);

}  // namespace ipPolicyNs
