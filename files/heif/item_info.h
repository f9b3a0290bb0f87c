// The item information box (iinf) and its entries (infe, versions 2 and 3; the older versions 0
// and 1 are read for their ID and name). Each entry keeps where its box lies in the iinf payload,
// so that an entry can be removed and one added while every other byte stays as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bmff/box.h"
#include "meridel_files/file_host.h"

namespace ipFilesNs::heif {

struct ItemInfo {
    std::uint32_t id = 0;
    bmff::FourCC type = 0;  // 0 for entries of versions 0 and 1
    std::uint8_t version = 0;
    bool hidden = false;
    std::uint16_t protectionIndex = 0;
    std::string name;
    std::string contentType;  // mime items
    std::string contentEncoding;
    // The infe box inside the iinf payload.
    std::size_t boxOffset = 0;
    std::size_t boxSize = 0;
};

struct ItemInfoTable {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    std::size_t entriesOffset = 0;  // where the first infe begins in the payload
    std::vector<ItemInfo> items;

    const ItemInfo* Find(std::uint32_t id) const;
};

inline constexpr bmff::FourCC kItemExif = bmff::Fcc("Exif");
inline constexpr bmff::FourCC kItemMime = bmff::Fcc("mime");
inline constexpr bmff::FourCC kItemGrid = bmff::Fcc("grid");
inline constexpr char kXmpContentType[] = "application/rdf+xml";

Status ParseItemInfoTable(std::span<const std::uint8_t> payload, ItemInfoTable* out);

// A new infe box (header included): version 2, or 3 for IDs past 16 bits.
std::vector<std::uint8_t> ItemInfoEntry(std::uint32_t id, bmff::FourCC type,
                                        const std::string& contentType);

// The iinf payload with the entries of `removed` left out and `added` (whole infe boxes)
// appended; the entry count follows.
std::vector<std::uint8_t> RewriteItemInfoTable(std::span<const std::uint8_t> payload,
                                               const ItemInfoTable& table,
                                               const std::vector<std::uint32_t>& removed,
                                               const std::vector<std::vector<std::uint8_t>>& added);

}  // namespace ipFilesNs::heif
