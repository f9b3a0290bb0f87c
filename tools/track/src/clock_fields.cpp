/*
 * Reads the first 19 characters of a date text into separate fields, checking the layout first,
 * then the digits, then the calendar ranges, so that a returned value names a possible date and
 * time.
 */
#include "meridel_track/clock_fields.h"

namespace ipTrackNs {
namespace {

// Does no bounds check: the caller must have made sure that the text reaches at + count.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int* out) {
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    *out = v;
    return true;
}

// month must be 1 to 12, as it indexes the table.
int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<ClockFields> ParseClockFields(std::string_view text) {
    if (text.size() < 19) return std::nullopt;
    const char dateSep = text[4];
    if ((dateSep != '-' && dateSep != ':') || text[7] != dateSep) return std::nullopt;
    if ((text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    ClockFields c;
    if (!Digits(text, 0, 4, &c.year) || !Digits(text, 5, 2, &c.month) ||
        !Digits(text, 8, 2, &c.day) || !Digits(text, 11, 2, &c.hour) ||
        !Digits(text, 14, 2, &c.minute) || !Digits(text, 17, 2, &c.second))
        return std::nullopt;
    // The month is tested before DaysIn uses it. Second 60 is let through for leap seconds.
    if (c.year < 1 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > DaysIn(c.year, c.month) ||
        c.hour > 23 || c.minute > 59 || c.second > 60)
        return std::nullopt;
    return c;
}

}  // namespace ipTrackNs
