// `set`: fills the records of the asked operations and decodes them into the metadata through
// the policy. Where the policy only rewrites a property the file already has, the property is
// first created with its standard type; the capture time, which the policy only reads, and the
// mirrored orientations, which its record cannot carry, are written through the host.
#include <cmath>
#include <cstdio>

#include "edit_support.h"
#include "meridel/operations.h"
#include "meridel/result_codes.h"
#include "meridel_report/record_fields.h"
#include "rules/common/record_bytes.h"
#include "rules/location/gps_record.h"

namespace ipReportNs {
namespace {

using ipHostNs::Value;

constexpr std::u16string_view kOrientationPath = u"/$(IFD)/{ushort=0x0112}";
constexpr std::u16string_view kCaptureTimePath = u"/$(EXIF)/{ushort=0x9003}";
constexpr std::u16string_view kXmpRatingPath = u"/$(XMP)/xmp:Rating";
// The movie rating properties the policy rewrites, in the order it looks for them.
constexpr std::u16string_view kMovieRatingPaths[] = {
    u"/moov/udta/urat/StarRating", u"/$(MAKERNOTE)/{ushort=0x0011}[127]",
    u"/moov/meta/ilst['key:com.apple.quicktime.rating.user']"};

bool IsMovie(std::uint32_t format) {
    const std::uint32_t family = format & cip::kFormatFamilyMask;
    return family == 0x600 || family == 0x800;
}

// Runs one decode; false with the step named in *error on failure.
bool DecodeRecord(const Engine& engine, ipHostNs::MetadataObject* metadata, cip::Op op,
                  const RecordRef& record, const char* what, std::string* error) {
    if (!record) {
        *error = std::string(what) + ": out of memory";
        return false;
    }
    const CipResult rc = engine.policy()->Decode(cip::code(op), metadata, record.get());
    if (CipFailed(rc)) {
        *error = std::string(what) + ": the policy refused the value for this format (" +
                 ResultText(rc) + ")";
        return false;
    }
    return true;
}

// Degrees as whole degrees, whole minutes and seconds to a thousandth.
std::array<std::uint64_t, 3> Dms(double degrees) {
    const double magnitude = std::fabs(degrees);
    const auto whole = static_cast<std::uint32_t>(magnitude);
    const double minutesAll = (magnitude - whole) * 60.0;
    auto minutes = static_cast<std::uint32_t>(minutesAll);
    auto milliSeconds = static_cast<std::uint32_t>(std::llround((minutesAll - minutes) * 60000.0));
    std::uint32_t degreesPart = whole;
    if (milliSeconds >= 60000) {
        milliSeconds -= 60000;
        ++minutes;
    }
    if (minutes >= 60) {
        minutes -= 60;
        ++degreesPart;
    }
    return {ipRulesNs::PackRational(degreesPart, 1), ipRulesNs::PackRational(minutes, 1),
            ipRulesNs::PackRational(milliSeconds, 1000)};
}

bool SetGps(const Engine& engine, ipHostNs::MetadataObject* metadata, const GpsPosition& gps,
            std::string* error) {
    ipRulesNs::GpsRecordExtended block;
    block.latitude = Dms(gps.latitude);
    block.latitudeRef = gps.latitude < 0 ? 'S' : 'N';
    block.longitude = Dms(gps.longitude);
    block.longitudeRef = gps.longitude < 0 ? 'W' : 'E';
    if (gps.altitude) {
        block.altitude = ipRulesNs::PackRational(
            static_cast<std::uint32_t>(std::llround(std::fabs(*gps.altitude) * 1000.0)), 1000);
        block.altitudeRef = *gps.altitude < 0 ? 1 : 0;
    }
    block.setMapDatum("WGS-84");
    RecordBuilder b(0);
    b.bytes(0, ipRulesNs::PackGpsBlock(block, ipRulesNs::gps_layout::kRecordSize));
    return DecodeRecord(engine, metadata, cip::Op::GpsBlock, b.build(), "gps", error);
}

bool SetRating(const Engine& engine, ipHostNs::MetadataObject* metadata, double rating,
               std::string* error) {
    if (IsMovie(metadata->Format())) {
        bool has = false;
        for (std::u16string_view path : kMovieRatingPaths)
            has = has || metadata->Contains(path);
        // The QuickTime user-rating key holds a float.
        if (!has && !metadata->Put(kMovieRatingPaths[2], Value::Float(0.0f))) {
            *error = "rating: the file cannot hold a rating";
            return false;
        }
    }
    RecordBuilder b(12);
    b.f32(8, static_cast<float>(rating));
    if (!DecodeRecord(engine, metadata, cip::Op::Rating, b.build(), "rating", error)) return false;
    // The policy writes a still image's XMP rating as a whole number; xmp:Rating is a real
    // number, so a fraction goes on top through the host. Movies keep what the policy wrote: a
    // whole number where their store is an integer, the float itself in the QuickTime key.
    if (IsMovie(metadata->Format()) || rating == std::floor(rating)) return true;
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", rating);
    if (metadata->Store(kXmpRatingPath, Value::String(Utf16(text))) != cip::kOk) {
        *error = "rating: the file's XMP cannot hold the rating";
        return false;
    }
    return true;
}

bool SetDescription(const Engine& engine, ipHostNs::MetadataObject* metadata,
                    const std::string& text, std::string* error) {
    RecordBuilder b(8);
    b.inlineText(8, Utf16(text));
    return DecodeRecord(engine, metadata, cip::Op::Description, b.build(), "description", error);
}

bool SetKeywords(const Engine& engine, ipHostNs::MetadataObject* metadata,
                 const std::vector<std::string>& keywords, std::string* error) {
    RecordBuilder b(12 + 8 * keywords.size());
    b.u32(8, static_cast<std::uint32_t>(keywords.size()));
    for (std::size_t i = 0; i < keywords.size(); ++i)
        b.text(12 + 8 * i, Utf16(keywords[i]));
    return DecodeRecord(engine, metadata, cip::Op::Subjects, b.build(), "keywords", error);
}

bool SetOrientation(const Engine& engine, ipHostNs::MetadataObject* metadata, int code,
                    std::string* error) {
    int angle = -1;
    switch (code) {
        case 1:
            angle = 0;
            break;
        case 3:
            angle = 180;
            break;
        case 6:
            angle = 90;
            break;
        case 8:
            angle = 270;
            break;
        default:
            break;
    }
    if (angle < 0 || !metadata->Contains(kOrientationPath)) {
        // A mirrored code has no angle in the record, and the policy rewrites only an existing
        // tag: both go through the host, as the tag's standard type (SHORT).
        if (metadata->Store(kOrientationPath, Value::UInt16(static_cast<std::uint16_t>(code))) !=
            cip::kOk) {
            *error = "orientation: the file cannot hold an orientation";
            return false;
        }
        if (angle < 0) return true;
    }
    RecordBuilder b(10);
    b.u16(8, static_cast<std::uint16_t>(angle));
    return DecodeRecord(engine, metadata, cip::Op::Orientation, b.build(), "orientation", error);
}

bool SetCaptureTime(ipHostNs::MetadataObject* metadata, const std::string& text,
                    std::string* error) {
    // The policy reads the capture time but has no decode for it: the EXIF text goes through
    // the host, in the tag's own form "YYYY:MM:DD HH:MM:SS".
    std::string exif = text;
    exif[4] = ':';
    exif[7] = ':';
    exif[10] = ' ';
    if (IsMovie(metadata->Format()) ||
        metadata->Store(kCaptureTimePath, Value::String(Utf16(exif))) != cip::kOk) {
        *error = "capture-time: this format's capture time cannot be written";
        return false;
    }
    return true;
}

}  // namespace

std::string SetRangeError(const SetRequest& request) {
    if (request.gps) {
        const GpsPosition& g = *request.gps;
        if (!(g.latitude >= -90 && g.latitude <= 90) ||
            !(g.longitude >= -180 && g.longitude <= 180))
            return "gps: latitude must be within -90..90 and longitude within -180..180";
        if (g.altitude && !(std::fabs(*g.altitude) < 1e6)) return "gps: altitude out of range";
    }
    if (request.rating && !(*request.rating >= -1 && *request.rating <= 5))
        return "rating: expected a number from -1 to 5";
    if (request.orientation && (*request.orientation < 1 || *request.orientation > 8))
        return "orientation: expected an EXIF code from 1 to 8";
    return {};
}

std::string CaptureTimeError(const std::string& text) {
    static const char* kForm = "expected YYYY-MM-DDTHH:MM:SS";
    unsigned y, mo, d, h, mi, s;
    char tail = 0;
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' ||
        std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &tail) !=
            6)
        return kForm;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (text[i] < '0' || text[i] > '9') return kForm;
    if (mo < 1 || mo > 12) return "month " + text.substr(5, 2) + " is not 01 to 12";
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const unsigned days = mo == 2 && leap ? 29 : kDays[mo - 1];
    if (d < 1 || d > days)
        return "day " + text.substr(8, 2) + ": month " + text.substr(5, 2) + " of " +
               text.substr(0, 4) + " has " + std::to_string(days) + " days";
    // The EXIF clock runs 00:00:00 to 23:59:59; 24:00 would be read back as the next day.
    if (h > 23 || mi > 59 || s > 59)
        return "time " + text.substr(11) + " is not within 00:00:00 to 23:59:59";
    return {};
}

