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
    std::uint32_t iso = 0;

    static IsoSensitivity Read(const RecordReader& r) { return {r.u32(8)}; }
};

// The EXIF flash word (flash-query carries the same field).
struct Flash {
    static constexpr cip::Op kOperation = cip::Op::Flash;
    std::uint16_t flash = 0;

    static Flash Read(const RecordReader& r) { return {r.u16(8)}; }
};
struct FlashQuery : Flash {
    static constexpr cip::Op kOperation = cip::Op::FlashQuery;
    static FlashQuery Read(const RecordReader& r) { return {Flash::Read(r)}; }
};

// 34 bytes of ANSI text, without a terminator when the text fills them.
struct BodySerialNumber {
    static constexpr cip::Op kOperation = cip::Op::BodySerialNumber;
    static constexpr std::size_t kSize = 42;
    std::u16string serial;

    static BodySerialNumber Read(const RecordReader& r) { return {WidenAnsi(AnsiField(r, 8, 34))}; }
};

struct ShutterSpeedQuery {
    static constexpr cip::Op kOperation = cip::Op::ShutterSpeedQuery;
    RationalPair exposureTime;

    static ShutterSpeedQuery Read(const RecordReader& r) { return {RationalPair::Read(r, 20)}; }
};

struct ApertureQuery {
    static constexpr cip::Op kOperation = cip::Op::ApertureQuery;
    RationalPair fNumber;

    static ApertureQuery Read(const RecordReader& r) { return {RationalPair::Read(r, 12)}; }
};

struct IsoSpeedQuery {
    static constexpr cip::Op kOperation = cip::Op::IsoSpeedQuery;
    bool found = false;
    std::uint16_t iso = 0;

    static IsoSpeedQuery Read(const RecordReader& r) { return {r.u16(12) != 0, r.u16(14)}; }
};

struct FocalLengthQuery {
    static constexpr cip::Op kOperation = cip::Op::FocalLengthQuery;
    bool found = false;
    RationalPair focalLength;

    static FocalLengthQuery Read(const RecordReader& r) {
        return {r.u16(28) != 0, RationalPair::Read(r, 30)};
    }
};

struct CameraOwnerQuery {
    static constexpr cip::Op kOperation = cip::Op::CameraOwnerQuery;
    bool found = false;
    std::u16string owner;

    static CameraOwnerQuery Read(const RecordReader& r) { return {r.u16(8) != 0, r.text16(10)}; }
};

}  // namespace meridel::records
