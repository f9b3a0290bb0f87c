// The image records, decoded: sizes, JPEG frame information, the image-size summary query,
// orientation and rating. Each type names its operation and reads a record of any length (missing
// bytes read as zero). Header-only.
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

// A JPEG frame's information: its size, component count and chroma subsampling code (1 4:4:4,
// 2 4:2:2, 3 4:1:1, 4 4:2:0, 5 and 6 the two 4:4:0 forms). frame-info and thumbnail-frame-info
// share it.
struct FrameInfo {
    static constexpr cip::Op kOperation = cip::Op::FrameInfo;
    static constexpr std::size_t kSize = 16;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t components = 0;
    std::uint16_t subsampling = 0;

    static FrameInfo Read(const RecordReader& r) {
        return {r.u16(8), r.u16(10), r.u16(12), r.u16(14)};
    }
};
struct ThumbnailFrameInfo : FrameInfo {
    static constexpr cip::Op kOperation = cip::Op::ThumbnailFrameInfo;
    static ThumbnailFrameInfo Read(const RecordReader& r) { return {FrameInfo::Read(r)}; }
};

// The image-size summary query: the sizes every directory of the file gives, each as both
// 16- and 32-bit fields, and where the EXIF thumbnail lies.
struct ImageSizeQuery {
    static constexpr cip::Op kOperation = cip::Op::ImageSizeQuery;
    static constexpr std::size_t kSize = 60;
    std::uint32_t exifWidth = 0;  // EXIF pixel X and Y dimensions, 32-bit
    std::uint32_t exifHeight = 0;
    std::uint32_t ifd0Width = 0;  // IFD0 image width and length, 32-bit
    std::uint32_t ifd0Height = 0;
    std::uint32_t format = 0;
    std::uint16_t relatedWidth16 = 0;  // related image width and length
    std::uint16_t relatedHeight16 = 0;
    std::uint32_t relatedWidth = 0;
    std::uint32_t relatedHeight = 0;
    std::uint16_t frameWidth = 0;
    std::uint16_t frameHeight = 0;
    std::uint16_t exifWidth16 = 0;
    std::uint16_t exifHeight16 = 0;
    std::uint16_t ifd0Width16 = 0;
    std::uint16_t ifd0Height16 = 0;
    std::uint32_t thumbnailOffset = 0;
    std::uint32_t thumbnailLength = 0;

    static ImageSizeQuery Read(const RecordReader& r) {
        ImageSizeQuery q;
        q.format = r.u32(8);
        q.relatedWidth16 = r.u16(12);
        q.relatedHeight16 = r.u16(14);
        q.relatedWidth = r.u32(16);
        q.relatedHeight = r.u32(20);
        q.frameWidth = r.u16(24);
        q.frameHeight = r.u16(26);
        q.exifWidth16 = r.u16(28);
        q.exifHeight16 = r.u16(30);
        q.exifWidth = r.u32(32);
        q.exifHeight = r.u32(36);
        q.ifd0Width16 = r.u16(40);
        q.ifd0Height16 = r.u16(42);
        q.ifd0Width = r.u32(44);
        q.ifd0Height = r.u32(48);
        q.thumbnailOffset = r.u32(52);
        q.thumbnailLength = r.u32(56);
        return q;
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
