// The colour records, decoded: the colour-space code (EXIF's and the two maker-note codes share
// its layout) and the colour description query. Each type names its operation and reads a
// record of any length (missing bytes read as zero). Header-only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "meridel/operations.h"
#include "meridel/records/camera.h"
#include "meridel/records/record_reader.h"

namespace meridel::records {

// 1 sRGB, 2 Adobe RGB, 0xFFFF uncalibrated; other values are maker-note codes.
struct ColorSpace {
    static constexpr cip::Op kOperation = cip::Op::ColorSpace;
    static constexpr std::size_t kSize = 10;
    std::uint16_t code = 0;

    static ColorSpace Read(const RecordReader& r) { return {r.u16(8)}; }
};
struct ColorSpaceCodeA : ColorSpace {
    static constexpr cip::Op kOperation = cip::Op::ColorSpaceCodeA;
    static ColorSpaceCodeA Read(const RecordReader& r) { return {ColorSpace::Read(r)}; }
};
struct ColorSpaceCodeB : ColorSpace {
    static constexpr cip::Op kOperation = cip::Op::ColorSpaceCodeB;
    static ColorSpaceCodeB Read(const RecordReader& r) { return {ColorSpace::Read(r)}; }
};

// The colour description: the colour space, white point, primaries, YCbCr coefficients and
// gamma, each with the flag that says whether the file gave it.
struct ColorQuery {
    static constexpr cip::Op kOperation = cip::Op::ColorQuery;
    static constexpr std::size_t kSize = 126;
    std::uint32_t format = 0;
    std::uint16_t colorSpaceFound = 0;
    std::uint16_t colorSpace = 0;
    std::uint16_t whitePointRead = 0;
    std::array<RationalPair, 2> whitePoint{};
    std::uint16_t primariesRead = 0;
    std::array<RationalPair, 6> primaries{};
    std::uint16_t ycbcrCoefficientsRead = 0;
    std::array<RationalPair, 3> ycbcrCoefficients{};
    std::uint16_t gammaFound = 0;
    RationalPair gamma;

    static ColorQuery Read(const RecordReader& r) {
        ColorQuery q;
        q.format = r.u32(8);
        q.colorSpaceFound = r.u16(12);
        q.colorSpace = r.u16(14);
        q.whitePointRead = r.u16(22);
        for (std::size_t i = 0; i < q.whitePoint.size(); ++i)
            q.whitePoint[i] = RationalPair::Read(r, 24 + 8 * i);
        q.primariesRead = r.u16(40);
        for (std::size_t i = 0; i < q.primaries.size(); ++i)
            q.primaries[i] = RationalPair::Read(r, 42 + 8 * i);
        q.ycbcrCoefficientsRead = r.u16(90);
        for (std::size_t i = 0; i < q.ycbcrCoefficients.size(); ++i)
            q.ycbcrCoefficients[i] = RationalPair::Read(r, 92 + 8 * i);
        q.gammaFound = r.u16(116);
        q.gamma = RationalPair::Read(r, 118);
        return q;
    }
};

}  // namespace meridel::records
