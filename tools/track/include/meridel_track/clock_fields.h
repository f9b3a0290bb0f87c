// The fields of a camera clock reading, as written (no zone).
#pragma once

#include <optional>
#include <string_view>

namespace ipTrackNs {

struct ClockFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "YYYY-MM-DDTHH:MM:SS" (also EXIF's "YYYY:MM:DD HH:MM:SS", and a space for the T) of a real
// moment; what follows the seconds is not read. nullopt otherwise.
std::optional<ClockFields> ParseClockFields(std::string_view text);

}  // namespace ipTrackNs
