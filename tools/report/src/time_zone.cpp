// Offsets of capture times: parsed and written as text, looked up in a zone, inferred from a GPS
// fix. Zones come from the track library's clock zones (the date library over tzdata).
#include "meridel_report/time_zone.h"

#include <chrono>
#include <cstdio>

#include <exception>

#include <date/tz.h>

#include "meridel_track/clock_zone.h"

namespace ipReportNs {
namespace {

// The range is checked first, so a caller may ask for digits past the end and simply get false. On
// a non-digit, *out already holds the digits read so far, so its value counts only after true.
bool Digits(std::string_view text, std::size_t at, std::size_t width, int* out) {
    if (at + width > text.size()) return false;
    *out = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        *out = *out * 10 + (text[i] - '0');
    }
    return true;
}

// Where the zone of a date text starts (its size when it has none); npos when the text has no
// clock "YYYY?MM?DD?HH:MM[:SS[.s...]]" to carry one.
std::size_t ZoneStart(std::string_view text) {
    int v = 0;
    // Sixteen characters make the fixed indexes up to 15 valid. The digits in v are checked and
    // thrown away: ranges are not tested, so a month of 13 passes here.
    if (text.size() < 16 || !Digits(text, 0, 4, &v) || !Digits(text, 5, 2, &v) ||
        !Digits(text, 8, 2, &v) || (text[10] != 'T' && text[10] != ' ') ||
        !Digits(text, 11, 2, &v) || text[13] != ':' || !Digits(text, 14, 2, &v))
        return std::string_view::npos;
    std::size_t at = 16;
    // For "2024-05-01T12:30:15.250Z", at moves from 16 to 19 after the seconds, to 20 after the
    // dot and to 23 after the fraction, where the Z stands.
    if (at < text.size() && text[at] == ':') {
        if (!Digits(text, at + 1, 2, &v)) return std::string_view::npos;
        at += 3;
        if (at < text.size() && text[at] == '.') {
            ++at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
        }
    }
    return at;
}

}  // namespace

const char* MovieTimesName(MovieTimes times) {
    return times == MovieTimes::Local ? "local" : "utc";
}

std::optional<MovieTimes> ParseMovieTimes(std::string_view text) {
    if (text == "utc") return MovieTimes::Utc;
    if (text == "local") return MovieTimes::Local;
    return std::nullopt;
}

// named stays null for a fixed offset; OffsetAtUtc branches on that.
TimeZone::TimeZone(std::unique_ptr<ipTrackNs::ClockZone> zone, const date::time_zone* named)
    : zone_(std::move(zone)), named_(named) {}
TimeZone::~TimeZone() = default;

std::unique_ptr<TimeZone> TimeZone::Parse(const std::string& text, std::string* error) {
    auto zone = ipTrackNs::ClockZone::Parse(text, error);
    if (!zone) return nullptr;
    // A name the clock zone took is in the database: kept for the offset at a UTC moment, which
    // a clock zone answers only for local readings.
    const date::time_zone* named = nullptr;
    // ClockZone::Parse tries this same test first, so both agree on whether the text is an offset
    // or a name. "UTC" counts as an offset and is not looked up.
    if (!ipTrackNs::ParseUtcOffset(text)) {
        try {
            named = date::locate_zone(text);
        } catch (const std::exception&) {
            *error = "'" + text + "' is not a zone the system's time-zone database knows";
            return nullptr;
        }
    }
    return std::unique_ptr<TimeZone>(new TimeZone(std::move(zone), named));
}

long long TimeZone::OffsetAtLocal(long long clockSeconds) const {
    return zone_->OffsetAt(clockSeconds);
}

// Unlike a clock reading, a UTC moment is never ambiguous. In Europe/Paris on 2024-10-27, 00:30
// UTC gives 7200 and 01:30 UTC gives 3600, though both read 02:30 on the clock; OffsetAtLocal
// gives 7200 for that reading.
long long TimeZone::OffsetAtUtc(long long utcSeconds) const {
    // A fixed offset does not depend on its argument, so passing UTC seconds where a clock reading
    // is expected changes nothing.
    if (named_ == nullptr) return zone_->OffsetAt(utcSeconds);
    const date::sys_seconds moment{std::chrono::seconds(utcSeconds)};
    return named_->get_info(moment).offset.count();
}

std::string OffsetText(long long seconds) {
    // Works on the magnitude and drops odd seconds, with the sign written separately: -19800 gives
    // 330 minutes, then "-05:30".
    const long long minutes = (seconds < 0 ? -seconds : seconds) / 60;
    std::string text = seconds < 0 ? "-" : "+";
    const long long h = minutes / 60, m = minutes % 60;
    text += static_cast<char>('0' + h / 10 % 10);
    text += static_cast<char>('0' + h % 10);
    text += ':';
    text += static_cast<char>('0' + m / 10);
    text += static_cast<char>('0' + m % 10);
    return text;
}

