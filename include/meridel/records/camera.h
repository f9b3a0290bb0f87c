// The capture and camera records, decoded: capture time, exposure values, the body's serial
// number and the value queries that read the same facts from EXIF. Rationals of the conversion
// records are packed words (numerator in the high 32 bits); the value queries hold numerator,
// denominator pairs. Each type names its operation and reads a record of any length (missing
// bytes read as zero). Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "meridel/operations.h"
#include "meridel/records/record_reader.h"
#include "meridel/records/text.h"

namespace meridel::records {

// A numerator, denominator pair as the value queries lay it out.
struct RationalPair {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;

    static RationalPair Read(const RecordReader& r, std::size_t at) {
        return {r.u32(at), r.u32(at + 4)};
    }
    std::optional<double> value() const {
        if (denominator == 0) return std::nullopt;
        return static_cast<double>(numerator) / denominator;
    }
};

// Seconds since 1970 of the camera's clock, taken as UTC (the clock's zone is not recorded).
struct CaptureTime {
    static constexpr cip::Op kOperation = cip::Op::CaptureTime;
    static constexpr std::size_t kSize = 20;
    std::uint64_t seconds = 0;
    float zero = 0;  // a field the policy always writes as 0

    static CaptureTime Read(const RecordReader& r) { return {r.u64(8), r.f32(16)}; }
};

struct ExposureTime {
    static constexpr cip::Op kOperation = cip::Op::ExposureTime;
    float seconds = 0;
    std::uint64_t fraction = 0;  // signed packed rational

    static ExposureTime Read(const RecordReader& r) { return {r.f32(8), r.u64(12)}; }
};

struct FNumber {
    static constexpr cip::Op kOperation = cip::Op::FNumber;
    float value = 0;

    static FNumber Read(const RecordReader& r) { return {r.f32(8)}; }
};

struct ExposureBias {
    static constexpr cip::Op kOperation = cip::Op::ExposureBias;
    std::uint64_t bias = 0;  // signed packed rational, EV

    static ExposureBias Read(const RecordReader& r) { return {r.u64(8)}; }
};

struct FocalLength {
    static constexpr cip::Op kOperation = cip::Op::FocalLength;
    std::uint64_t millimetres = 0;  // packed rational

    static FocalLength Read(const RecordReader& r) { return {r.u64(8)}; }
};

struct IsoSensitivity {
    static constexpr cip::Op kOperation = cip::Op::IsoSensitivity;
    static constexpr std::size_t kSize = 12;
    std::uint32_t iso = 0;

    static IsoSensitivity Read(const RecordReader& r) { return {r.u32(8)}; }
};

// The EXIF flash word (flash-query carries the same field).
struct Flash {
    static constexpr cip::Op kOperation = cip::Op::Flash;
    static constexpr std::size_t kSize = 10;
    std::uint16_t flash = 0;

    static Flash Read(const RecordReader& r) { return {r.u16(8)}; }
};
struct FlashQuery : Flash {
    static constexpr cip::Op kOperation = cip::Op::FlashQuery;
    static FlashQuery Read(const RecordReader& r) { return {Flash::Read(r)}; }
};

// The EXIF custom-rendered word: 0 normal, 1 custom processing.
struct CustomRendered {
    static constexpr cip::Op kOperation = cip::Op::CustomRendered;
    static constexpr std::size_t kSize = 10;
    std::uint16_t value = 0;

    static CustomRendered Read(const RecordReader& r) { return {r.u16(8)}; }
};

// The camera's rotation when the picture was taken, in degrees.
struct CameraRotation {
    static constexpr cip::Op kOperation = cip::Op::CameraRotation;
    static constexpr std::size_t kSize = 12;
    std::uint32_t degrees = 0;

    static CameraRotation Read(const RecordReader& r) { return {r.u32(8)}; }
};

// The EXIF focal-plane resolutions (packed rationals) and their unit.
struct FocalPlaneResolution {
    static constexpr cip::Op kOperation = cip::Op::FocalPlaneResolution;
    static constexpr std::size_t kSize = 26;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint16_t unit = 0;

    static FocalPlaneResolution Read(const RecordReader& r) {
        return {r.u64(8), r.u64(16), r.u16(24)};
    }
};

// 34 bytes of ANSI text, without a terminator when the text fills them.
struct BodySerialNumber {
    static constexpr cip::Op kOperation = cip::Op::BodySerialNumber;
    static constexpr std::size_t kSize = 42;
    std::u16string serial;

