// The migration walker: copies the metadata of a source image into a destination image of the
// JPEG or TIFF family, keeping the destination's own image structure. Lives for one call and
// holds no state.
#pragma once

#include <cstdint>
#include <span>

#include "meridel/host.h"
#include "migrate/migration_table.h"

namespace ipMigrateNs {

class CipBasicPolicyMigrateApplier {
  public:
    CipBasicPolicyMigrateApplier() = default;
    virtual ~CipBasicPolicyMigrateApplier() = default;
    CipBasicPolicyMigrateApplier(const CipBasicPolicyMigrateApplier&) = delete;
    CipBasicPolicyMigrateApplier& operator=(const CipBasicPolicyMigrateApplier&) = delete;

    // Returns 0 when done, also when no table serves the pair of families; otherwise the first
    // failure the walk does not ignore. The caller keeps both objects.
    [[nodiscard]] CipResult Migrate(CipMetadataQuery_i* source,
                                    CipMetadataQuery_i* destination) noexcept;
};

// 0x200 when the destination already holds image data, 0x100 otherwise.
std::uint32_t ImageDataMode(CipMetadataTree_i* destinationTree, std::uint32_t destinationFormat);

// The walk over any migration table, searched in order (the built-in one is kMigrationTable).
[[nodiscard]] CipResult MigrateWithTable(CipMetadataQuery_i* source,
                                         CipMetadataQuery_i* destination,
                                         std::span<const MigrationTableEntry> table) noexcept;

}  // namespace ipMigrateNs
