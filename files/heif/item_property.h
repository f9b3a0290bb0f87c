// The item properties box (iprp): the property boxes (ipco) and which items they belong to
// (ipma). The image size (ispe) and the transforms a viewer applies (irot, imir) are read; the
// other properties are kept as bytes. Removing items rewrites only the association boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bmff/box.h"
#include "meridel_files/file_host.h"

namespace ipFilesNs::heif {

struct Property {
    bmff::FourCC type = 0;
    std::span<const std::uint8_t> payload;  // inside the iprp payload it was read from
};

struct PropertyAssociation {
    bool essential = false;
    std::uint16_t index = 0;  // 1-based into the properties; 0 means none
};

struct ItemAssociations {
    std::uint32_t itemId = 0;
    std::vector<PropertyAssociation> associations;
};

struct AssociationBox {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    std::size_t boxOffset = 0;  // in the iprp payload
    std::size_t boxSize = 0;
    std::vector<ItemAssociations> entries;
};

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One transform, in the order the associations list it.
struct Transform {
    enum Kind { Rotate, Mirror } kind = Rotate;
    unsigned value =
        0;  // Rotate: quarter turns anticlockwise; Mirror: 0 vertical axis, 1 horizontal
};

struct ItemProperties {
    std::vector<Property> properties;
    std::vector<AssociationBox> associationBoxes;

    // The item's properties in association order.
    std::vector<const Property*> Of(std::uint32_t itemId) const;
    std::optional<ImageSize> Size(std::uint32_t itemId) const;
    std::vector<Transform> Transforms(std::uint32_t itemId) const;
    bool HasAssociations(std::uint32_t itemId) const;
};

inline constexpr bmff::FourCC kPropIspe = bmff::Fcc("ispe");
inline constexpr bmff::FourCC kPropIrot = bmff::Fcc("irot");
inline constexpr bmff::FourCC kPropImir = bmff::Fcc("imir");

// Parses an iprp payload; every association index must name a property.
Status ParseItemProperties(std::span<const std::uint8_t> payload, ItemProperties* out);

// The iprp payload with the associations of `removed` items left out.
std::vector<std::uint8_t> RemoveAssociations(std::span<const std::uint8_t> payload,
                                             const ItemProperties& properties,
                                             const std::vector<std::uint32_t>& removed);

}  // namespace ipFilesNs::heif
