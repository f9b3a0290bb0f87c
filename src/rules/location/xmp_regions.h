// Image regions of the Metadata Working Group (mwg-rs) in XMP <-> RegionRecord, operation
// 0x80000045. Decoding edits the destination's regions: an entry updates a region in place,
// appends a new one or deletes one.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// RegionRecord: header (8), applied-to width (u32) and height (u32), entry count n (u32), n
// packed 33-byte entries, then the region names (UTF-16 with 0) reached by string reference.
inline constexpr std::size_t kRegionWidthOffset = 8;
inline constexpr std::size_t kRegionHeightOffset = 12;
inline constexpr std::size_t kRegionCountOffset = 16;
inline constexpr std::size_t kRegionEntriesOffset = 20;
inline constexpr std::size_t kRegionEntrySize = 33;

// Offsets inside one region entry.
inline constexpr std::size_t kRegionItemField = 0;
inline constexpr std::size_t kRegionXField = 4;
inline constexpr std::size_t kRegionYField = 8;
inline constexpr std::size_t kRegionWidthField = 12;
inline constexpr std::size_t kRegionHeightField = 16;
inline constexpr std::size_t kRegionTypeField = 20;
inline constexpr std::size_t kRegionNameField = 24;
inline constexpr std::size_t kRegionDeleteField = 32;

enum RegionType : std::uint32_t {
    kRegionFace = 0,
    kRegionPet = 1,
    kRegionFocus = 2,
    kRegionBarCode = 3,
};

[[nodiscard]] CipResult RuleMwgRegions(CipMetadataQuery_i* metadata, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
