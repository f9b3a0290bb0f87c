// Capture time record (operation 0x8000000D): the moment of capture as seconds since
// 1970-01-01 00:00:00 of the camera's clock reading, from the EXIF date and time text or the
// image property directory's capture time, and the float 0.0 that follows it.
#pragma once

#include <cstdint>
#include <string_view>

#include "meridel/host.h"

namespace ipRulesNs {

// Seconds since 1970-01-01 00:00:00 of a calendar reading taken as UTC; fields outside their
// usual range carry over as in a calendar (month 13 is January of the next year, day 32 the
// first of the next month). Independent of the process's time zone.
std::int64_t SecondsFromCivil(std::int64_t year, std::int64_t month, std::int64_t day,
                              std::int64_t hour, std::int64_t minute, std::int64_t second);

// The capture time of an EXIF date and time text "YYYY:MM:DD HH:MM:SS". Result codes: 0;
// 0xC0230084 for a year below 1990, a text that ends before its six fields, or a time past the
// 32-bit count; 0xC023C003 for a field that is not a number.
[[nodiscard]] CipResult CaptureSecondsFromExifText(std::u16string_view text,
                                                   std::uint32_t* seconds) noexcept;

// Source callback of "/$(EXIF)/{ushort=0x9003}": the date text to the 8-byte capture time.
[[nodiscard]] CipResult RuleCaptureDateTimeExif(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                CipBinaryRecord_i* record,
                                                CipVariant_i* value) noexcept;
// Source callback of "/ImageProp/{uint=0x180e}": three 32-bit items (time, offset, unused) to
// the 8-byte capture time.
[[nodiscard]] CipResult RuleCaptureDateTimeImageProp(CipMetadataQuery_i* metadata,
                                                     std::int32_t mode, CipBinaryRecord_i* record,
                                                     CipVariant_i* value) noexcept;
// Group callback of offset 16: writes the float 0.0 there, whatever the mode.
[[nodiscard]] CipResult RuleCaptureTimeZero(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
