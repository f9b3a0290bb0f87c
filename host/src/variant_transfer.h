// Moving a value between a Value and any CipVariant_i (the host's or the library's), through
// the variant interface only.
#pragma once

#include "meridel/variant.h"
#include "meridel_host/value.h"

namespace ipHostNs {

// Copies the variant's content into out; a failure leaves out untouched.
CipResult ReadVariant(CipVariant_i* variant, Value& out);

// Sets the variant to the value (an empty value clears it).
CipResult WriteVariant(CipVariant_i* variant, const Value& value);

}  // namespace ipHostNs
