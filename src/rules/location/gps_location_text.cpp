/*
 * Converts three kinds of location text into rational and letter fields of a GpsRecord and back.
 * Each parser cuts its text at the first NUL and checks its length and its first or last
 * character. The position and direction parsers then walk an index through the text: TakeField
 * lifts out a numeric run, ParseDecimalComponents turns it into rationals, and signs and letters
 * are read singly in between. The date parser cuts at fixed offsets instead. Formatters build
 * local strings and assign the caller's string last, so a failed format leaves it untouched. No
 * state survives a call.
 */
#include "rules/location/gps_location_text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "meridel/result_codes.h"
#include "rules/common/atoi_prefix.h"
#include "rules/common/record_bytes.h"
#include "rules/location/gps_text.h"

namespace ipRulesNs {

namespace {

constexpr std::uint64_t kUInt32Max = std::numeric_limits<std::uint32_t>::max();
// 10^9 is the largest power of ten a 32-bit denominator holds.
constexpr std::size_t kMaxFractionDigits = 9;
// Limits the digits taken for one variable-width number. ParseIso6709 and ParseDirectionFacing
// refuse texts above 127 characters, so their fields never reach it.
constexpr std::size_t kMaxDigitRun = 127;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Signs and letters are excluded, so a field ends where the next sign, "CRS" or reference letter
// begins. '/' is included, so the last numeric field of a location text also swallows the closing
// '/'.
bool IsFieldChar(char c) {
    return IsDigit(c) || c == '.' || c == '/';
}

// n is at most kMaxFractionDigits here, which keeps the result within the 32-bit denominator it is
// cast to.
std::uint64_t PowerOfTen(std::size_t n) {
    std::uint64_t v = 1;
    for (std::size_t i = 0; i < n; ++i)
        v *= 10;
    return v;
}

// The run of '.', '/' and digits at text[*at], which *at then passes.
std::string_view TakeField(std::string_view text, std::size_t* at) {
    const std::size_t start = *at;
    while (*at < text.size() && IsFieldChar(text[*at]))
        ++*at;
    return text.substr(start, *at - start);
}

// Reading past the end gives NUL, which matches no sign, digit or letter, so the parsers can look
// ahead without a bounds check of their own.
char At(std::string_view text, std::size_t i) {
    return i < text.size() ? text[i] : '\0';
}

// Prints into a std::string; the formats here print numbers only, so 64 bytes always suffice.
template <class... Args>
std::string Print(const char* format, Args... args) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // An empty result has the wrong width, so the size checks in FormatAngle and
    // FormatLocationDate turn a failed print into an error.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

// numerator / denominator rounded half up to hundredths, as "whole.hh" (no locale involved).
std::string PrintHundredths(std::uint64_t numerator, std::uint64_t denominator) {
    // The denominator must not be zero; callers check it first. With 32-bit inputs the product
    // fits 64 bits. Example: 12345/1000 gives (2469000 + 1000) / 2000 = 1235, printed as "12.35".
    const std::uint64_t hundredths = (numerator * 200 + denominator) / (2 * denominator);
    return Print("%llu.%02llu", static_cast<unsigned long long>(hundredths / 100),
                 static_cast<unsigned long long>(hundredths % 100));
}

// One latitude or longitude: sign, then degrees, minutes and seconds in their widths.
[[nodiscard]] CipResult FormatAngle(const std::array<std::uint64_t, 3>& dms, int degreeWidth,
                                    std::string* out) {
    // The components are summed in thousandths of a second, so a fraction of a degree or minute
    // moves down by itself: 35.5 degrees with zero minutes and seconds is 127800000, which splits
    // into 35, 30 and 00.000.
    double total = 0.0;
    constexpr std::array<double, 3> kThousandths = {3600000.0, 60000.0, 1000.0};
    for (std::size_t i = 0; i < 3; ++i) {
        double v = 0.0;
        if (CipFailed(RationalToDouble(dms[i], &v))) return cip::kLocationTextMalformed;
        total += v * kThousandths[i];
    }
    // Keeps llround within its range. The bound is about 277777 degrees, far beyond what the
    // degree width admits below.
    if (total >= 1e12) return cip::kLocationTextMalformed;
    // Rounding comes before the split so that it can carry: 59.9996 seconds becomes 60000
    // thousandths, hence one minute and 00.000 rather than "60.000".
    const auto thousandths = static_cast<unsigned long long>(std::llround(total));
    const unsigned long long degrees = thousandths / 3600000;
    const unsigned long long minutes = thousandths / 60000 % 60;
    const unsigned long long seconds = thousandths % 60000;
    const std::string d = Print("%0*llu", degreeWidth, degrees);
    const std::string m = Print("%0*llu", 2, minutes);
    const std::string s = Print("%02llu.%03llu", seconds / 1000, seconds % 1000);
    // The print width is only a minimum, so degrees with too many digits come out longer and are
    // refused here; with a width of 2, 100 degrees fails.
    if (d.size() != static_cast<std::size_t>(degreeWidth) || m.size() != 2 || s.size() != 6)
        return cip::kLocationTextMalformed;
    *out += d + m + s;
    return cip::kOk;
}

}  // namespace

// Each pass consumes one component and its optional fraction. With widths 2, 2, 2, "353930.960"
// gives 35/1, 39/1 and 30960/1000, while "35.6586" gives 356586/10000 and then 0/1 twice, because
// the missing characters read as NUL. On failure, components already converted stay in out.
[[nodiscard]] CipResult ParseDecimalComponents(std::string_view field, const int* widths,
                                               std::size_t count, std::uint64_t* out) {
    std::size_t at = 0;
    for (std::size_t c = 0; c < count; ++c) {
        std::string integer;
        if (widths[c] >= 0) {
            for (int k = 0; k < widths[c]; ++k)
                integer.push_back(At(field, at + static_cast<std::size_t>(k)));
            // The index may now lie beyond the field; later reads go through At or test the size
            // first.
            at += static_cast<std::size_t>(widths[c]);
        } else {
            while (at < field.size() && IsDigit(field[at]) && integer.size() < kMaxDigitRun)
                integer.push_back(field[at++]);
        }
        std::string fraction;
        if (At(field, at) == '.') {
            ++at;
            while (at < field.size() && IsDigit(field[at]))
                fraction.push_back(field[at++]);
        }

        // The number the integer characters and the fraction digits form together, read up to
        // the first character that is not a digit (as atof would, truncated).
        std::size_t lead = 0;
        std::uint64_t whole = 0;
        while (lead < integer.size() && IsDigit(integer[lead])) {
            whole = whole * 10 + static_cast<std::uint64_t>(integer[lead] - '0');
            // Testing after each digit keeps the 64-bit accumulator from overflowing, however long
            // the run is.
            if (whole > kUInt32Max) return cip::kLocationTextMalformed;
            ++lead;
        }
        std::size_t kept = std::min(fraction.size(), kMaxFractionDigits);
        std::uint64_t numerator = whole;
        if (lead == integer.size()) {
            // Keep as many fraction digits as the 32-bit numerator holds.
            for (;; --kept) {
                numerator = whole;
                for (std::size_t k = 0; k < kept; ++k)
                    numerator = numerator * 10 + static_cast<std::uint64_t>(fraction[k] - '0');
                if (numerator <= kUInt32Max || kept == 0) break;
            }
        }
        out[c] = PackRational(static_cast<std::uint32_t>(numerator),
                              static_cast<std::uint32_t>(PowerOfTen(kept)));
    }
    return cip::kOk;
}

[[nodiscard]] CipResult ParseIso6709(std::string_view text, GpsRecord* block) {
    // The cut comes first so that the check for a closing '/' sees the last character before the
    // NUL.
    text = UpToNul(text);
    if (text.size() > kMaxLocationText) return cip::kLocationTextTooLong;
    if (text.empty() || text.back() != '/') return cip::kLocationTextMalformed;

    // Starts from the block's current contents, so an altitude or datum that the text does not
    // mention keeps its value, and an error part way leaves the block alone.
    GpsRecord parsed = *block;
    std::size_t at = 0;
    const char latitudeSign = text[at++];
    if (latitudeSign == '+' || latitudeSign == 'N') {
        parsed.latitudeRef = 'N';
    } else if (latitudeSign == '-' || latitudeSign == 'S') {
        parsed.latitudeRef = 'S';
    } else {
        return cip::kLocationTextMalformed;
    }
    CipResult rc = ParseDecimalComponents(TakeField(text, &at), GpsLimits::kLatitudeWidths.data(),
                                          3, parsed.latitude.data());
    if (CipFailed(rc)) return rc;

    const char longitudeSign = At(text, at++);
    if (longitudeSign == '+' || longitudeSign == 'E') {
        parsed.longitudeRef = 'E';
    } else if (longitudeSign == '-' || longitudeSign == 'W') {
        parsed.longitudeRef = 'W';
    } else {
        return cip::kLocationTextMalformed;
    }
    rc = ParseDecimalComponents(TakeField(text, &at), GpsLimits::kLongitudeWidths.data(), 3,
                                parsed.longitude.data());
    if (CipFailed(rc)) return rc;

    // The altitude is optional and takes '+' or '-' only, with no letter form. When the longitude
    // field took the final '/', the index is at the end and both this test and the next fail
    // harmlessly.
    if (At(text, at) == '+' || At(text, at) == '-') {
        parsed.altitudeRef = text[at++] == '-' ? 1 : 0;
        const int width = GpsLimits::kVariableWidth;
        rc = ParseDecimalComponents(TakeField(text, &at), &width, 1, &parsed.altitude);
        if (CipFailed(rc)) return rc;
    }
    // Anything else after the numbers is ignored without an error. "CRSWGS_84/" stores "WGS_84".
    if (text.substr(at, 3) == "CRS") {
        at += 3;
        // The text ends with '/', so the datum always has its end.
        const std::size_t end = text.find('/', at);
        SetMapDatum(&parsed, text.substr(at, end - at));
    }
    *block = parsed;
    return cip::kOk;
}

[[nodiscard]] CipResult FormatIso6709(const GpsRecord& block, std::string* out) {
    std::string text;
    if (!IsLatitudeRef(block.latitudeRef)) return cip::kLocationTextMalformed;
    text.push_back(block.latitudeRef == 'N' ? '+' : '-');
    CipResult rc = FormatAngle(block.latitude, GpsLimits::kLatitudeWidths[0], &text);
    if (CipFailed(rc)) return rc;
    if (!IsLongitudeRef(block.longitudeRef)) return cip::kLocationTextMalformed;
    text.push_back(block.longitudeRef == 'E' ? '+' : '-');
    rc = FormatAngle(block.longitude, GpsLimits::kLongitudeWidths[0], &text);
    if (CipFailed(rc)) return rc;
    // The altitude is left out, not treated as an error, when its denominator is zero or its
    // reference is neither 0 nor 1.
    if (block.altitudeRef <= 1 && RationalDenominator(block.altitude) != 0) {
        text.push_back(block.altitudeRef == 0 ? '+' : '-');
        text +=
            PrintHundredths(RationalNumerator(block.altitude), RationalDenominator(block.altitude));
    }
    if (!block.mapDatum.empty()) text += "CRS" + block.mapDatum;
    text.push_back('/');
    // Only the finished text can be measured, as the map datum has no length limit of its own
    // here.
    if (text.size() > kMaxLocationText) return cip::kLocationTextMalformed;
    *out = std::move(text);
    return cip::kOk;
}

[[nodiscard]] CipResult ParseLocationDate(std::string_view text, GpsRecord* block) {
    text = UpToNul(text);
    if (text.size() > kLocationDateLength) return cip::kLocationTextTooLong;
    if (text.empty() || text.back() != 'Z') return cip::kLocationTextMalformed;
    const std::size_t t = text.find('T');
    const std::size_t z = text.find('Z');
    // A 'T' must come before the first 'Z', or the length z - t - 1 below would wrap around.
    if (t == std::string_view::npos || t > z) return cip::kLocationTextMalformed;
    const std::string_view datePart = text.substr(0, t);
    if (datePart.size() != 10) return cip::kLocationTextMalformed;
    block->date = ParseGpsDateStamp(datePart);
    // An impossible date is cleared and parsing goes on to the time. FormatLocationDate refuses
    // year 0, so such a date is not written back.
    if (!IsValidGpsDate(block->date)) block->date = {};

    const std::string_view timePart = text.substr(t + 1, z - t - 1);
    // Ten date characters, 'T', eight time characters and 'Z' make exactly 20, so no shorter text
    // passes.
    if (timePart.size() != 8) return cip::kLocationTextMalformed;
    for (std::size_t i = 0; i < 3; ++i) {
        // Two characters are taken at offsets 0, 3 and 6, so "12:30:45" gives 12/1, 30/1 and 45/1.
        // The characters between them are not examined.
        const auto v = static_cast<std::uint32_t>(AtoiPrefix(timePart.substr(3 * i, 2)));
        block->time[i] = PackRational(v, 1);
    }
    if (!IsValidGpsTime(block->time)) block->time = {};
    return cip::kOk;
}

[[nodiscard]] CipResult FormatLocationDate(const GpsRecord& block, std::string* out) {
    if (block.date[0] == 0) return cip::kLocationTextMalformed;
    const std::string date =
        Print("%0*u-%0*u-%0*u", GpsLimits::kDateWidths[0], block.date[0], GpsLimits::kDateWidths[1],
              block.date[1], GpsLimits::kDateWidths[2], block.date[2]);
    // Catches a year above 9999, which prints wider than its field.
    if (date.size() != 10) return cip::kLocationTextMalformed;
    std::string time;
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint32_t whole = 0;
        if (!WholePart(block.time[i], &whole)) return cip::kLocationTextMalformed;
        const std::string part = Print("%0*u", GpsLimits::kTimeWidths[i], whole);
        // Refuses values of 100 or more; this checks the width, not the range of hours, minutes or
        // seconds.
        if (part.size() != 2) return cip::kLocationTextMalformed;
        if (i > 0) time.push_back(':');
        time += part;
    }
    *out = date + "T" + time + "Z";
    return cip::kOk;
}

