#include "heif/item_property.h"

#include <algorithm>

#include "common/byte_cursor.h"
#include "common/checked.h"

namespace ipFilesNs::heif {
namespace {

inline constexpr bmff::FourCC kIpco = bmff::Fcc("ipco");
inline constexpr bmff::FourCC kIpma = bmff::Fcc("ipma");

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned size) {
    for (unsigned i = size; i > 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * (i - 1))));
}

struct RawBox {
    bmff::FourCC type = 0;
    std::size_t offset = 0;  // of the box in the span
    std::size_t size = 0;
    std::size_t headerSize = 8;
};

// The boxes of a span, each inside it; 64-bit sizes are accepted, size 0 is not.
Status Boxes(std::span<const std::uint8_t> bytes, const char* where, std::vector<RawBox>* out) {
    ByteCursor c(bytes);
    while (!c.AtEnd()) {
        RawBox box;
        box.offset = c.Position();
        std::uint64_t size = c.U32BE();
        box.type = c.U32BE();
        if (size == 1) {
            size = c.U64BE();
            box.headerSize = 16;
        }
        if (c.Failed()) return Status::Error(std::string(where) + ": box cut short");
        if (size < box.headerSize || size - box.headerSize > c.Remaining())
            return Status::Error(std::string(where) + "/" + bmff::FourCCText(box.type) + ": size " +
                                 std::to_string(size));
        c.Skip(size - box.headerSize);
        box.size = static_cast<std::size_t>(size);
        out->push_back(box);
    }
    return Status::Ok();
}

Status ParseAssociations(std::span<const std::uint8_t> payload, AssociationBox* box) {
    ByteCursor c(payload);
    const std::uint32_t versionFlags = c.U32BE();
    box->version = static_cast<std::uint8_t>(versionFlags >> 24);
    box->flags = versionFlags & 0xFFFFFF;
    const std::uint32_t count = c.U32BE();
    if (c.Failed()) return Status::Error("ipma: shorter than its header");
    const unsigned idSize = box->version < 1 ? 2 : 4;
    const unsigned indexSize = (box->flags & 1) ? 2 : 1;
    if (!CountFits(count, idSize + 1, c.Remaining()))
        return Status::Error("ipma: entry count " + std::to_string(count) +
                             " does not fit the box");
    box->entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ItemAssociations entry;
        entry.itemId = idSize == 2 ? c.U16BE() : c.U32BE();
        const std::uint8_t n = c.U8();
        for (std::uint8_t k = 0; k < n && !c.Failed(); ++k) {
            PropertyAssociation a;
            if (indexSize == 2) {
                const std::uint16_t v = c.U16BE();
                a.essential = (v & 0x8000) != 0;
                a.index = v & 0x7FFF;
            } else {
                const std::uint8_t v = c.U8();
                a.essential = (v & 0x80) != 0;
                a.index = v & 0x7F;
            }
            entry.associations.push_back(a);
        }
        if (c.Failed()) return Status::Error("ipma: entry " + std::to_string(i + 1) + " cut short");
        box->entries.push_back(std::move(entry));
    }
    return Status::Ok();
}