bool ValidCaptureTime(const std::string& text) {
    return CaptureTimeError(text).empty();
}

EditResult SetMetadata(const Engine& engine, ipHostNs::MetadataObject* metadata,
                       const SetRequest& request) {
    EditResult result;
    if (!engine.ok()) {
        result.error = engine.error();
        return result;
    }
    if (request.empty()) {
        result.error = "nothing to set";
        return result;
    }
    std::string error = SetRangeError(request);
    bool ok = error.empty();
    if (ok && request.gps) ok = SetGps(engine, metadata, *request.gps, &error);
    if (ok && request.captureTime) {
        if (std::string why = CaptureTimeError(*request.captureTime); !why.empty()) {
            error = "capture-time: " + why;
            ok = false;
        } else {
            ok = SetCaptureTime(metadata, *request.captureTime, &error);
        }
    }
    if (ok && request.rating) ok = SetRating(engine, metadata, *request.rating, &error);
    if (ok && request.description)
        ok = SetDescription(engine, metadata, *request.description, &error);
    if (ok && request.keywords) ok = SetKeywords(engine, metadata, *request.keywords, &error);
    if (ok && request.orientation)
        ok = SetOrientation(engine, metadata, *request.orientation, &error);
    result.ok = ok;
    result.error = error;
    return result;
}

EditResult Set(const Engine& engine, ipHostNs::MetadataObject* metadata,
               const SetRequest& request) {
    const Properties before = metadata->Properties();
    EditResult result = SetMetadata(engine, metadata, request);
    ListChanges(&result, DescribeDiff(before, metadata->Properties()), false);
    return result;
}

}  // namespace ipReportNs
