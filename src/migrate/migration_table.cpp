// The four entries of the migration table, in search order.
#include "migrate/migration_table.h"

namespace ipMigrateNs {

constexpr MigrationTableEntry kMigrationTable[kMigrationEntryCount] = {
    {0x200, 0xFF00, kJpegExclusionCount, kServesSameFamily | kItemsAreExclusionTable,
     kJpegExclusionTable},
    {0x300, 0xFF00, kTiffExclusionCount, kServesSameFamily | kItemsAreExclusionTable,
     kTiffExclusionTable},
    {0x200, 0xFF00, kJpegPropertyCount, kServesCrossFamily | kItemsArePropertyList,
     kJpegPropertyList},
    {0x300, 0xFF00, kTiffPropertyCount, kServesCrossFamily | kItemsArePropertyList,
     kTiffPropertyList},
};

}  // namespace ipMigrateNs
