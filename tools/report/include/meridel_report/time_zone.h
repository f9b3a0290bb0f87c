// Time zones of capture times: offsets as text, the offset a zone gives a clock reading, the
// offset a GPS fix implies for the camera's clock, and how movie header times are read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}
namespace ipTrackNs {
class ClockZone;
}

namespace ipReportNs {

// How a movie's header times (seconds since 1904) are read and written: as UTC, which is what
// the format says, or as the camera clock's local reading, which many cameras write.
enum class MovieTimes { Utc, Local };
// "utc" or "local".
const char* MovieTimesName(MovieTimes times);
std::optional<MovieTimes> ParseMovieTimes(std::string_view text);

// A zone given by the user: a fixed offset ("+02:00", "-0530", "Z") or a zone name with its
// daylight-saving rules ("Europe/Paris").
class TimeZone {
  public:
    // nullptr with *error when the text is neither.
    static std::unique_ptr<TimeZone> Parse(const std::string& text, std::string* error);
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;
    // The offset in seconds east of UTC in force at a local clock reading (seconds since 1970
    // of the reading taken as UTC). A reading that occurs twice takes the first; one that never
    // occurs takes the offset before the change.
    long long OffsetAtLocal(long long clockSeconds) const;
    // The offset in force at a UTC moment.
    long long OffsetAtUtc(long long utcSeconds) const;

  private:
    TimeZone(std::unique_ptr<ipTrackNs::ClockZone> zone, const date::time_zone* named);
    std::unique_ptr<ipTrackNs::ClockZone> zone_;
    const date::time_zone* named_;  // the database's zone of a name; null for a fixed offset
};

// "+02:00", "-05:30", "+00:00" of an offset in seconds east of UTC (whole minutes; seconds are
// dropped towards zero, as EXIF and XMP have no place for them).
std::string OffsetText(long long seconds);
// An offset alone, "+hh:mm" or "-hh:mm" (the EXIF OffsetTime form), as seconds; nullopt for
// anything else (a blank "   :  " included).
std::optional<int> OffsetSeconds(std::string_view text);
// The offset that ends a date text: "Z", "+hh:mm" or "-hh:mm" after the clock and any
// sub-seconds ("2020-01-02T03:04:05.12+01:00"); nullopt when the text carries none.
std::optional<int> DateTextOffset(std::string_view text);
// The date text with its offset replaced by (or given) offset; the clock and sub-seconds kept.
// nullopt when the text has no clock (a date alone holds no zone).
std::optional<std::string> WithOffset(std::string_view text, std::string_view offset);

// "YYYY-MM-DDTHH:MM:SS" or "YYYY:MM:DD HH:MM:SS" (anything after the seconds ignored) as seconds
// since 1970 of the reading taken as UTC; nullopt when it is no real moment.
std::optional<long long> ClockSeconds(std::string_view text);
// Seconds since 1970 as "YYYY-MM-DDTHH:MM:SS"; empty outside the years 0001 to 9999.
std::string ClockText(long long seconds);

// The camera clock's offset implied by a GPS fix: the clock's reading minus the fix's UTC time,
// rounded to the nearest 15 minutes (halves away from zero). nullopt when the result is no
// offset a place uses (beyond -12:00 or +14:00): the clock or the fix is wrong.
std::optional<long long> InferOffset(long long clockSeconds, long long gpsUtcSeconds);

}  // namespace ipReportNs
