// Two value queries: the moment a picture was taken as text (`DateRecord`, operation
// 0x40000004) and the GPS values of the EXIF GPS directory (`GpsSummaryRecord`, operations
// 0x40000039 and 0x40000157 to 0x4000015B). Each callback builds its whole record and stores it
// at offset 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "meridel/host.h"

namespace ipRulesNs {

// `DateRecord`: 1, the total size (2 x characters + 14), the file's format code, the date text
// in UTF-16 with a terminating 0.
struct DateRecord {
    std::uint32_t format = 0;
    std::u16string text;
};
std::vector<std::uint8_t> PackDateRecord(const DateRecord& date);
DateRecord UnpackDateRecord(const std::uint8_t* data, std::size_t size);

// An image-property time (seconds since 1970-01-01 in UTC fields) read back as local time of the
// process's time zone, daylight saving decided by the system: the count of seconds as text.
std::u16string LocalTimeText(std::int32_t seconds);

// `GpsSummaryRecord` layout; rationals are numerator first here, unlike the GPS blocks.
namespace gps_summary_layout {
inline constexpr std::size_t kStatus = 12;
inline constexpr std::size_t kHasTime = 16;
inline constexpr std::size_t kTime = 18;
inline constexpr std::size_t kDate = 42;
inline constexpr std::size_t kLatitudeRef = 64;
inline constexpr std::size_t kLatitude = 68;
inline constexpr std::size_t kLongitudeRef = 92;
inline constexpr std::size_t kLongitude = 96;
inline constexpr std::size_t kAltitudeRef = 120;
inline constexpr std::size_t kAltitudeNumerator = 121;
inline constexpr std::size_t kAltitudeDenominator = 125;
inline constexpr std::size_t kMapDatum = 129;
inline constexpr std::size_t kFixedSize = 131;  // with an empty map datum
inline constexpr std::uint8_t kNoAltitudeRef = 0xFF;
}  // namespace gps_summary_layout

struct GpsSummaryRecord {
    std::u16string status;  // at most one character
    bool hasTime = false;
    std::uint32_t time[3][2] = {};  // numerator, denominator
    std::u16string date;            // ten characters or empty
    std::u16string latitudeRef;
    std::uint32_t latitude[3][2] = {};
    std::u16string longitudeRef;
    std::uint32_t longitude[3][2] = {};
    std::uint8_t altitudeRef = gps_summary_layout::kNoAltitudeRef;
    std::uint32_t altitude[2] = {};
    std::u16string mapDatum;
};
std::vector<std::uint8_t> PackGpsSummary(const GpsSummaryRecord& summary);
GpsSummaryRecord UnpackGpsSummary(const std::uint8_t* data, std::size_t size);

// Builds and stores `DateRecord`; mode and value are not looked at.
[[nodiscard]] CipResult RuleDateTimeOriginal(CipMetadataQuery_i* metadata, std::int32_t mode,
                                             CipBinaryRecord_i* record,
                                             CipVariant_i* value) noexcept;
// Builds and stores `GpsSummaryRecord`; mode and value are not looked at.
[[nodiscard]] CipResult RuleGpsSummary(CipMetadataQuery_i* metadata, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
