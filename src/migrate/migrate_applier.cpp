/*
 * Migrates metadata by choosing a copy strategy from the two image formats. The public calls lead
 * to MigrateWithTable, which refuses null objects and runs migrate inside GuardedWalk. There both
 * trees are fetched, the image-data mode is settled and one table entry is found for each side.
 * The source entry's flags then select either a tree copy filtered by an exclusion table or a
 * paired copy of two property lists.
 */
#include "migrate/migrate_applier.h"

#include "com/com_ptr.h"
#include "com/host_variant.h"
#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "migrate/migrate.h"
#include "migrate/paired_copy.h"
#include "migrate/tree_copy.h"
#include "migrate/walk_guard.h"

namespace ipMigrateNs {
namespace {

using ipCOMNs::ComPtr;

// The low byte plays no part in the family: 0x201 masked with 0xFF00 gives 0x200.
constexpr std::uint32_t kFamilyMask = 0xFF00;
constexpr std::uint32_t kJpegFamily = 0x200;
constexpr std::uint32_t kTiffFamily = 0x300;

bool serves(const MigrationTableEntry& entry, std::uint32_t format, std::uint32_t wanted) {
    return (format & entry.formatMask) == entry.formatValue && (entry.entryFlags & wanted) != 0;
}

[[nodiscard]] CipResult migrate(CipMetadataQuery_i* source, CipMetadataQuery_i* destination,
                                std::span<const MigrationTableEntry> table) {
    const std::uint32_t sourceFormat = source->GetFormat();
    const std::uint32_t destinationFormat = destination->GetFormat();
    ComPtr<CipMetadataTree_i> sourceTree;
    CipResult rc = source->GetTree(sourceTree.put());
    if (CipFailed(rc)) return rc;
    ComPtr<CipMetadataTree_i> destinationTree;
    rc = destination->GetTree(destinationTree.put());
    if (CipFailed(rc)) return rc;
    // A successful GetTree can still leave a null pointer, and the steps below need both trees.
    if (!sourceTree || !destinationTree) return cip::kMigrateNullArgument;

    // The mode is taken before anything is copied, since copied nodes could otherwise make an
    // empty destination look as if it held an image.
    const std::uint32_t mode = ImageDataMode(destinationTree.get(), destinationFormat);
    const bool sameFamily = (sourceFormat & kFamilyMask) == (destinationFormat & kFamilyMask);
    const std::uint32_t wanted = sameFamily ? kServesSameFamily : kServesCrossFamily;

    // The latest serving entry counts for each side; the scan ends once both sides have one.
    const MigrationTableEntry* sourceEntry = nullptr;
    const MigrationTableEntry* destinationEntry = nullptr;
    // With the built-in table, 0x200 to 0x300 takes the third entry for the source and the fourth
    // for the destination; 0x200 to 0x200 takes the first for both.
    for (const MigrationTableEntry& entry : table) {
        if (serves(entry, sourceFormat, wanted)) sourceEntry = &entry;
        if (serves(entry, destinationFormat, wanted)) destinationEntry = &entry;
        if (sourceEntry != nullptr && destinationEntry != nullptr) break;
    }
    // A format pair that the table does not serve counts as done and leaves the destination as it
    // was.
    if (sourceEntry == nullptr || destinationEntry == nullptr) return cip::kOk;

    ComPtr<CipVariant_i> value;
    rc = ipCOMNs::MakeHostVariant(source, value, cip::kMigrateNullArgument);
    if (CipFailed(rc)) return rc;

    if ((sourceEntry->entryFlags & kItemsAreExclusionTable) != 0) {
        return TreeCopy(destinationTree.get(), sourceTree.get(), source, u"/",
                        sourceEntry->itemSpan(), mode);
    }
    const MigrationParties parties{source, destination, sourceTree.get(), destinationTree.get()};
    // The result is dropped because a property that cannot be copied must not fail the whole
    // migration.
    static_cast<void>(PairedCopy(parties, sourceEntry->itemSpan(), destinationEntry->itemSpan(),
                                 mode, value.get()));
    return cip::kOk;
}

}  // namespace

// A node counts as present only when HasNode succeeds and also sets the flag, so a failed query
// reads as absent. The JPEG family needs all four segments, the TIFF family just the image node,
// and other families report no image data.
std::uint32_t ImageDataMode(CipMetadataTree_i* destinationTree, std::uint32_t destinationFormat) {
    auto has = [destinationTree](const char16_t* path) {
        std::uint8_t exists = 0;
        return CipSucceeded(destinationTree->HasNode(path, &exists)) && exists != 0;
    };
    bool holdsImage = false;
    switch (destinationFormat & kFamilyMask) {
        case kJpegFamily:
            holdsImage = has(u"/dqt") && has(u"/sof") && has(u"/dht") && has(u"/sos");
            break;
        case kTiffFamily:
            holdsImage = has(u"/$(IFD)/image");
            break;
        default:
            break;
    }
    return holdsImage ? kWithImageData : kWithoutImageData;
}

[[nodiscard]] CipResult MigrateWithTable(CipMetadataQuery_i* source,
                                         CipMetadataQuery_i* destination,
                                         std::span<const MigrationTableEntry> table) noexcept {
    // This check comes first because migrate calls GetFormat on both objects at once.
    if (source == nullptr || destination == nullptr) return cip::kNullPointer;
    return GuardedWalk([&] { return migrate(source, destination, table); });
}

CipResult CipBasicPolicyMigrateApplier::Migrate(CipMetadataQuery_i* source,
                                                CipMetadataQuery_i* destination) noexcept {
    return MigrateWithTable(source, destination, kMigrationTable);
}

[[nodiscard]] CipResult MigrateMetadata(CipMetadataQuery_i* source,
                                        CipMetadataQuery_i* destination) noexcept {
    CipBasicPolicyMigrateApplier walker;
    return walker.Migrate(source, destination);
}

}  // namespace ipMigrateNs