// Strict counterpart of OffsetText: exactly six characters with a colon, so "Z" and "+0200" give
// nullopt.
std::optional<int> OffsetSeconds(std::string_view text) {
    int h = 0, m = 0;
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' ||
        !Digits(text, 1, 2, &h) || !Digits(text, 4, 2, &m) || h > 23 || m > 59)
        return std::nullopt;
    const int value = h * 3600 + m * 60;
    return text[0] == '-' ? -value : value;
}

std::optional<int> DateTextOffset(std::string_view text) {
    const std::size_t at = ZoneStart(text);
    // A clock that ends the text has no zone, which is reported the same way as a text without a
    // clock.
    if (at == std::string_view::npos || at >= text.size()) return std::nullopt;
    const std::string_view zone = text.substr(at);
    if (zone == "Z") return 0;
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    int h = 0, m = 0;
    // "+hh:mm" (XMP, QuickTime keys as well) or "+hhmm" (the compact form some keys use).
    const bool colon = zone.size() == 6 && zone[3] == ':';
    // The length test makes the offset fill the whole rest of the text, so trailing characters are
    // refused. In "+0530" the minutes start at index 3, giving 5 * 3600 + 30 * 60 = 19800.
    if (!(colon || zone.size() == 5) || !Digits(zone, 1, 2, &h) ||
        !Digits(zone, colon ? 4 : 3, 2, &m) || h > 23 || m > 59)
        return std::nullopt;
    const int value = h * 3600 + m * 60;
    return zone[0] == '-' ? -value : value;
}

// Replaces whatever follows the clock and leaves the clock digits alone, so nothing is converted:
// "2024-05-01T12:30:15.250Z" with "+02:00" becomes "2024-05-01T12:30:15.250+02:00". The offset is
// inserted unchecked.
std::optional<std::string> WithOffset(std::string_view text, std::string_view offset) {
    const std::size_t at = ZoneStart(text);
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(0, at)) + std::string(offset);
}

std::optional<long long> ClockSeconds(std::string_view text) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Both date separators must be the same character, and text after the seconds, such as a
    // fraction or zone, is ignored.
    if (text.size() < 19 || !Digits(text, 0, 4, &y) || !Digits(text, 5, 2, &mo) ||
        !Digits(text, 8, 2, &d) || !Digits(text, 11, 2, &h) || !Digits(text, 14, 2, &mi) ||
        !Digits(text, 17, 2, &s) || text[13] != ':' || text[16] != ':' ||
        (text[10] != 'T' && text[10] != ' ') || text[4] != text[7] ||
        (text[4] != '-' && text[4] != ':'))
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // ok() refuses dates such as 30 February. A second of 60 is refused too, unlike in
    // ParseClockFields.
    if (y == 0 || !ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return (sys_days(ymd).time_since_epoch().count() * 86400LL) + h * 3600 + mi * 60 + s;
}

std::string ClockText(long long seconds) {
    using namespace std::chrono;
    const sys_seconds t{std::chrono::seconds(seconds)};
    // floor, not truncation, keeps the time of day non-negative before 1970: -1 falls on day -1
    // and prints 1969-12-31T23:59:59.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const int y = int(ymd.year());
    // Outside these years the four-digit form would not hold, so the result is empty.
    if (y < 1 || y > 9999) return {};
    const hh_mm_ss<std::chrono::seconds> clock{t - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", y, unsigned(ymd.month()),
                  unsigned(ymd.day()), int(clock.hours().count()), int(clock.minutes().count()),
                  int(clock.seconds().count()));
    return text;
}

// Takes the clock's lead over GPS time as its zone offset, rounded to the quarter hour; the
// remainder is treated as clock error.
std::optional<long long> InferOffset(long long clockSeconds, long long gpsUtcSeconds) {
    constexpr long long kQuarter = 15 * 60;
    const long long difference = clockSeconds - gpsUtcSeconds;
    const long long magnitude = difference < 0 ? -difference : difference;
    // Rounding the magnitude treats both signs alike, with halves going away from zero. A lead of
    // 7190 seconds gives (7190 + 450) / 900 = 8 quarters, so 7200.
    const long long rounded = (magnitude + kQuarter / 2) / kQuarter * kQuarter;
    const long long offset = difference < 0 ? -rounded : rounded;
    // The limits apply after rounding, so a lead of 14 hours and 400 seconds still yields 14
    // hours.
    if (offset < -12 * 3600 || offset > 14 * 3600) return std::nullopt;
    return offset;
}

}  // namespace ipReportNs
