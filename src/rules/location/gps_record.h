// The GPS blocks: the fixed 179-byte `GpsRecord` and the 199-byte `GpsRecordExtended` that carry a
// position between the caller's metadata and the binary record, their limits and the helpers that
// every GPS rule shares, and the two callbacks that move a block to and from the EXIF GPS
// directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "meridel/host.h"
#include "meridel/records/location.h"

namespace ipRulesNs {

// Byte layout of the blocks (little-endian, packed). Rationals are stored as their packed 64-bit
// word, so bytes 0-3 of a rational field hold the denominator and bytes 4-7 the numerator.
namespace gps_layout {
inline constexpr std::size_t kLatitude = 8;
inline constexpr std::size_t kLatitudeRef = 32;
inline constexpr std::size_t kLongitude = 33;
inline constexpr std::size_t kLongitudeRef = 57;
inline constexpr std::size_t kAltitude = 58;
inline constexpr std::size_t kAltitudeRef = 66;
inline constexpr std::size_t kDirection = 70;
inline constexpr std::size_t kDirectionRef = 78;
inline constexpr std::size_t kDate = 79;
inline constexpr std::size_t kTime = 91;
inline constexpr std::size_t kMapDatum = 115;
inline constexpr std::size_t kMapDatumField = 64;
inline constexpr std::size_t kVersion = 179;
inline constexpr std::size_t kStatus = 195;
inline constexpr std::size_t kRecordSize = 179;
inline constexpr std::size_t kExtendedSize = 199;
}  // namespace gps_layout

// The longest map datum the block holds: its field keeps a terminating NUL.
inline constexpr std::size_t kMaxMapDatum = gps_layout::kMapDatumField - 1;

// The block's fields: the public layout of the GPS blocks, one type for both sizes (version and
// status are the extended block's only). A rational is present when its denominator is non-zero.
using GpsRecord = meridel::records::GpsPosition;
using GpsRecordExtended = meridel::records::GpsPosition;

// Stores a datum in the block, cut to what its field holds (at most kMaxMapDatum bytes, up to
// a NUL).
void SetMapDatum(GpsRecord* block, std::string_view text);

// The block's bytes, blockSize 179 or 199 (the header bytes 0-7 stay zero).
std::vector<std::uint8_t> PackGpsBlock(const GpsRecordExtended& block, std::size_t blockSize);
// Reads at most blockSize bytes; missing bytes read as zero.
GpsRecordExtended UnpackGpsBlock(const std::uint8_t* data, std::size_t size, std::size_t blockSize);

// Reads the binary record's bytes through the scratch value into a block of blockSize bytes: a
// longer record has only its first blockSize bytes read, a shorter one reads as zero-padded.
[[nodiscard]] CipResult ReadGpsBlock(CipBinaryRecord_i* record, CipVariant_i* value,
                                     std::size_t blockSize, GpsRecordExtended* out);
// Stores the block's bytes at offset 0 of the binary record through the scratch value.
[[nodiscard]] CipResult WriteGpsBlock(CipBinaryRecord_i* record, CipVariant_i* value,
                                      const GpsRecordExtended& block, std::size_t blockSize);

// Limits every GPS rule checks against.
struct GpsLimits {
    static constexpr std::array<std::uint32_t, 3> kDateMinimum = {1, 1, 1};
    static constexpr std::array<std::uint32_t, 3> kDateMaximum = {9999, 12, 31};
    static constexpr std::array<std::uint32_t, 3> kTimeMaximum = {23, 59, 59};
    static constexpr std::array<std::uint32_t, 3> kLatitudeMaximum = {90, 60, 60};
    static constexpr std::array<std::uint32_t, 3> kLongitudeMaximum = {180, 60, 60};
    static constexpr std::array<int, 3> kDateWidths = {4, 2, 2};
    static constexpr std::array<int, 3> kTimeWidths = {2, 2, 2};
    static constexpr std::array<int, 3> kLatitudeWidths = {2, 2, 2};
    static constexpr std::array<int, 3> kLongitudeWidths = {3, 2, 2};
    static constexpr int kVariableWidth = -1;  // the altitude's width
};

// Numerator / denominator; a zero denominator fails with kRuleMalformed.
[[nodiscard]] CipResult RationalToDouble(std::uint64_t rational, double* out);
// Carries the fractions of degrees and minutes down: whole degrees, whole minutes, seconds in
// thousandths. A zero denominator fails with kRuleZeroDmsDenominator.
[[nodiscard]] CipResult CarryDmsFractions(std::array<std::uint64_t, 3>& dms);
// "YYYY:MM:DD" (any separators); another length leaves the three parts 0.
std::array<std::uint32_t, 3> ParseGpsDateStamp(std::string_view text);
// "YYYY:MM:DD", or the empty text when the date does not print in 10 characters.
std::string FormatGpsDateStamp(const std::array<std::uint32_t, 3>& date);
bool IsValidGpsDate(const std::array<std::uint32_t, 3>& date);
bool IsValidGpsTime(const std::array<std::uint64_t, 3>& time);
// References N/S and E/W; with checkValues also present components within the limits.
bool IsValidLatLon(const GpsRecord& block, bool checkValues);
// Brings a direction into [0, 360) degrees.
std::uint64_t NormalizeDirection(std::uint64_t direction);

// Whole-number part of a present rational, or false for a zero denominator.
bool WholePart(std::uint64_t rational, std::uint32_t* out);
// Every component present and its whole part within the maxima.
bool IsWithin(const std::array<std::uint64_t, 3>& value,
              const std::array<std::uint32_t, 3>& maximum);
bool AllPresent(const std::array<std::uint64_t, 3>& value);
inline bool IsLatitudeRef(std::uint8_t ref) {
    return ref == 'N' || ref == 'S';
}
inline bool IsLongitudeRef(std::uint8_t ref) {
    return ref == 'E' || ref == 'W';
}
inline bool IsDirectionRef(std::uint8_t ref) {
    return ref == 'T' || ref == 'M';
}

// `GpsRecord` <-> EXIF GPS directory (operation 0x80000034).
[[nodiscard]] CipResult RuleGpsRecord(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
// `GpsRecordExtended` <-> EXIF GPS directory (operation 0x80000059).
[[nodiscard]] CipResult RuleGpsRecordExtended(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
