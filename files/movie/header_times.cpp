// The creation and modification times of the movie header (mvhd), of every track header
// (trak/tkhd) and of every media header (trak/mdia/mdhd). Each box begins with a version byte
// and three flag bytes, then the two times in seconds since 1904-01-01 UTC: 32 bits each in
// version 0, 64 bits in version 1. A time is written in place, in the width its box has, so no
// box changes size; a version-0 box cannot hold a time past 2040-02-06 and refuses one.
#include <string>

#include "common/byte_cursor.h"
#include "movie/movie_model.h"
#include "movie/movie_values.h"
#include "movie/text_codec.h"

namespace ipFilesNs::movie {
namespace {

using bmff::Box;
using ipHostNs::Value;

constexpr bmff::FourCC kTkhd = bmff::Fcc("tkhd");
constexpr bmff::FourCC kMdhd = bmff::Fcc("mdhd");

// The track's path component: the first trak is "trak", the others "[i]trak" (0-based).
std::u16string TrackPath(std::size_t index) {
    std::u16string path = u"/moov/";
    if (index > 0) {
        for (char c : "[" + std::to_string(index) + "]")
            path.push_back(static_cast<char16_t>(c));
    }
    return path + u"trak";
}

// Every header box of moov, with the path of its properties ("/moov/mvhd",
// "/moov/[1]trak/tkhd", …), in file order.
template <typename BoxT, typename Moov>
std::vector<std::pair<BoxT*, std::u16string>> HeaderBoxes(Moov& moov) {
    std::vector<std::pair<BoxT*, std::u16string>> out;
    if (BoxT* mvhd = moov.Child(bmff::kMvhd)) out.emplace_back(mvhd, u"/moov/mvhd");
    std::size_t track = 0;
    for (BoxT& trak : moov.children) {
        if (trak.type != bmff::kTrak) continue;
        const std::u16string path = TrackPath(track++);
        if (BoxT* tkhd = trak.Child(kTkhd)) out.emplace_back(tkhd, path + u"/tkhd");
        if (BoxT* mdia = trak.Child(bmff::kMdia))
            if (BoxT* mdhd = mdia->Child(kMdhd)) out.emplace_back(mdhd, path + u"/mdia/mdhd");
    }
    return out;
}

const char* WhatOf(const std::u16string& path) {
    if (path.ends_with(u"/tkhd")) return "track header";
    if (path.ends_with(u"/mdhd")) return "media header";
    return "movie header";
}

Status WriteTimes(EditContext& edit, Box* box, const std::u16string& path) {
    const std::string what = WhatOf(path);
    if (!box->loaded || box->payload.size() < 4)
        return Status::Error("the " + what + " at " + Utf8String(path) + " cannot hold its times");
    auto& p = box->payload;
    const bool wide = p[0] == 1;
    const std::size_t width = wide ? 8 : 4;
    if (p.size() < 4 + 2 * width) return Status::Error("the " + what + " is too short");
    const std::pair<std::u16string, std::size_t> fields[] = {
        {path + u"/CreationTime", 4}, {path + u"/ModificationTime", 4 + width}};
    for (const auto& [field, at] : fields) {
        auto v = edit.Now(field);
        if (!v) return Status::Error("a " + what + " time cannot be removed");
        auto n = IntegerOf(*v);
        if (!n || *n < 0 || (!wide && *n > 0xFFFFFFFFll))
            return Status::Error("cannot store " + Utf8String(field) + ": out of range" +
                                 (wide ? "" : " of a version-0 box's 32-bit times"));
        for (std::size_t i = 0; i < width; ++i)
            p[at + i] =
                static_cast<std::uint8_t>(static_cast<std::uint64_t>(*n) >> (8 * (width - 1 - i)));
    }
    return Status::Ok();
}

}  // namespace

void LoadHeaderTimes(const Box& moov, ipHostNs::MetadataObject* metadata) {
    for (const auto& [box, path] : HeaderBoxes<const Box>(moov)) {
        if (!box->loaded) continue;
        ByteCursor c(box->payload);
        const std::uint8_t version = c.U8();
        c.Skip(3);
        const std::uint64_t created = version == 1 ? c.U64BE() : c.U32BE();
        const std::uint64_t modified = version == 1 ? c.U64BE() : c.U32BE();
        if (c.Failed()) continue;
        auto value = [&](std::uint64_t n) {
            return version == 1 ? Value::Scalar(CipVT_UInt64, n)
                                : Value::UInt32(static_cast<std::uint32_t>(n));
        };
        metadata->Put(path + u"/CreationTime", value(created));
        metadata->Put(path + u"/ModificationTime", value(modified));
    }
}

Status ApplyHeaderTimes(EditContext& edit, Box& moov) {
    for (const auto& [box, path] : HeaderBoxes<Box>(moov)) {
        if (!edit.Take(path)) continue;
        Status s = WriteTimes(edit, box, path);
        if (!s.ok()) return s;
    }
    // A time set for a header the movie lacks stays pending: the edit then names it.
    return Status::Ok();
}

}  // namespace ipFilesNs::movie
