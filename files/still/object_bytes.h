// The bytes a host object saves through its packet-writer interface (a thumbnail, a packet).
#pragma once

#include <optional>
#include <vector>

#include "meridel/unknown.h"

namespace ipFilesNs {

// nullopt when the object has no packet writer or its save fails.
std::optional<std::vector<std::uint8_t>> ObjectBytes(CipUnknown_i* object);

}  // namespace ipFilesNs