[[nodiscard]] CipResult ParseDirectionFacing(std::string_view text, GpsRecord* block) {
    text = UpToNul(text);
    if (text.size() > kMaxLocationText) return cip::kLocationTextTooLong;
    if (text.empty() || (text[0] != '+' && text[0] != '-')) return cip::kLocationTextMalformed;
    std::size_t at = 1;
    const int width = GpsLimits::kVariableWidth;
    std::uint64_t direction = 0;
    const CipResult rc = ParseDecimalComponents(TakeField(text, &at), &width, 1, &direction);
    if (CipFailed(rc)) return rc;
    if (text[0] == '-') {
        // Unsigned subtraction gives the two's-complement pattern: "-90T" turns 90/1 into
        // 4294967206/1, which NormalizeDirection then receives.
        const std::uint32_t negated = 0u - RationalNumerator(direction);
        direction = PackRational(negated, RationalDenominator(direction));
    }
    block->direction = NormalizeDirection(direction);
    // A text that ends after the number yields NUL here. Characters after the letter are not
    // looked at.
    const char ref = At(text, at);
    if (!IsDirectionRef(static_cast<std::uint8_t>(ref))) return cip::kLocationTextMalformed;
    block->directionRef = static_cast<std::uint8_t>(ref);
    return cip::kOk;
}

[[nodiscard]] CipResult FormatDirectionFacing(const GpsRecord& block, std::string* out) {
    if (!IsDirectionRef(block.directionRef)) return cip::kLocationTextMalformed;
    std::string text = "+";
    // With a zero denominator the number is omitted, leaving for example "+T", which
    // ParseDirectionFacing reads as 0/1 before normalizing.
    if (RationalDenominator(block.direction) != 0) {
        text += PrintHundredths(RationalNumerator(block.direction),
                                RationalDenominator(block.direction));
    }
    text.push_back(static_cast<char>(block.directionRef));
    *out = std::move(text);
    return cip::kOk;
}

}  // namespace ipRulesNs
