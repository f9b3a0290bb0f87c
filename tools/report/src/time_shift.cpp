// Moving a date by a signed span: "[+-][D ]HH:MM[:SS]" parsed into seconds, and dates moved in
// their own text form, every character that is not a date or clock digit kept as it was.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "meridel_report/report.h"

namespace ipReportNs {
namespace {

// Up to maxWidth digits (at least one) from at; advances at.
bool Number(const std::string& text, std::size_t* at, std::size_t maxWidth, std::int64_t* out) {
    std::size_t n = 0;
    *out = 0;
    while (*at < text.size() && n < maxWidth && text[*at] >= '0' && text[*at] <= '9') {
        *out = *out * 10 + (text[*at] - '0');
        ++*at;
        ++n;
    }
    return n > 0 && (*at >= text.size() || text[*at] < '0' || text[*at] > '9');
}

// Exactly width digits at a fixed place.
bool Fixed(const std::string& text, std::size_t at, std::size_t width, int* out) {
    if (at + width > text.size()) return false;
    *out = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        *out = *out * 10 + (text[i] - '0');
    }
    return true;
}

void Write(std::string* text, std::size_t at, std::size_t width, long long value) {
    for (std::size_t i = width; i-- > 0;) {
        (*text)[at + i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Where the digits of a date and its clock sit in a text.
struct Layout {
    std::size_t year = 0, month = 0, day = 0;
    std::optional<std::size_t> hour, minute, second;
};

// "YYYY?MM?DD" or "YYYYMMDD" from 0.
bool DateLayout(const std::string& text, Layout* at) {
    int v = 0;
    if (!Fixed(text, 0, 4, &v)) return false;
    const bool compact = text.size() > 4 && text[4] >= '0' && text[4] <= '9';
    at->month = compact ? 4 : 5;
    at->day = compact ? 6 : 8;
    if (!compact && (text.size() < 10 || text[7] != text[4])) return false;
    return Fixed(text, at->month, 2, &v) && Fixed(text, at->day, 2, &v);
}

// "HH:MM[:SS]" or "HHMMSS" from at.
bool ClockLayout(const std::string& text, std::size_t from, Layout* at) {
    int v = 0;
    if (!Fixed(text, from, 2, &v)) return false;
    at->hour = from;
    if (text.size() > from + 2 && text[from + 2] == ':') {
        at->minute = from + 3;
        if (!Fixed(text, from + 3, 2, &v)) return false;
        if (text.size() > from + 6 && text[from + 5] == ':' && Fixed(text, from + 6, 2, &v))
            at->second = from + 6;
        return true;
    }
    if (!Fixed(text, from + 2, 2, &v) || !Fixed(text, from + 4, 2, &v)) return false;
    at->minute = from + 2;
    at->second = from + 4;
    return true;
}

// Moves the date of `date` and the clock of `clock` (which may be the same text) together.
// Without a clock only whole days of the shift apply.
bool Move(std::string* date, const Layout& d, std::string* clock, const Layout& c,
          std::int64_t seconds) {
    using namespace std::chrono;
    int y = 0, mo = 0, dd = 0, h = 0, mi = 0, s = 0;
    Fixed(*date, d.year, 4, &y);
    Fixed(*date, d.month, 2, &mo);
    Fixed(*date, d.day, 2, &dd);
    const bool timed = clock && c.hour && c.minute;
    if (timed) {
        Fixed(*clock, *c.hour, 2, &h);
        Fixed(*clock, *c.minute, 2, &mi);
        if (c.second) Fixed(*clock, *c.second, 2, &s);
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(dd)}};
    // A zero date ("0000:00:00") or a clock past 23:59:59 is no moment to move.
    if (!ymd.ok() || y == 0 || h > 23 || mi > 59 || s > 59) return false;
    // Without seconds in the text, a shift with seconds cannot be written back.
    if (timed && !c.second && seconds % 60 != 0) return false;
    const std::int64_t span = timed ? seconds : seconds / 86400 * 86400;
    const sys_seconds moved = sys_days(ymd) + hours(h) + minutes(mi) + std::chrono::seconds(s) +
                              std::chrono::seconds(span);
    const sys_days movedDay = floor<days>(moved);
    const year_month_day out{movedDay};
    const hh_mm_ss<std::chrono::seconds> time{moved - movedDay};
    if (int(out.year()) < 1 || int(out.year()) > 9999) return false;
    Write(date, d.year, 4, int(out.year()));
    Write(date, d.month, 2, unsigned(out.month()));
    Write(date, d.day, 2, unsigned(out.day()));
    if (timed) {
        Write(clock, *c.hour, 2, time.hours().count());
        Write(clock, *c.minute, 2, time.minutes().count());
        if (c.second) Write(clock, *c.second, 2, time.seconds().count());
    }
    return true;
}

}  // namespace

std::string ParseTimeShift(const std::string& text, std::int64_t* seconds) {
    static const char* kForm = "expected [+-][D ]HH:MM[:SS], such as +1:00, -0:30:15 or +2 03:00";
    std::size_t at = 0;
    int sign = 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) sign = text[at++] == '-' ? -1 : 1;
    std::int64_t days = 0, h = 0, m = 0, s = 0;
    if (!Number(text, &at, 5, &h)) return kForm;
    if (at < text.size() && text[at] == ' ') {
        // What came first was the day count.
        days = h;
        ++at;
        if (!Number(text, &at, 2, &h)) return kForm;
    }
    if (at >= text.size() || text[at++] != ':' || !Number(text, &at, 2, &m)) return kForm;
    if (at < text.size() && (text[at++] != ':' || !Number(text, &at, 2, &s))) return kForm;
    if (at != text.size()) return kForm;
    if (m > 59 || s > 59) return "minutes and seconds of a shift run 00 to 59";
    *seconds = sign * (((days * 24 + h) * 60 + m) * 60 + s);
    return {};
}

std::optional<std::string> ShiftDateText(const std::string& text, std::int64_t seconds) {
    Layout at;
    if (!DateLayout(text, &at)) return std::nullopt;
    const std::size_t end = at.day + 2;
    if (text.size() > end && (text[end] == ' ' || text[end] == 'T') &&
        !ClockLayout(text, end + 1, &at))
        return std::nullopt;
    std::string out = text;
    if (!Move(&out, at, &out, at, seconds)) return std::nullopt;
    return out;
}

bool ShiftDateAndClock(std::string* date, std::string* clock, std::int64_t seconds) {
    Layout d, c;
    if (!DateLayout(*date, &d)) return false;
    if (clock && !ClockLayout(*clock, 0, &c)) return false;
    std::string newDate = *date, newClock = clock ? *clock : std::string();
    if (!Move(&newDate, d, clock ? &newClock : nullptr, c, seconds)) return false;
    *date = newDate;
    if (clock) *clock = newClock;
    return true;
}

}  // namespace ipReportNs
