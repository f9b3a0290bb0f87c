// The cross-family strategy: only the properties two families share are copied, each from its
// path in the source family's list to its path in the destination family's list, paired by
// identifier.
#pragma once

#include <cstdint>
#include <span>

#include "meridel/host.h"
#include "migrate/migration_table.h"

namespace ipMigrateNs {

struct MigrationParties {
    CipMetadataQuery_i* source;
    CipMetadataQuery_i* destination;
    CipMetadataTree_i* sourceTree;
    CipMetadataTree_i* destinationTree;
};

// Walks the destination list in order, merging it with the source list (both in ascending
// identifier order), and copies each pair whose destination item serves the image-data mode.
// value is the walk's variant; it is cleared after every pair. Every failure inside the copy
// only skips its pair, so the result is always 0.
[[nodiscard]] CipResult PairedCopy(const MigrationParties& parties,
                                   std::span<const MigrationItem> sourceList,
                                   std::span<const MigrationItem> destinationList,
                                   std::uint32_t mode, CipVariant_i* value);

}  // namespace ipMigrateNs
