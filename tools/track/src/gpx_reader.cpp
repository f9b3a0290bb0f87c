/*
 * Streams GPX bytes through expat and collects the timed track points, and converts between ISO
 * time texts and epoch seconds. ReadGpx passes a Reader to the callbacks as user data: start tags
 * push names and open a point, character data gathers in a buffer, and end tags interpret the
 * buffer and file the finished point as kept, untimed or invalid. The handlers do not stop the
 * parser; a wrong root is noted in the result's error, which ReadGpx checks after each piece.
 */
#include "meridel_track/gpx_reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <expat.h>

#include "meridel_track/clock_fields.h"
#include "meridel_track/clock_zone.h"

namespace ipTrackNs {
namespace {

constexpr std::size_t kMaxText = 128;  // longer <time> or <ele> texts are not times or heights

// Days since 1970-01-01 in the Gregorian calendar. Years are counted from March, so the leap day
// comes last, and grouped in 400-year eras of 146097 days. For 1970-01-01, y becomes 1969, era 4,
// yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
long long DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::optional<double> ParseNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    // from_chars accepts neither leading spaces nor a plus sign, hence the trimming.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must use up the whole text. from_chars also reads "inf" and "nan", which isfinite
    // refuses.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The local name of an element, with or without its namespace (expat gives "URI NAME").
std::string_view LocalName(const XML_Char* name) {
    std::string_view full(name);
    const std::size_t space = full.rfind(' ');
    return space == std::string_view::npos ? full : full.substr(space + 1);
}

// Elements of a foreign namespace get an empty name in OnStart, so an extension's own "time" or
// "trkpt" cannot pass for a GPX one.
bool GpxNamespace(const XML_Char* name) {
    std::string_view full(name);
    const std::size_t space = full.rfind(' ');
    if (space == std::string_view::npos) return true;  // no namespace: read as GPX
    const std::string_view uri = full.substr(0, space);
    return uri == "http://www.topografix.com/GPX/1/0" || uri == "http://www.topografix.com/GPX/1/1";
}

// Parse state shared by the three callbacks for one ReadGpx call. The fields from
// pointCoordinatesOk to point, and time and elevation, are meaningful only while a trkpt is open.
struct Reader {
    GpxRead* out = nullptr;
    std::size_t segment = 0;
    std::vector<std::string> stack;  // element local names from the root; "" foreign
    bool rootSeen = false;
    bool inPoint = false;
    bool pointCoordinatesOk = false;
    TrackPoint point;
    std::string text;
    bool textOverflow = false;
    std::optional<double> time;
    std::optional<double> elevation;

