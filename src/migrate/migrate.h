// What the policy object's Migrate calls: one walk with a walker that lives for the call.
#pragma once

#include "meridel/host.h"

namespace ipMigrateNs {

[[nodiscard]] CipResult MigrateMetadata(CipMetadataQuery_i* source,
                                        CipMetadataQuery_i* destination) noexcept;

}  // namespace ipMigrateNs
