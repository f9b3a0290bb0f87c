#include "tiff/exif_reader.h"

#include <optional>
#include <string>

#include "common/checked.h"

#include "tiff/maker_note_groups.h"
#include "tiff/tiff_structure.h"
#include "tiff/tiff_value.h"

namespace ipFilesNs::tiff {
namespace {

std::string MakeOf(std::span<const std::uint8_t> stream, const Structure& s) {
    const Directory* ifd0 = s.Group("Image");
    const Entry* e = ifd0 != nullptr ? ifd0->Find(0x010F) : nullptr;
    if (e == nullptr || e->type != 2 || !e->valueInStream) return {};
    auto raw = ValueBytes(stream, *e);
    std::string make(raw.begin(), raw.end());
    if (auto nul = make.find('\0'); nul != std::string::npos) make.resize(nul);
    return make;
}

// An entry's value for the model. Types past DOUBLE and the IFD type are not values (damage, as
// seen in the wild: 65533, 65528 ...) and are left out; an entry of type 0 keeps its count's
// bytes, the way the value field holds them.
std::optional<ipHostNs::Value> ModelValue(std::span<const std::uint8_t> stream, const Entry& e,
                                          bool be) {
    if (e.type > 13) return std::nullopt;
    if (e.type != 0) return DecodeValue(e.type, e.count, ValueBytes(stream, e), be);
    std::uint64_t at = e.entryOffset + 8;
    if (e.count > 4) at = ReadNumber(stream, at, 4, be);
    if (!RangeFits(at, e.count, stream.size())) return std::nullopt;
    auto raw = stream.subspan(static_cast<std::size_t>(at), e.count);
    return ipHostNs::Value::Bytes({raw.begin(), raw.end()});
}

}  // namespace

Status ReadExif(std::span<const std::uint8_t> stream, ExifBlock* out, Structure* structure) {
    Structure local;
    Structure& s = structure != nullptr ? *structure : local;
    Status parsed = Parse(stream, &s);
    if (!parsed.ok()) return parsed;
    out->bigEndian = s.bigEndian;
    out->entries.clear();
    out->makerNote = {};
    for (const Directory& d : s.directories) {
        if (d.group.empty()) continue;
        // A raw variant's IFD0 holds the raw format's own tags under its own group.
        const std::string group = s.magic == 0x55 && d.group == "Image" ? "PanasonicRaw" : d.group;
        for (const Entry& e : d.entries) {
            if (!e.valueInStream) continue;
            auto value = ModelValue(stream, e, s.bigEndian);
            if (!value) continue;
            ExifEntry entry;
            entry.group = group;
            entry.tag = e.tag;
            entry.tiffType = e.type;
            entry.value = std::move(*value);
            out->entries.push_back(std::move(entry));
        }
    }
    if (s.makerNote) (void)DecodeMakerNote(stream, s, MakeOf(stream, s), out);
    return Status::Ok();
}

}  // namespace ipFilesNs::tiff
