/*
 * Turns offset and zone texts into objects that map a camera's clock reading to UTC.
 * ClockZone::Parse picks the kind: text that ParseUtcOffset accepts becomes a fixed shift, and
 * other text is looked up by name in the time-zone database. Callers then use ToUtc, or OffsetAt,
 * which derives the offset from it. The remaining parsers handle signed durations and bare clock
 * readings, the latter through ParseIsoTime.
 */
#include "meridel_track/clock_zone.h"

#include <chrono>
#include <exception>

#include <date/tz.h>

#include "meridel_track/gpx_reader.h"

namespace ipTrackNs {
namespace {

bool TwoDigits(std::string_view text, std::size_t at, int* out) {
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' ||
        text[at + 1] > '9')
        return false;
    *out = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

class FixedZone : public ClockZone {
  public:
    explicit FixedZone(int offset) : offset_(offset) {}
    long long ToUtc(long long clockSeconds) const override { return clockSeconds - offset_; }

  private:
    int offset_;
};

// Holds a pointer into the date library's database and does not own it.
class NamedZone : public ClockZone {
  public:
    explicit NamedZone(const date::time_zone* zone) : zone_(zone) {}
    long long ToUtc(long long clockSeconds) const override {
        const date::local_seconds local{std::chrono::seconds(clockSeconds)};
        // earliest: of a repeated hour the first pass; of a skipped hour the offset before it.
        const date::local_info info = zone_->get_info(local);
        // For a skipped reading, first is the period before the change: 02:30 in Europe/Paris on
        // 2024-03-31 uses +01:00 and becomes 01:30 UTC.
        return clockSeconds - info.first.offset.count();
    }

  private:
    const date::time_zone* zone_;
};

}  // namespace

// Minutes and seconds are optional, so "+02" is accepted. The colon before the minutes may be
// missing, but the one before the seconds may not. "-0330" reads h = 3 and m = 30 and gives
// -12600.
std::optional<int> ParseUtcOffset(std::string_view text) {
    if (text == "Z" || text == "UTC" || text == "utc") return 0;
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
    int h = 0, m = 0, s = 0;
    if (!TwoDigits(text, 1, &h)) return std::nullopt;
    std::size_t at = 3;
    if (at < text.size()) {
        if (text[at] == ':') ++at;
        if (!TwoDigits(text, at, &m)) return std::nullopt;
        at += 2;
        if (at < text.size()) {
            if (text[at] != ':' || !TwoDigits(text, at + 1, &s) || at + 3 != text.size())
                return std::nullopt;
        }
    }
    if (h > 18 || m > 59 || s > 59) return std::nullopt;
    const int value = h * 3600 + m * 60 + s;
    return text[0] == '-' ? -value : value;
}

// The number of parts decides the unit: "90" is 90 seconds, while "-1:30" is hours and minutes,
// -5400 seconds.
std::optional<long> ParseSignedDuration(std::string_view text) {
    long sign = 1;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    long parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t at = 0;
    while (true) {
        // Reached at the start and after each colon, so an empty part, a trailing colon or a
        // fourth part is refused.
        if (count == 3 || at >= text.size() || text[at] < '0' || text[at] > '9')
            return std::nullopt;
        long v = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            if (v > 100000000) return std::nullopt;
            v = v * 10 + (text[at] - '0');
        }
        parts[count++] = v;
        if (at == text.size()) break;
        if (text[at] != ':') return std::nullopt;
        ++at;
    }
    long seconds = 0;
    if (count == 1) seconds = parts[0];
    if (count == 2) seconds = parts[0] * 3600 + parts[1] * 60;
    if (count == 3) seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    // With two or three parts, those after the first must stay below 60; a lone number of seconds
    // has no such limit.
    if (count > 1 && (parts[count - 1] > 59 || (count == 3 && parts[1] > 59))) return std::nullopt;
    return sign * seconds;
}

std::optional<long long> ParseClockReading(std::string_view text) {
    // Exactly 19 characters leave no room for a fraction or zone, so the result is a whole number
    // and the cast loses nothing.
    if (text.size() != 19) return std::nullopt;
    const std::optional<double> t = ParseIsoTime(text);
    if (!t) return std::nullopt;
    return static_cast<long long>(*t);
}

std::unique_ptr<ClockZone> ClockZone::Parse(const std::string& text, std::string* error) {
    if (const std::optional<int> offset = ParseUtcOffset(text))
        return std::make_unique<FixedZone>(*offset);
    // A leading sign means a malformed offset, so it is refused without a database lookup.
    if (text.empty() || text[0] == '+' || text[0] == '-') {
        *error = "'" + text + "' is not an offset (+HH:MM) or a zone name (Europe/Paris)";
        return nullptr;
    }
    // locate_zone throws for an unknown name; callers get nullptr and *error instead.
    try {
        return std::make_unique<NamedZone>(date::locate_zone(text));
    } catch (const std::exception&) {
        *error = "'" + text +
                 "' is not an offset (+HH:MM) or a zone name the system's time-zone "
                 "database knows";
        return nullptr;
    }
}

}  // namespace ipTrackNs
