// The item reference box (iref): typed links from one item to others (cdsc: describes, thmb:
// thumbnail of, dimg: derived from, auxl: auxiliary of). An unchanged box serialises to the
// bytes it was read from.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bmff/box.h"
#include "meridel_files/file_host.h"

namespace ipFilesNs::heif {

inline constexpr bmff::FourCC kRefDescribes = bmff::Fcc("cdsc");
inline constexpr bmff::FourCC kRefThumbnail = bmff::Fcc("thmb");
inline constexpr bmff::FourCC kRefDerived = bmff::Fcc("dimg");
inline constexpr bmff::FourCC kRefAuxiliary = bmff::Fcc("auxl");

struct ItemReference {
    bmff::FourCC type = 0;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

struct ItemReferences {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    std::vector<ItemReference> references;

    // The targets of `from`'s references of a type, in order.
    std::vector<std::uint32_t> Targets(bmff::FourCC type, std::uint32_t from) const;
};

Status ParseItemReferences(std::span<const std::uint8_t> payload, ItemReferences* out);
// The payload; IDs past 16 bits make it version 1.
std::vector<std::uint8_t> SerialiseItemReferences(const ItemReferences& refs);

}  // namespace ipFilesNs::heif
