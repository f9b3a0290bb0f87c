// Internal create-by-class: the policy object, the memory stream and the factory.
#pragma once

#include "meridel/types.h"

namespace ipCOMNs {

[[nodiscard]] CipResult CreateInstanceByClass(const CipGuid& classId, const CipGuid& interfaceId,
                                              void** out) noexcept;

}  // namespace ipCOMNs
