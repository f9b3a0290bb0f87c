#include "heif/item_location.h"

#include "common/byte_cursor.h"
#include "common/checked.h"

namespace ipFilesNs::heif {
namespace {

bool ValidFieldSize(unsigned size) {
    return size == 0 || size == 4 || size == 8;
}

std::uint64_t ReadField(ByteCursor& c, unsigned size) {
    if (size == 4) return c.U32BE();
    if (size == 8) return c.U64BE();
    return 0;
}

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned size) {
    for (unsigned i = size; i > 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * (i - 1))));
}

bool Fits(std::uint64_t value, unsigned size) {
    if (size == 0) return value == 0;
    if (size == 4) return value <= 0xFFFFFFFFu;
    return true;
}

// The narrowest allowed width at least as wide as `size` that holds the value.
std::uint8_t Widen(std::uint8_t size, std::uint64_t value) {
    if (Fits(value, size)) return size;
    return value <= 0xFFFFFFFFu ? 4 : 8;
}

}  // namespace

ItemLocation* ItemLocations::Find(std::uint32_t itemId) {
    for (auto& item : items)
        if (item.itemId == itemId) return &item;
    return nullptr;
}

const ItemLocation* ItemLocations::Find(std::uint32_t itemId) const {
    return const_cast<ItemLocations*>(this)->Find(itemId);
}

Status ParseItemLocations(std::span<const std::uint8_t> payload, ItemLocations* out) {
    *out = {};
    ByteCursor c(payload);
    const std::uint32_t versionFlags = c.U32BE();
    out->version = static_cast<std::uint8_t>(versionFlags >> 24);
    out->flags = versionFlags & 0xFFFFFF;
    const std::uint8_t sizes = c.U8();
    const std::uint8_t sizes2 = c.U8();
    if (c.Failed()) return Status::Error("shorter than its header");
    if (out->version > 2) return Status::Error("version " + std::to_string(out->version));
    out->offsetSize = sizes >> 4;
    out->lengthSize = sizes & 0x0F;
    out->baseOffsetSize = sizes2 >> 4;
    const bool hasMethod = out->version == 1 || out->version == 2;
    out->indexSize = hasMethod ? (sizes2 & 0x0F) : 0;
    if (!ValidFieldSize(out->offsetSize) || !ValidFieldSize(out->lengthSize) ||
        !ValidFieldSize(out->baseOffsetSize) || !ValidFieldSize(out->indexSize))
        return Status::Error("field size not 0, 4 or 8");
    const std::uint32_t count = out->version < 2 ? c.U16BE() : c.U32BE();
    if (c.Failed()) return Status::Error("shorter than its header");
    const unsigned idSize = out->version < 2 ? 2 : 4;
    const unsigned itemMinimum = idSize + (hasMethod ? 2 : 0) + 2 + out->baseOffsetSize + 2;
    if (!CountFits(count, itemMinimum, c.Remaining()))
        return Status::Error("item count " + std::to_string(count) + " does not fit the box");
    const unsigned extentSize = out->indexSize + out->offsetSize + out->lengthSize;
    out->items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ItemLocation item;
        item.itemId = idSize == 2 ? c.U16BE() : c.U32BE();
        if (hasMethod) item.methodWord = c.U16BE();
        item.dataReferenceIndex = c.U16BE();
        item.baseOffset = ReadField(c, out->baseOffsetSize);
        const std::uint16_t extents = c.U16BE();
        if (c.Failed()) return Status::Error("item " + std::to_string(i + 1) + " cut short");
        if (item.ConstructionMethod() > 2)
            return Status::Error("item " + std::to_string(item.itemId) +
                                 " has construction method " +
                                 std::to_string(item.ConstructionMethod()));
        if (extentSize > 0 && !CountFits(extents, extentSize, c.Remaining()))
            return Status::Error("item " + std::to_string(item.itemId) + " extent count " +
                                 std::to_string(extents) + " does not fit the box");
        item.extents.reserve(extents);
        for (std::uint16_t e = 0; e < extents; ++e) {
            Extent extent;
            extent.index = ReadField(c, out->indexSize);
            extent.offset = ReadField(c, out->offsetSize);
            extent.length = ReadField(c, out->lengthSize);
            item.extents.push_back(extent);
        }
        if (c.Failed()) return Status::Error("item " + std::to_string(item.itemId) + " cut short");
        out->items.push_back(std::move(item));
    }
    return Status::Ok();
}

Status FitItemLocations(ItemLocations* locations) {
    for (const auto& item : locations->items) {
        if (item.itemId > 0xFFFF && locations->version < 2) locations->version = 2;
        if (item.ConstructionMethod() != 0 && locations->version == 0)
            return Status::Error("construction method in a version 0 table");
        locations->baseOffsetSize = Widen(locations->baseOffsetSize, item.baseOffset);
        if (item.extents.size() > 0xFFFF) return Status::Error("too many extents");
        for (const auto& e : item.extents) {
            locations->offsetSize = Widen(locations->offsetSize, e.offset);
            locations->lengthSize = Widen(locations->lengthSize, e.length);
            locations->indexSize = Widen(locations->indexSize, e.index);
        }
    }
    if (locations->indexSize != 0 && locations->version == 0) locations->version = 1;
    if (locations->items.size() > 0xFFFF && locations->version < 2) locations->version = 2;
    return Status::Ok();
}

std::vector<std::uint8_t> SerialiseItemLocations(const ItemLocations& l) {
    std::vector<std::uint8_t> out;
    Put(out, (std::uint32_t{l.version} << 24) | (l.flags & 0xFFFFFF), 4);
    const bool hasMethod = l.version == 1 || l.version == 2;
    out.push_back(static_cast<std::uint8_t>((l.offsetSize << 4) | l.lengthSize));
    out.push_back(
        static_cast<std::uint8_t>((l.baseOffsetSize << 4) | (hasMethod ? l.indexSize : 0)));
    const unsigned idSize = l.version < 2 ? 2 : 4;
    Put(out, l.items.size(), idSize);
    for (const auto& item : l.items) {
        Put(out, item.itemId, idSize);
        if (hasMethod) Put(out, item.methodWord, 2);
        Put(out, item.dataReferenceIndex, 2);
        Put(out, item.baseOffset, l.baseOffsetSize);
        Put(out, item.extents.size(), 2);
        for (const auto& e : item.extents) {
            Put(out, e.index, hasMethod ? l.indexSize : 0);
            Put(out, e.offset, l.offsetSize);
            Put(out, e.length, l.lengthSize);
        }
    }
    return out;
}

}  // namespace ipFilesNs::heif
