// The migration walker's built-in tables: four entries, each serving one format family for one
// strategy, with the item arrays they point to. Same-family entries carry an exclusion table for
// the tree copy; cross-family entries carry a property list for the paired copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "meridel/host.h"

namespace ipMigrateNs {

// Image-data modes of the destination, also the mode flags of an item.
inline constexpr std::uint32_t kWithoutImageData = 0x100;
inline constexpr std::uint32_t kWithImageData = 0x200;
inline constexpr std::uint32_t kAnyImageData = kWithoutImageData | kWithImageData;

// Entry flags.
inline constexpr std::uint32_t kServesSameFamily = 0x001;
inline constexpr std::uint32_t kServesCrossFamily = 0x002;
inline constexpr std::uint32_t kItemsArePropertyList = 0x100;
inline constexpr std::uint32_t kItemsAreExclusionTable = 0x200;

// A hook of the paired copy. It receives the mode code (the image-data mode with 1 on the source
// side, 2 on the destination side), both metadata objects and their tree views, a counter the
// walker never reads, the lower identifier bound and the walk's variant.
using MigrationHook = CipResult (*)(std::uint32_t modeCode, CipMetadataQuery_i* source,
                                    CipMetadataQuery_i* destination, CipMetadataTree_i* sourceTree,
                                    CipMetadataTree_i* destinationTree, std::uint32_t* counter,
                                    std::int32_t* lowerBound, CipVariant_i* value) noexcept;

struct MigrationItem {
    std::int32_t identifier;  // pairs items of two property lists; ascending within a list
    const char16_t* path;
    std::uint32_t modeFlags;
    MigrationHook firstHook;
    MigrationHook secondHook;
};

struct MigrationTableEntry {
    std::uint32_t formatValue;
    std::uint32_t formatMask;
    std::uint64_t itemCount;
    std::uint32_t entryFlags;
    const MigrationItem* items;

    std::span<const MigrationItem> itemSpan() const {
        return {items, static_cast<std::size_t>(itemCount)};
    }
};

inline constexpr std::size_t kJpegExclusionCount = 76;
inline constexpr std::size_t kTiffExclusionCount = 31;
inline constexpr std::size_t kJpegPropertyCount = 61;
inline constexpr std::size_t kTiffPropertyCount = 57;

extern const MigrationItem kJpegExclusionTable[kJpegExclusionCount];
extern const MigrationItem kTiffExclusionTable[kTiffExclusionCount];
extern const MigrationItem kJpegPropertyList[kJpegPropertyCount];
extern const MigrationItem kTiffPropertyList[kTiffPropertyCount];

inline constexpr std::size_t kMigrationEntryCount = 4;
// In search order.
extern const MigrationTableEntry kMigrationTable[kMigrationEntryCount];

}  // namespace ipMigrateNs
