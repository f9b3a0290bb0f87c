// The location records, decoded: the GPS blocks (operations gps-block, 179 bytes, and
// gps-block-extended, 199 bytes), the loci notes record, the date-taken text and the GPS summary
// of the value queries. Every decoder reads a record of any length: missing bytes read as zero,
// and nothing past the record's storage is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meridel/operations.h"

namespace meridel::records {

inline constexpr std::size_t kGpsBlockSize = 179;
inline constexpr std::size_t kGpsBlockExtendedSize = 199;

// A GPS block. Rationals are packed words (numerator in the high 32 bits); one is present when
// its denominator is non-zero.
struct GpsPosition {
    static constexpr cip::Op kOperation = cip::Op::GpsBlock;
    static constexpr cip::Op kExtendedOperation = cip::Op::GpsBlockExtended;

    std::array<std::uint64_t, 3> latitude{};  // degrees, minutes, seconds
    std::uint8_t latitudeRef = 0;             // 'N' or 'S'
    std::array<std::uint64_t, 3> longitude{};
    std::uint8_t longitudeRef = 0;        // 'E' or 'W'
    std::uint64_t altitude = 0;           // metres
    std::uint32_t altitudeRef = 0;        // 0 above sea level, 1 below
    std::uint64_t direction = 0;          // degrees
    std::uint8_t directionRef = 0;        // 'T' true or 'M' magnetic north
    std::array<std::uint32_t, 3> date{};  // year, month, day (UTC)
    std::array<std::uint64_t, 3> time{};  // hour, minute, second (UTC)
    std::string mapDatum;                 // 8-bit text
    // The extended block only.
    std::array<std::uint32_t, 4> version{};
    std::uint32_t status = 0;  // 1 in progress ('A'), 2 interrupted ('V')
};
// The block of the given size (kGpsBlockSize or kGpsBlockExtendedSize).
GpsPosition DecodeGpsPosition(const std::uint8_t* data, std::size_t size, std::size_t blockSize);
// The block's bytes of the given size, header bytes 0-7 zero; a longer map datum is cut to
// what its field holds.
std::vector<std::uint8_t> EncodeGpsPosition(const GpsPosition& position, std::size_t blockSize);

// Within the limits of the block's date (1-9999, 1-12, 1-31) and time (all present, 23:59:59).
bool IsValidGpsDate(const std::array<std::uint32_t, 3>& date);
bool IsValidGpsTime(const std::array<std::uint64_t, 3>& time);
// A packed rational's value; nullopt for a zero denominator.
std::optional<double> RationalValue(std::uint64_t packed);

// The notes record of a movie's location box (operation location-notes).
struct LocationNotes {
    static constexpr cip::Op kOperation = cip::Op::LocationNotes;
    std::array<std::uint8_t, 3> language{};  // three lower-case letters
    std::u16string notes;
    // The box's packed 15-bit language code.
    std::uint16_t LanguageCode() const;
};
LocationNotes DecodeLocationNotes(const std::uint8_t* data, std::size_t size);
inline constexpr std::size_t kLocationNotesMinimumSize = 14;

// The date-taken value query: the file's format code and the date as text.
struct DateTaken {
    static constexpr cip::Op kOperation = cip::Op::DateTakenQuery;
    std::uint32_t format = 0;
    std::u16string text;
};
DateTaken DecodeDateTaken(const std::uint8_t* data, std::size_t size);
inline constexpr std::size_t kDateTakenMinimumSize = 14;

// The GPS values of the EXIF GPS directory (the GPS summary queries). Rationals here are
// numerator, denominator pairs.
struct GpsSummary {
    static constexpr cip::Op kOperation = cip::Op::GpsSummaryQuery;
    static constexpr std::uint8_t kNoAltitudeRef = 0xFF;
    static constexpr std::size_t kFixedSize = 131;  // with an empty map datum

    std::u16string status;
    bool hasTime = false;
    std::uint32_t time[3][2] = {};
    std::u16string date;
    std::u16string latitudeRef;
    std::uint32_t latitude[3][2] = {};
    std::u16string longitudeRef;
    std::uint32_t longitude[3][2] = {};
    std::uint8_t altitudeRef = kNoAltitudeRef;
    std::uint32_t altitude[2] = {};
    std::u16string mapDatum;
};
GpsSummary DecodeGpsSummary(const std::uint8_t* data, std::size_t size);

}  // namespace meridel::records