    // Where the element being opened sits: gpx/trk/trkseg/trkpt[/ele|/time].
    bool Under(std::initializer_list<std::string_view> path) const {
        if (stack.size() != path.size()) return false;
        std::size_t i = 0;
        for (std::string_view p : path)
            if (stack[i++] != p) return false;
        return true;
    }
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* r = static_cast<Reader*>(data);
    const std::string_view local = GpxNamespace(name) ? LocalName(name) : std::string_view();
    if (!r->rootSeen) {
        r->rootSeen = true;
        if (local != "gpx") {
            r->out->error = "not a GPX file (the root element is not gpx)";
        }
    }
    if (local == "trkseg" && r->Under({"gpx", "trk"})) {
        // The counter starts at firstSegment, so its old value is this segment's number. Empty
        // segments use up a number too.
        r->segment = r->out->segments++;
    } else if (local == "trkpt" && r->Under({"gpx", "trk", "trkseg"})) {
        r->inPoint = true;
        r->point = TrackPoint{};
        r->point.segment = r->segment;
        // Cleared for each point, or one without a time would inherit its predecessor's.
        r->time.reset();
        r->elevation.reset();
        std::optional<double> lat, lon;
        // expat passes attributes as alternating names and values, ended by a null name.
        for (const XML_Char** a = attributes; a && a[0]; a += 2) {
            const std::string_view key(a[0]);
            if (key == "lat") lat = ParseNumber(a[1]);
            if (key == "lon") lon = ParseNumber(a[1]);
        }
        r->pointCoordinatesOk =
            lat && lon && *lat >= -90 && *lat <= 90 && *lon >= -180 && *lon <= 180;
        if (r->pointCoordinatesOk) {
            r->point.latitude = *lat;
            r->point.longitude = *lon;
        }
    }
    // Pushed only after the path tests, since Under expects the stack to hold just the ancestors
    // of the new element.
    r->stack.emplace_back(local);
    r->text.clear();
    r->textOverflow = false;
}

void OnEnd(void* data, const XML_Char*) {
    auto* r = static_cast<Reader*>(data);
    if (r->stack.empty()) return;
    const std::string local = std::move(r->stack.back());
    // inPoint is set only for gpx/trk/trkseg/trkpt, so depth 5 means a direct child of the point;
    // elements nested inside extensions lie deeper.
    const bool pointChild = r->inPoint && r->stack.size() == 5;
    // An overlong text leaves its field as it was, so a point whose only time is overlong counts
    // as untimed. If a child is repeated, the last one read decides.
    if (pointChild && !r->textOverflow) {
        if (local == "time") r->time = ParseIsoTime(r->text);
        if (local == "ele") r->elevation = ParseNumber(r->text);
    }
    r->stack.pop_back();
    // The trkpt itself has just been popped, so three names remain.
    if (local == "trkpt" && r->inPoint && r->stack.size() == 3) {
        r->inPoint = false;
        // Coordinates are judged first, so a point that lacks both position and time is counted
        // once, as invalid.
        if (!r->pointCoordinatesOk) {
            ++r->out->invalid;
        } else if (!r->time) {
            ++r->out->untimed;
        } else {
            r->point.time = *r->time;
            r->point.elevation = r->elevation;
            r->out->points.push_back(r->point);
        }
    }
    r->text.clear();
}

void OnText(void* data, const XML_Char* s, int len) {
    auto* r = static_cast<Reader*>(data);
    if (!r->inPoint || r->textOverflow) return;
    // expat may deliver one text in several calls, so the limit applies to the running total.
    // Crossing it discards the text as a whole instead of parsing a truncated one.
    if (r->text.size() + static_cast<std::size_t>(len) > kMaxText) {
        r->textOverflow = true;
        return;
    }
    r->text.append(s, static_cast<std::size_t>(len));
}

}  // namespace

std::optional<double> ParseIsoTime(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' ||
                             text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\t'))
        text.remove_suffix(1);
    // ISO 8601's own form: dashes in the date.
    if (text.size() < 19 || text[4] != '-') return std::nullopt;
    const std::optional<ClockFields> c = ParseClockFields(text);
    if (!c) return std::nullopt;
    std::size_t at = 19;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        ++at;
        const std::size_t start = at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
            fraction += (text[at] - '0') * scale;
        // A dot must be followed by at least one digit.
        if (at == start) return std::nullopt;
    }
    long offset = 0;
    if (at < text.size()) {
        // The zone must fill the rest of the text, so trailing characters make the time
        // unreadable.
        const std::optional<int> zone = ParseUtcOffset(text.substr(at));
        if (!zone) return std::nullopt;
        offset = *zone;
    }
    const long long days =
        DaysFromCivil(c->year, static_cast<unsigned>(c->month), static_cast<unsigned>(c->day));
    // The offset is subtracted to reach UTC: "1970-01-01T01:00:00.5+01:00" gives 3600 - 3600 + 0.5
    // = 0.5. A second of 60 runs on into the next minute.
    return static_cast<double>(days * 86400 + c->hour * 3600LL + c->minute * 60LL + c->second -
                               offset) +
           fraction;
}

std::string FormatUtc(double time) {
    const long long t = static_cast<long long>(std::floor(time));
    // Integer division truncates toward zero, so negative times are shifted first to round down: t
    // = -1 gives day -1 and rest 86399, that is 23:59:59.
    long long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    long long rest = t - days * 86400;
    // Civil date from days since the epoch.
    days += 719468;
    // Inverse of DaysFromCivil. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence
    // month 1, day 1 and, after the January and February correction, year 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m, d, rest / 3600,
                  rest / 60 % 60, rest % 60);
    return text;
}

GpxRead ReadGpx(std::string_view bytes, std::size_t firstSegment) {
    GpxRead result;
    result.segments = firstSegment;
    // The separator must stay a space, as LocalName and GpxNamespace split on it.
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    if (parser == nullptr) {
        result.error = "out of memory";
        return result;
    }
    Reader reader;
    reader.out = &result;
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    // Feed in pieces: XML_Parse takes an int length.
    constexpr std::size_t kPiece = 1 << 20;
    bool parsed = true;
    std::size_t at = 0;
    // The body runs once even for empty input, so the parser still gets its final call and can
    // report the missing document.
    do {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        const bool last = at + n == bytes.size();
        if (XML_Parse(parser, bytes.data() + at, static_cast<int>(n), last ? 1 : 0) !=
            XML_STATUS_OK) {
            parsed = false;
            break;
        }
        at += n;
        // A wrong root ends the read after the current piece instead of parsing the rest.
        if (!result.error.empty()) break;
    } while (at < bytes.size());
    if (!parsed) {
        // The line and error code must be read before the parser is freed. A syntax error replaces
        // any root error noted in the same piece.
        result.error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                       XML_ErrorString(XML_GetErrorCode(parser));
    } else if (result.error.empty() && !reader.rootSeen) {
        result.error = "not a GPX file (no elements)";
    }
    XML_ParserFree(parser);
    // Back to the number of segments in this input alone; the points keep their shifted numbers.
    result.segments -= firstSegment;
    if (!result.error.empty()) {
        // No partial track is returned: points gathered before the error are dropped, while the
        // counters keep their values.
        result.points.clear();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace ipTrackNs
