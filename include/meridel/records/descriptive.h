// The descriptive records, decoded: the plain texts (description, maker and model names), the
// keywords and the image regions. Lists hold string references into the record's own storage,
// so a reader must be opened over the record's live bytes. Each type names its operation and
// reads a record of any length. Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meridel/operations.h"
#include "meridel/records/record_reader.h"
#include "meridel/records/text.h"

namespace meridel::records {

// A UTF-16 text at offset 8, up to its terminating 0 or the record's end (terminated: the 0 is
// inside the record).
struct Text {
    std::u16string text;
    bool terminated = false;

    static Text Read(const RecordReader& r) { return {r.text16(8), r.hasTerminatedText16(8)}; }
};
struct Description : Text {
    static constexpr cip::Op kOperation = cip::Op::Description;
    static Description Read(const RecordReader& r) { return {Text::Read(r)}; }
};
struct MakerName : Text {
    static constexpr cip::Op kOperation = cip::Op::MakerName;
    static MakerName Read(const RecordReader& r) { return {Text::Read(r)}; }
};
struct ModelName : Text {
    static constexpr cip::Op kOperation = cip::Op::ModelName;
    static ModelName Read(const RecordReader& r) { return {Text::Read(r)}; }
};
struct Artist : Text {
    static constexpr cip::Op kOperation = cip::Op::Artist;
    static Artist Read(const RecordReader& r) { return {Text::Read(r)}; }
};

// The EXIF user comment's bytes as stored (its 8-byte character code first), everything after
// the record's header.
struct UserComment {
    static constexpr cip::Op kOperation = cip::Op::UserComment;
    std::string bytes;

    static UserComment Read(const RecordReader& r) {
        UserComment c;
        for (std::size_t at = 8; at < r.size(); ++at)
            c.bytes.push_back(static_cast<char>(r.u8(at)));
        return c;
    }
};

// The keywords. malformed: the references claim more bytes than the record holds (no keyword
// is read then); a reference that names no text inside the record is left out.
struct Subjects {
    static constexpr cip::Op kOperation = cip::Op::Subjects;
    std::uint32_t count = 0;
    bool malformed = false;
    std::vector<std::u16string> keywords;

    static std::uint64_t FixedPart(std::uint32_t count) { return 12 + 8ull * count; }
    static Subjects Read(const RecordReader& r) {
        Subjects s;
        s.count = r.u32(8);
        const std::uint64_t fixedPart = FixedPart(s.count);
        if (fixedPart > r.size()) {
            s.malformed = true;
            return s;
        }
        for (std::uint64_t i = 0; i < s.count; ++i)
            if (auto text = ReferencedText(r, static_cast<std::size_t>(12 + 8 * i),
                                           static_cast<std::size_t>(fixedPart)))
                s.keywords.push_back(std::move(*text));
        return s;
    }
};

// The image regions: 33-byte entries after a 20-byte head. malformed as for Subjects.
struct ImageRegions {
    static constexpr cip::Op kOperation = cip::Op::ImageRegions;
    struct Region {
        std::uint32_t item = 0;  // 0: a new region
        float x = 0, y = 0, w = 0, h = 0;
        std::uint32_t type = 0;  // 0 face, 1 pet, 2 focus, 3 bar code
        std::optional<std::u16string> name;
        std::uint8_t remove = 0;
    };
    std::uint32_t appliedToWidth = 0;
    std::uint32_t appliedToHeight = 0;
    std::uint32_t count = 0;
    bool malformed = false;
    std::vector<Region> regions;

    static std::uint64_t FixedPart(std::uint32_t count) { return 20 + 33ull * count; }
    static ImageRegions Read(const RecordReader& r) {
        ImageRegions s;
        s.appliedToWidth = r.u32(8);
        s.appliedToHeight = r.u32(12);
        s.count = r.u32(16);
        const std::uint64_t fixedPart = FixedPart(s.count);
        if (fixedPart > r.size()) {
            s.malformed = true;
            return s;
        }
        for (std::uint32_t i = 0; i < s.count; ++i) {
            const std::size_t at = 20 + 33 * std::size_t{i};
            Region g;
            g.item = r.u32(at);
            g.x = r.f32(at + 4);
            g.y = r.f32(at + 8);
            g.w = r.f32(at + 12);
            g.h = r.f32(at + 16);
            g.type = r.u32(at + 20);
            g.name = ReferencedText(r, at + 24, static_cast<std::size_t>(fixedPart));
            g.remove = r.u8(at + 32);
            s.regions.push_back(std::move(g));
        }
        return s;
    }
};

}  // namespace meridel::records