    static BodySerialNumber Read(const RecordReader& r) { return {WidenAnsi(AnsiField(r, 8, 34))}; }
};

// A signed numerator, denominator pair.
struct SignedRationalPair {
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;

    static SignedRationalPair Read(const RecordReader& r, std::size_t at) {
        return {r.i32(at), r.i32(at + 4)};
    }
};

// The value queries' format field: the file format the query read.
struct ShutterSpeedQuery {
    static constexpr cip::Op kOperation = cip::Op::ShutterSpeedQuery;
    static constexpr std::size_t kSize = 28;
    RationalPair exposureTime;
    std::uint32_t format = 0;
    SignedRationalPair shutterSpeedValue;  // APEX

    static ShutterSpeedQuery Read(const RecordReader& r) {
        return {RationalPair::Read(r, 20), r.u32(8), SignedRationalPair::Read(r, 12)};
    }
};

struct ApertureQuery {
    static constexpr cip::Op kOperation = cip::Op::ApertureQuery;
    static constexpr std::size_t kSize = 28;
    RationalPair fNumber;
    std::uint32_t format = 0;
    RationalPair apertureValue;  // APEX

    static ApertureQuery Read(const RecordReader& r) {
        return {RationalPair::Read(r, 12), r.u32(8), RationalPair::Read(r, 20)};
    }
};

struct ExposureBiasQuery {
    static constexpr cip::Op kOperation = cip::Op::ExposureBiasQuery;
    static constexpr std::size_t kSize = 22;
    std::uint32_t format = 0;
    SignedRationalPair bias;  // EV

    static ExposureBiasQuery Read(const RecordReader& r) {
        return {r.u32(8), SignedRationalPair::Read(r, 14)};
    }
};

// The ISO speed ratings and the EXIF 2.3 sensitivity fields, as found.
struct IsoSpeedQuery {
    static constexpr cip::Op kOperation = cip::Op::IsoSpeedQuery;
    static constexpr std::size_t kSize = 30;
    bool found = false;
    std::uint16_t iso = 0;
    std::uint32_t format = 0;
    std::uint16_t foundWord = 0;  // the found flag as stored
    std::uint16_t sensitivityType = 0;
    std::uint32_t standardOutputSensitivity = 0;
    std::uint32_t recommendedExposureIndex = 0;
    std::uint32_t isoSpeed = 0;

    static IsoSpeedQuery Read(const RecordReader& r) {
        return {r.u16(12) != 0, r.u16(14), r.u32(8),  r.u16(12),
                r.u16(16),      r.u32(18), r.u32(22), r.u32(26)};
    }
};

struct FocalLengthQuery {
    static constexpr cip::Op kOperation = cip::Op::FocalLengthQuery;
    static constexpr std::size_t kSize = 38;
    bool found = false;
    RationalPair focalLength;
    std::uint32_t format = 0;
    std::uint16_t foundWord = 0;  // the found flag as stored
    RationalPair lensShortest;    // the lens specification's focal lengths
    RationalPair lensLongest;

    static FocalLengthQuery Read(const RecordReader& r) {
        return {r.u16(28) != 0, RationalPair::Read(r, 30), r.u32(8),
                r.u16(28),      RationalPair::Read(r, 12), RationalPair::Read(r, 20)};
    }
};

// The two fixed-value queries, each a double.
struct FixedValue {
    static constexpr std::size_t kSize = 16;
    double value = 0;

    static FixedValue Read(const RecordReader& r) { return {r.f64(8)}; }
};
struct FixedValueA : FixedValue {
    static constexpr cip::Op kOperation = cip::Op::FixedValueA;
    static FixedValueA Read(const RecordReader& r) { return {FixedValue::Read(r)}; }
};
struct FixedValueB : FixedValue {
    static constexpr cip::Op kOperation = cip::Op::FixedValueB;
    static FixedValueB Read(const RecordReader& r) { return {FixedValue::Read(r)}; }
};

struct CameraOwnerQuery {
    static constexpr cip::Op kOperation = cip::Op::CameraOwnerQuery;
    bool found = false;
    std::u16string owner;

    std::uint16_t foundWord = 0;  // the found flag as stored

    static CameraOwnerQuery Read(const RecordReader& r) {
        return {r.u16(8) != 0, r.text16(10), r.u16(8)};
    }
};

}  // namespace meridel::records
