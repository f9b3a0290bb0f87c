// In-place conversion of a variant to another type word, through the CipVariant_i operations
// only, so the host's variants convert as well as the library's own.
#pragma once

#include <cstdint>

#include "meridel/variant.h"

namespace ipValueNs {

// 0 converted; 0x00100001 already of that type; 0x80100005 unsupported; 0x80100012 null
// variant; 0x80100040 or 0x80100001 when a buffer or something unexpected failed; a failing
// code of the variant's own getters and setters is passed on. Arrays are never reduced to
// scalars; a scalar asked to become an array first becomes a one-element array of its own type.
[[nodiscard]] CipResult ChangeVariantType(CipVariant_i* variant, std::uint16_t target) noexcept;

}  // namespace ipValueNs
