// Camera clock readings to UTC: a fixed offset ("+02:00") or a named zone with its
// daylight-saving rules ("Europe/Paris", from the system's time-zone database).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ipTrackNs {

// "+HH:MM", "-HH:MM:SS", "+HHMM", "Z" as signed seconds; nullopt otherwise.
std::optional<int> ParseUtcOffset(std::string_view text);

// "[+-]HH:MM:SS" or "[+-]HH:MM" or "[+-]SS" as signed seconds, hours unbounded; nullopt otherwise.
std::optional<long> ParseSignedDuration(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS" (a clock reading, no zone) as seconds since the epoch as if in UTC.
std::optional<long long> ParseClockReading(std::string_view text);

class ClockZone {
  public:
    // A fixed offset ("+02:00", "Z", "UTC") or a zone name; nullptr with *error when neither.
    static std::unique_ptr<ClockZone> Parse(const std::string& text, std::string* error);
    virtual ~ClockZone() = default;
    // The UTC moment of a clock reading (seconds as from ParseClockReading). A reading that
    // occurs twice (clocks set back) takes the earlier; one that never occurs (clocks set
    // forward) takes the offset before the change.
    virtual long long ToUtc(long long clockSeconds) const = 0;
    // The offset in seconds that applied to a clock reading (as ToUtc chose it).
    long long OffsetAt(long long clockSeconds) const { return clockSeconds - ToUtc(clockSeconds); }
};

}  // namespace ipTrackNs
