// The item location box (iloc, versions 0 to 2): where each item's bytes lie, as extents in the
// file (construction method 0), in the meta box's idat (method 1) or in another item (method 2).
// Parsing checks every count against the bytes left before allocating; serialising writes the
// same layout back, so an unchanged table gives the bytes it was read from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs::heif {

struct Extent {
    std::uint64_t index = 0;   // extent_index (method 2), when the index size is not 0
    std::uint64_t offset = 0;  // from the base offset
    std::uint64_t length = 0;  // 0: to the end of the data (file or idat)
};

struct ItemLocation {
    std::uint32_t itemId = 0;
    std::uint16_t methodWord = 0;  // reserved bits and the construction method, as read
    std::uint16_t dataReferenceIndex = 0;
    std::uint64_t baseOffset = 0;
    std::vector<Extent> extents;

    unsigned ConstructionMethod() const { return methodWord & 0x0F; }
    void SetConstructionMethod(unsigned method) {
        methodWord = static_cast<std::uint16_t>((methodWord & 0xFFF0) | (method & 0x0F));
    }
};

struct ItemLocations {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    // Field widths in bytes: 0, 4 or 8 (the index size only in versions 1 and 2).
    std::uint8_t offsetSize = 4;
    std::uint8_t lengthSize = 4;
    std::uint8_t baseOffsetSize = 0;
    std::uint8_t indexSize = 0;
    std::vector<ItemLocation> items;

    ItemLocation* Find(std::uint32_t itemId);
    const ItemLocation* Find(std::uint32_t itemId) const;
};

// Parses an iloc payload (after the box header); the error says what is wrong.
Status ParseItemLocations(std::span<const std::uint8_t> payload, ItemLocations* out);

// Widens the field sizes (and the version, for item IDs past 16 bits) so that every value fits;
// never narrows, so a table that fits keeps its layout.
Status FitItemLocations(ItemLocations* locations);

// The payload of the table; every value must fit its field (FitItemLocations first).
std::vector<std::uint8_t> SerialiseItemLocations(const ItemLocations& locations);

}  // namespace ipFilesNs::heif
