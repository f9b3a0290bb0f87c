// The maker-note value records, decoded: single words taken from numbered maker-note tags, the
// maker-note ratio and the four words of tag 0x0013. Each type names its operation and reads a
// record of any length (missing bytes read as zero). Header-only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "meridel/operations.h"
#include "meridel/records/record_reader.h"

namespace meridel::records {

// A 16-bit maker-note word.
struct MakerNoteWord {
    static constexpr std::size_t kSize = 10;
    std::uint16_t value = 0;

    static MakerNoteWord Read(const RecordReader& r) { return {r.u16(8)}; }
};
struct MakerNoteTag0001Item3 : MakerNoteWord {
    static constexpr cip::Op kOperation = cip::Op::MakerNoteTag0001Item3;
    static MakerNoteTag0001Item3 Read(const RecordReader& r) { return {MakerNoteWord::Read(r)}; }
};
// The maker note's version code.
struct MakerNoteTag0011Item3 : MakerNoteWord {
    static constexpr cip::Op kOperation = cip::Op::MakerNoteTag0011Item3;
    static MakerNoteTag0011Item3 Read(const RecordReader& r) { return {MakerNoteWord::Read(r)}; }
};
struct MakerNoteTag0011Item130 : MakerNoteWord {
    static constexpr cip::Op kOperation = cip::Op::MakerNoteTag0011Item130;
    static MakerNoteTag0011Item130 Read(const RecordReader& r) { return {MakerNoteWord::Read(r)}; }
};

// A 32-bit maker-note value.
struct MakerNoteTag0034Item28 {
    static constexpr cip::Op kOperation = cip::Op::MakerNoteTag0034Item28;
    static constexpr std::size_t kSize = 12;
    std::uint32_t value = 0;

    static MakerNoteTag0034Item28 Read(const RecordReader& r) { return {r.u32(8)}; }
};

struct MakerNoteRatio {
    static constexpr cip::Op kOperation = cip::Op::MakerNoteRatio;
    static constexpr std::size_t kSize = 16;
    std::uint64_t ratio = 0;  // packed rational

    static MakerNoteRatio Read(const RecordReader& r) { return {r.u64(8)}; }
};

struct MakerNoteTag0013 {
    static constexpr cip::Op kOperation = cip::Op::MakerNoteTag0013;
    static constexpr std::size_t kSize = 16;
    std::array<std::uint16_t, 4> items{};

    static MakerNoteTag0013 Read(const RecordReader& r) {
        MakerNoteTag0013 t;
        for (std::size_t i = 0; i < t.items.size(); ++i)
            t.items[i] = r.u16(8 + 2 * i);
        return t;
    }
};

}  // namespace meridel::records
