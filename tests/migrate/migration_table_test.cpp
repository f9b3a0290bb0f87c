// The built-in tables hold together: the two property lists pair up as the migration needs,
// and every table path is one the reference host accepts for its family.
#include "migrate/migration_table.h"

#include <gtest/gtest.h>

#include <map>

#include "migrate_test_support.h"

namespace meridel_test {
namespace {

using ipMigrateNs::MigrationItem;

// Indexes the TIFF rows by identifier, then looks up each JPEG row there. The paired copy matches
// rows by identifier, so a row that loses its partner would simply stop being copied.
TEST(MigrationTableTest, PropertyListsPairUp) {
    std::map<std::int32_t, const MigrationItem*> tiff;
    for (const MigrationItem& item : ipMigrateNs::kTiffPropertyList)
        tiff[item.identifier] = &item;

    int paired = 0;
    for (const MigrationItem& jpeg : ipMigrateNs::kJpegPropertyList) {
        SCOPED_TRACE(jpeg.identifier);
        EXPECT_EQ(jpeg.firstHook, nullptr);
        EXPECT_EQ(jpeg.secondHook, nullptr);
        const auto it = tiff.find(jpeg.identifier);
        // Thumbnail rows exist on the JPEG side alone: 0x9e counts as one, 0xa7 does not, 0xa8 and
        // up do.
        const bool thumbnail = jpeg.identifier == 0x9e || jpeg.identifier >= 0xa8;
        if (thumbnail) {
            EXPECT_EQ(it, tiff.end());
            EXPECT_EQ(jpeg.modeFlags, ipMigrateNs::kWithoutImageData);
            continue;
        }
        // Must stop the test here, because the next line dereferences the iterator.
        ASSERT_NE(it, tiff.end());
        const MigrationItem& other = *it->second;
        ++paired;
        EXPECT_EQ(jpeg.modeFlags, ipMigrateNs::kAnyImageData);
        // For 0x7a to 0x7c the image condition sits on the TIFF row only, so it applies when TIFF
        // is the destination.
        const bool focalPlane = jpeg.identifier >= 0x7a && jpeg.identifier <= 0x7c;
        EXPECT_EQ(other.modeFlags,
                  focalPlane ? ipMigrateNs::kWithImageData : ipMigrateNs::kAnyImageData);
        // The ICC profile is the one pair whose path differs between the families.
        if (jpeg.identifier == 0x53) {
            EXPECT_EQ(std::u16string_view(jpeg.path), u"/app2/icc");
            EXPECT_EQ(std::u16string_view(other.path), u"/$(IFD)/icc");
        } else {
            EXPECT_EQ(std::u16string_view(jpeg.path), std::u16string_view(other.path));
        }
    }
    // Catches rows dropped from both lists together, which the loop alone would not notice.
    EXPECT_EQ(paired, 57);
}

TEST(MigrationTableTest, EveryPathIsValidForItsFamily) {
    const std::pair<std::span<const MigrationItem>, std::uint32_t> tables[] = {
        {ipMigrateNs::kJpegExclusionTable, 0x200},
        {ipMigrateNs::kTiffExclusionTable, 0x300},
        {ipMigrateNs::kJpegPropertyList, 0x200},
        {ipMigrateNs::kTiffPropertyList, 0x300},
    };
    // The format comes from the table, so a path valid only in the other family fails here.
    for (const auto& [items, format] : tables) {
        for (const MigrationItem& item : items) {
            EXPECT_TRUE(ipHostNs::CanonicalPath(item.path, format)) << Narrow(item.path);
        }
    }
}

}  // namespace
}  // namespace meridel_test
