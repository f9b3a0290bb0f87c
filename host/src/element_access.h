// Element selectors of a query path ("{uint=0x0011}[127]", "[120][121]"): reading and
// replacing single elements of an array property.
#pragma once

#include <cstdint>
#include <vector>

#include "meridel/types.h"
#include "meridel_host/value.h"

namespace ipHostNs {

// One index gives a scalar of the base type, several an array of those elements in the order
// given. An index at or past the element count gives kHostAbsent.
CipResult SelectElements(const Value& value, const std::vector<std::uint32_t>& indexes, Value& out);

// One index takes a scalar of the base type; several take an array of as many elements.
// kHostAbsent for an index past the end, kHostTypeRefused for a replacement of another type.
CipResult ReplaceElements(Value& value, const std::vector<std::uint32_t>& indexes,
                          const Value& replacement);

// An array of the base type from scalars of that type (strings, objects or numbers).
Value ArrayOfScalars(std::uint16_t base, const std::vector<const Value*>& scalars);

}  // namespace ipHostNs
