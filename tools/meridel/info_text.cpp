/*
 * Renders a JSON report as aligned lines. InfoText reads the members in a fixed order, small
 * helpers turn numbers into degrees, stars or fractions of a second, and each result becomes a row
 * in a Lines object, which is laid out only at the end, when all widths are known. Depending on
 * the field, a missing value drops its row or, with all set, shows a dash. The report is const and
 * read with operator[], so keys read that way must exist, with null for no value; sources and its
 * error are tested with contains first.
 */
#include "info_text.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace meridel_tool {
namespace {

using ipReportNs::Json;

// snprintf cuts the text at the buffer's size, so a huge value loses digits but can't write past
// the end.
std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A number without trailing zeros: 35.5, 4, 0.004.
std::string Plain(double v) {
    char text[64];
    // Six significant digits: 35.50 gives "35.5", and from a million up the form changes to an
    // exponent, 1234567 giving "1.23457e+06".
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string Angle(double degrees, char positive, char negative) {
    const double a = std::fabs(degrees);
    int d = static_cast<int>(a);
    int m = static_cast<int>((a - d) * 60);
    double s = ((a - d) * 60 - m) * 60;
    // From 59.995 on, two decimals would print as 60.00, so the seconds carry into the minutes and
    // those, at 60, into the degrees: 9.99999999 shows as 10°00'00.00" and not 9°59'60.00".
    if (s >= 59.995) {
        s = 0;
        if (++m == 60) {
            m = 0;
            ++d;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d°%02d'%05.2f\" %c", d, m, s,
                  degrees < 0 ? negative : positive);
    return text;
}

// Halves round up to a full star, while the number behind keeps the fraction: 3.5 shows four
// filled stars and "(3.5)". The cap at 5 keeps the fill within the row of five; a rating of 7
// fills all five and still prints "(7)".
std::string Stars(double rating) {
    if (rating < 0) return "rejected (" + Plain(rating) + ")";
    const int full = static_cast<int>(std::lround(std::min(rating, 5.0)));
    std::string text;
    for (int i = 0; i < 5; ++i)
        text += i < full ? "★" : "☆";
    return text + " (" + Plain(rating) + ")";
}

std::string Seconds(double t) {
    if (t >= 0.3 || t <= 0) return Plain(t) + " s";
    return "1/" + Plain(std::round(1.0 / t)) + " s";
}

// Strings come out without the JSON quotes; other values as JSON, so null gives the word "null".
std::string Text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

// Holds the rows until str is called, because no line can be padded before the longest name and
// value are known.
class Lines {
  public:
    void add(std::string name, std::string value, std::string operation) {
        rows_.push_back({std::move(name), std::move(value), std::move(operation)});
    }
    std::string str(const std::string& heading) const {
        std::size_t width = 0, valueWidth = 0;
        for (const auto& r : rows_) {
            width = std::max(width, r.name.size());
            valueWidth = std::max(valueWidth, Columns(r.value));
        }
        // The cap stops one long description from pushing the bracketed operations of all the
        // other rows far to the right. A value wider than the column just gets two spaces before
        // its bracket.
        valueWidth = std::min<std::size_t>(valueWidth, 60);
        std::string out = heading + "\n";
        for (const auto& r : rows_) {
            std::string line =
                "  " + r.name + ":" + std::string(width - r.name.size() + 1, ' ') + r.value;
            if (!r.operation.empty()) {
                // With a value column of 25, a value of 10 columns gets 15 + 2 = 17 spaces. The
                // comparison comes before the subtraction because these are unsigned and would
                // wrap around.
                const std::size_t used = Columns(r.value);
                line += std::string(used < valueWidth ? valueWidth - used + 2 : 2, ' ') + "[" +
                        r.operation + "]";
            }
            out += line + "\n";
        }
        return out;
    }

  private:
    // Characters on screen: UTF-8 continuation bytes take no column.
    static std::size_t Columns(const std::string& s) {
        // Continuation bytes have the bit form 10xxxxxx, which the mask 0xC0 singles out: "35°" is
        // four bytes but counts three.
        std::size_t n = 0;
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return n;
    }
    struct Row {
        std::string name, value, operation;
    };
    std::vector<Row> rows_;
};

}  // namespace

std::string InfoText(const Json& r, bool all) {
    Lines lines;
    // For fields that need only one line: null and the empty list both count as missing. The
    // caller has built text by then, whatever the value is, so that expression must cope with null
    // itself.
    auto add = [&](const char* name, const Json& value, std::string text, const char* op) {
        if (value.is_null() || (value.is_array() && value.empty())) {
            if (all) lines.add(name, "-", "");
            return;
        }
        lines.add(name, std::move(text), op);
    };
    const Json& gps = r["gps"];
    if (gps.is_object()) {
        const double lat = gps["latitude"].get<double>(), lon = gps["longitude"].get<double>();
        lines.add("position",
                  Angle(lat, 'N', 'S') + ", " + Angle(lon, 'E', 'W') + " (" + Fixed(lat, 6) + ", " +
                      Fixed(lon, 6) + ")",
                  "gps-block");
        if (!gps["altitude"].is_null()) {
            const double alt = gps["altitude"].get<double>();
            lines.add("altitude",
                      Plain(std::fabs(alt)) + " m " + (alt < 0 ? "below" : "above") + " sea level",
                      "gps-block");
        }
        if (!gps["time_utc"].is_null()) {
            // Expects the form 2024-05-01T10:20:30Z: index 10 is the T, and the last character,
            // the Z, is dropped because " UTC" takes its place. A shorter text would make t[10]
            // write out of bounds.
            std::string t = gps["time_utc"].get<std::string>();
            t[10] = ' ';
            t.pop_back();
            lines.add("gps time", t + " UTC", "gps-block");
        }
        if (!gps["direction"].is_null())
            lines.add("direction", Plain(gps["direction"].get<double>()) + "°", "gps-block");
    } else if (all) {
        lines.add("position", "-", "");
    }
    if (r["capture_time"].is_string()) {
        std::string t = r["capture_time"].get<std::string>();
        // Same swap of the T, but nothing is cut from the end: the camera clock's reading carries
        // no Z.
        t[10] = ' ';
        lines.add("captured", t + " (camera clock)", "capture-time");
    } else if (all) {
        lines.add("captured", "-", "");
    }
    // The UTC moment only where an offset is known (or a movie header holds UTC), with where it
    // came from.
    if (r["capture_time_utc"].is_string()) {
        std::string utc = r["capture_time_utc"].get<std::string>();
        utc[10] = ' ';
        utc.pop_back();
        const std::string source = r["capture_time_utc_source"].get<std::string>();
        // Collects the origin in parts, such as "movie header, offset +02:00" or "offset +02:00,
        // from --tz". The last two additions begin with a comma and so count on the offset being
        // there already.
        std::string how = source == "movie-header" ? "movie header" : "";
        if (r["capture_time_offset"].is_string()) {
            if (!how.empty()) how += ", ";
            how += "offset " + r["capture_time_offset"].get<std::string>();
        }
        if (source == "gps-inferred") how += ", inferred from the GPS time";
        if (source == "zone") how += ", from --tz";
        lines.add("in UTC", utc + " UTC (" + how + ")", "capture-time");
    }
    if (!r["orientation"].is_null()) {
        // rotation is read unguarded, so it must be a number whenever orientation is one.
        const int code = r["orientation"].get<int>();
        const int rotation = r["rotation"].get<int>();
        lines.add("orientation",
                  std::to_string(code) +
                      (rotation == 0 ? " (upright)"
                                     : " (turn " + std::to_string(rotation) + "° clockwise)"),
                  "orientation");
    } else if (all) {
        lines.add("orientation", "-", "");
    }
    add("size", r["width"],
        r["width"].is_null() ? "" : Text(r["width"]) + " × " + Text(r["height"]) + " pixels",
        "image-size");
    const Json& thumb = r["thumbnail"];
    add("thumbnail", thumb,
        thumb.is_null() ? "" : Text(thumb["width"]) + " × " + Text(thumb["height"]) + " pixels",
        "thumbnail-size");
    // The null test can't be left to add: the argument is evaluated before the call, and
    // get<double> throws on null.
    add("rating", r["rating"], r["rating"].is_null() ? "" : Stars(r["rating"].get<double>()),
        "rating");
    std::string keywords;
    // Looping over a null value runs zero times, so a report without keywords needs no test here;
    // add then sees the null and treats the field as missing.
    for (const Json& k : r["keywords"])
        keywords += (keywords.empty() ? "" : ", ") + k.get<std::string>();
    add("keywords", r["keywords"], keywords, "subjects");
    add("description", r["description"], r["description"].is_null() ? "" : Text(r["description"]),
        "description");
    // Numbers the regions from 1 and afterwards tells whether there were any, which decides on the
    // dash.
    std::size_t n = 0;
    for (const Json& region : r["regions"]) {
        lines.add("region " + std::to_string(++n),
                  region["type"].get<std::string>() +
                      (region["name"].is_null() ? "" : " \"" + Text(region["name"]) + "\"") +
                      " at x " + Plain(region["x"].get<double>()) + ", y " +
                      Plain(region["y"].get<double>()) + ", " + Plain(region["w"].get<double>()) +
                      " × " + Plain(region["h"].get<double>()),
                  "image-regions");
    }
    if (n == 0 && all) lines.add("regions", "-", "");
    // For a null value Text yields "null", but add drops that text, so these four calls need no
    // test of their own.
    add("make", r["make"], Text(r["make"]), "maker-name");
    add("model", r["model"], Text(r["model"]), "model-name");
    add("serial", r["serial"], Text(r["serial"]), "body-serial-number");
    add("owner", r["owner"], Text(r["owner"]), "camera-owner-query");
    const Json& x = r["exposure"];
    if (x.is_object()) {
        std::string text;
        auto part = [&](const std::string& p) { text += (text.empty() ? "" : ", ") + p; };
        if (!x["time"].is_null()) part(Seconds(x["time"].get<double>()));
        if (!x["f_number"].is_null()) part("f/" + Plain(x["f_number"].get<double>()));
        if (!x["iso"].is_null()) part("ISO " + Text(x["iso"]));
        if (!x["focal_length"].is_null()) part(Plain(x["focal_length"].get<double>()) + " mm");
        if (!x["bias"].is_null()) {
            const double b = x["bias"].get<double>();
            // Negative numbers bring their own sign, so only a plus is added: 0.333 gives "+0.33
            // EV" and 0 gives "0.00 EV".
            part((b > 0 ? "+" : "") + Fixed(b, 2) + " EV");
        }
        if (!x["flash"].is_null()) part("flash " + Text(x["flash"]));
        lines.add("exposure", text, "exposure-time, f-number, ...");
    } else if (all) {
        lines.add("exposure", "-", "");
    }
    if (all) {
        for (const auto& [op, fields] : r["records"].items()) {
            for (const auto& [field, value] : fields.items())
                lines.add(field, Text(value), op);
        }
    }
    // A merged sidecar: the fields whose values it gave.
    if (r.contains("sources") && r["sources"].is_object()) {
        // Turns the field-to-source list around so that each sidecar gets one line: if rating and
        // keywords both came from one sidecar, they share its line. Fields whose source is "file"
        // are left out, and "error" is skipped because it holds a message and no source.
        std::map<std::string, std::string> given;  // sidecar -> its fields
        for (const auto& [key, source] : r["sources"].items())
            if (key != "error" && source != "file") {
                std::string& fields = given[source.get<std::string>()];
                fields += (fields.empty() ? "" : ", ") + key;
            }
        for (const auto& [sidecar, fields] : given)
            lines.add("sidecar", sidecar + " (" + fields + ")", "");
        if (r["sources"].contains("error"))
            lines.add("sidecar", "not read: " + Text(r["sources"]["error"]), "");
    }
    const std::string heading = "== " + Text(r["file"]) + " (" + Text(r["format_name"]) +
                                ", format " + Text(r["format"]) + ", " +
                                std::to_string(r["records"].size()) + " records)";
    return lines.str(heading);
}

}  // namespace meridel_tool
