#include "heif/item_reference.h"

#include "common/byte_cursor.h"
#include "common/checked.h"

namespace ipFilesNs::heif {
namespace {

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned size) {
    for (unsigned i = size; i > 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * (i - 1))));
}

}  // namespace

std::vector<std::uint32_t> ItemReferences::Targets(bmff::FourCC type, std::uint32_t from) const {
    std::vector<std::uint32_t> out;
    for (const auto& r : references)
        if (r.type == type && r.from == from) out.insert(out.end(), r.to.begin(), r.to.end());
    return out;
}

Status ParseItemReferences(std::span<const std::uint8_t> payload, ItemReferences* out) {
    *out = {};
    ByteCursor c(payload);
    const std::uint32_t versionFlags = c.U32BE();
    if (c.Failed()) return Status::Error("shorter than its header");
    out->version = static_cast<std::uint8_t>(versionFlags >> 24);
    out->flags = versionFlags & 0xFFFFFF;
    if (out->version > 1) return Status::Error("version " + std::to_string(out->version));
    const unsigned idSize = out->version == 0 ? 2 : 4;
    while (!c.AtEnd()) {
        const std::uint32_t size = c.U32BE();
        const bmff::FourCC type = c.U32BE();
        if (c.Failed()) return Status::Error("reference cut short");
        if (size < 8 + idSize + 2 || size - 8 > c.Remaining())
            return Status::Error(bmff::FourCCText(type) + " reference has size " +
                                 std::to_string(size));
        ByteCursor r = c.Sub(size - 8);
        ItemReference ref;
        ref.type = type;
        ref.from = idSize == 2 ? r.U16BE() : r.U32BE();
        const std::uint16_t count = r.U16BE();
        if (!CountFits(count, idSize, r.Remaining()))
            return Status::Error(bmff::FourCCText(type) + " reference count " +
                                 std::to_string(count) + " does not fit its box");
        for (std::uint16_t i = 0; i < count; ++i)
            ref.to.push_back(idSize == 2 ? r.U16BE() : r.U32BE());
        if (!r.AtEnd())
            return Status::Error(bmff::FourCCText(type) + " reference has bytes after its IDs");
        out->references.push_back(std::move(ref));
    }
    return Status::Ok();
}

std::vector<std::uint8_t> SerialiseItemReferences(const ItemReferences& refs) {
    std::uint8_t version = refs.version;
    for (const auto& r : refs.references) {
        if (r.from > 0xFFFF) version = 1;
        for (auto id : r.to)
            if (id > 0xFFFF) version = 1;
    }
    const unsigned idSize = version == 0 ? 2 : 4;
    std::vector<std::uint8_t> out;
    Put(out, (std::uint32_t{version} << 24) | refs.flags, 4);
    for (const auto& r : refs.references) {
        Put(out, 8 + idSize + 2 + idSize * r.to.size(), 4);
        Put(out, r.type, 4);
        Put(out, r.from, idSize);
        Put(out, r.to.size(), 2);
        for (auto id : r.to)
            Put(out, id, idSize);
    }
    return out;
}

}  // namespace ipFilesNs::heif