std::vector<std::uint8_t> SerialiseAssociations(const AssociationBox& box,
                                                const std::vector<std::uint32_t>& removed) {
    const unsigned idSize = box.version < 1 ? 2 : 4;
    const bool wide = (box.flags & 1) != 0;
    std::vector<std::uint8_t> body;
    Put(body, (std::uint32_t{box.version} << 24) | box.flags, 4);
    std::vector<const ItemAssociations*> kept;
    for (const auto& e : box.entries)
        if (std::find(removed.begin(), removed.end(), e.itemId) == removed.end())
            kept.push_back(&e);
    Put(body, kept.size(), 4);
    for (const auto* e : kept) {
        Put(body, e->itemId, idSize);
        body.push_back(static_cast<std::uint8_t>(e->associations.size()));
        for (const auto& a : e->associations) {
            if (wide)
                Put(body, (a.essential ? 0x8000u : 0u) | a.index, 2);
            else
                body.push_back(static_cast<std::uint8_t>((a.essential ? 0x80u : 0u) | a.index));
        }
    }
    std::vector<std::uint8_t> out;
    Put(out, body.size() + 8, 4);
    Put(out, kIpma, 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

Status ParseItemProperties(std::span<const std::uint8_t> payload, ItemProperties* out) {
    *out = {};
    std::vector<RawBox> top;
    Status s = Boxes(payload, "iprp", &top);
    if (!s.ok()) return s;
    bool haveContainer = false;
    for (const auto& box : top) {
        auto content = payload.subspan(box.offset + box.headerSize, box.size - box.headerSize);
        if (box.type == kIpco) {
            if (haveContainer) return Status::Error("iprp: two ipco boxes");
            haveContainer = true;
            std::vector<RawBox> props;
            Status p = Boxes(content, "iprp/ipco", &props);
            if (!p.ok()) return p;
            for (const auto& prop : props)
                out->properties.push_back(
                    {prop.type,
                     content.subspan(prop.offset + prop.headerSize, prop.size - prop.headerSize)});
        } else if (box.type == kIpma) {
            AssociationBox assoc;
            assoc.boxOffset = box.offset;
            assoc.boxSize = box.size;
            Status a = ParseAssociations(content, &assoc);
            if (!a.ok()) return Status::Error("iprp/" + a.message);
            out->associationBoxes.push_back(std::move(assoc));
        }
    }
    for (const auto& box : out->associationBoxes)
        for (const auto& e : box.entries)
            for (const auto& a : e.associations)
                if (a.index > out->properties.size())
                    return Status::Error("iprp/ipma: item " + std::to_string(e.itemId) +
                                         " names property " + std::to_string(a.index) + " of " +
                                         std::to_string(out->properties.size()));
    return Status::Ok();
}

std::vector<const Property*> ItemProperties::Of(std::uint32_t itemId) const {
    std::vector<const Property*> out;
    for (const auto& box : associationBoxes)
        for (const auto& e : box.entries)
            if (e.itemId == itemId)
                for (const auto& a : e.associations)
                    if (a.index != 0) out.push_back(&properties[a.index - 1u]);
    return out;
}

bool ItemProperties::HasAssociations(std::uint32_t itemId) const {
    for (const auto& box : associationBoxes)
        for (const auto& e : box.entries)
            if (e.itemId == itemId) return true;
    return false;
}

std::optional<ImageSize> ItemProperties::Size(std::uint32_t itemId) const {
    for (const auto* p : Of(itemId)) {
        if (p->type != kPropIspe) continue;
        ByteCursor c(p->payload);
        c.Skip(4);
        ImageSize size{c.U32BE(), c.U32BE()};
        if (!c.Failed()) return size;
    }
    return std::nullopt;
}

std::vector<Transform> ItemProperties::Transforms(std::uint32_t itemId) const {
    std::vector<Transform> out;
    for (const auto* p : Of(itemId)) {
        if (p->payload.empty()) continue;
        if (p->type == kPropIrot) out.push_back({Transform::Rotate, p->payload[0] & 3u});
        if (p->type == kPropImir) out.push_back({Transform::Mirror, p->payload[0] & 1u});
    }
    return out;
}

std::vector<std::uint8_t> RemoveAssociations(std::span<const std::uint8_t> payload,
                                             const ItemProperties& properties,
                                             const std::vector<std::uint32_t>& removed) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    for (const auto& box : properties.associationBoxes) {
        out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                   payload.begin() + static_cast<std::ptrdiff_t>(box.boxOffset));
        bool touched = false;
        for (const auto& e : box.entries)
            if (std::find(removed.begin(), removed.end(), e.itemId) != removed.end())
                touched = true;
        if (touched) {
            auto bytes = SerialiseAssociations(box, removed);
            out.insert(out.end(), bytes.begin(), bytes.end());
        } else {
            out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(box.boxOffset),
                       payload.begin() + static_cast<std::ptrdiff_t>(box.boxOffset + box.boxSize));
        }
        at = box.boxOffset + box.boxSize;
    }
    out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(at), payload.end());
    return out;
}

}  // namespace ipFilesNs::heif
