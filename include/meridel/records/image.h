// The image records, decoded: sizes, the image-size summary query, orientation and rating. Each
// type names its operation and reads a record of any length (missing bytes read as zero).
// Header-only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "meridel/operations.h"
#include "meridel/records/record_reader.h"

namespace meridel::records {

// Width and height of 16 bits each (image-size, thumbnail-size and preview-size share it).
struct Dimensions {
    static constexpr std::size_t kSize = 12;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    static Dimensions Read(const RecordReader& r) { return {r.u16(8), r.u16(10)}; }
};
struct ImageSize : Dimensions {
    static constexpr cip::Op kOperation = cip::Op::ImageSize;
    static ImageSize Read(const RecordReader& r) { return {Dimensions::Read(r)}; }
};
struct ThumbnailSize : Dimensions {
    static constexpr cip::Op kOperation = cip::Op::ThumbnailSize;
    static ThumbnailSize Read(const RecordReader& r) { return {Dimensions::Read(r)}; }
};

// The image-size summary query: the sizes every directory of the file gives.
struct ImageSizeQuery {
    static constexpr cip::Op kOperation = cip::Op::ImageSizeQuery;
    static constexpr std::size_t kSize = 60;
    std::uint32_t exifWidth = 0;  // EXIF pixel X and Y dimensions, 32-bit
    std::uint32_t exifHeight = 0;
    std::uint32_t ifd0Width = 0;  // IFD0 image width and length, 32-bit
    std::uint32_t ifd0Height = 0;

    static ImageSizeQuery Read(const RecordReader& r) {
        return {r.u32(32), r.u32(36), r.u32(44), r.u32(48)};
    }
};

// The clockwise angle that shows the picture upright: 0, 90, 180 or 270.
struct Orientation {
    static constexpr cip::Op kOperation = cip::Op::Orientation;
    static constexpr std::size_t kSize = 10;
    std::uint16_t angle = 0;

    static Orientation Read(const RecordReader& r) { return {r.u16(8)}; }
};

struct Rating {
    static constexpr cip::Op kOperation = cip::Op::Rating;
    static constexpr std::size_t kSize = 12;
    float stars = 0;

    static Rating Read(const RecordReader& r) { return {r.f32(8)}; }
};

}  // namespace meridel::records
