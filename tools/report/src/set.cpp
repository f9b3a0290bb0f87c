// `set`: fills the records of the asked operations and decodes them into the metadata through
// the policy. Where the policy only rewrites a property the file already has, the property is
// first created with its standard type; the capture time, which the policy only reads, and the
// mirrored orientations, which its record cannot carry, are written through the host.
//
// One fact, every copy: after the policy's decode, the copies it does not write are written
// through the host as well, so EXIF, IPTC and XMP agree (the metadata working group's mapping):
// the position's XMP copy and the rest of the old fix, the capture time's EXIF, XMP and IPTC
// forms, the IPTC keywords and caption, the flat entries of keyword hierarchies and the EXIF
// image description. A copy is written where the file keeps that kind of block already (IPTC,
// XMP) or the tag already (EXIF image description); an empty value removes every copy.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "edit_support.h"
#include "meridel/operations.h"
#include "meridel/records/location.h"
#include "meridel/records/record_reader.h"
#include "meridel/result_codes.h"
#include "meridel_report/record_fields.h"
#include "meridel_report/time_zone.h"
#include "tag_path.h"

namespace ipReportNs {
namespace {

using ipHostNs::Value;

constexpr std::u16string_view kOrientationPath = u"/$(IFD)/{ushort=0x0112}";
constexpr std::u16string_view kCaptureTimePath = u"/$(EXIF)/{ushort=0x9003}";
constexpr std::u16string_view kXmpRatingPath = u"/$(XMP)/xmp:Rating";
constexpr std::u16string_view kCreateDatePath = u"/$(EXIF)/{ushort=0x9004}";
constexpr std::u16string_view kModifyDatePath = u"/$(IFD)/{ushort=0x0132}";
// The sub-seconds of DateTimeOriginal and CreateDate belong to the old reading. Their offsets
// (0x9011, 0x9012) stay: a new reading of the camera's clock keeps the clock's zone.
constexpr std::u16string_view kStaleTimePaths[] = {u"/$(EXIF)/{ushort=0x9291}",
                                                   u"/$(EXIF)/{ushort=0x9292}"};
constexpr std::u16string_view kOffsetOriginalPath = u"/$(EXIF)/{ushort=0x9011}";
constexpr std::u16string_view kImageDescriptionPath = u"/$(IFD)/{ushort=0x010e}";
constexpr std::u16string_view kIptcKeywords = u"/$(IPTC)/{ushort=0x0219}";
constexpr std::u16string_view kIptcCaption = u"/$(IPTC)/{ushort=0x0278}";
constexpr std::u16string_view kIptcDateCreated = u"/$(IPTC)/{ushort=0x0237}";
constexpr std::u16string_view kIptcTimeCreated = u"/$(IPTC)/{ushort=0x023c}";
constexpr std::u16string_view kIptcDigitalDate = u"/$(IPTC)/{ushort=0x023e}";
constexpr std::u16string_view kIptcDigitalTime = u"/$(IPTC)/{ushort=0x023f}";
constexpr std::uint32_t kSidecarFormat = 0x30F;
constexpr std::u16string_view kQuickTimeDescription =
    u"/moov/meta/ilst['key:com.apple.quicktime.description']";
constexpr std::u16string_view k3gppDescription = u"/moov/udta/dscp";
// The movie rating properties the policy rewrites, in the order it looks for them.
constexpr std::u16string_view kMovieRatingPaths[] = {
    u"/moov/udta/urat/StarRating", u"/$(MAKERNOTE)/{ushort=0x0011}[127]",
    u"/moov/meta/ilst['key:com.apple.quicktime.rating.user']"};

// The EXIF offsets of ModifyDate, DateTimeOriginal and CreateDate, beside their dates.
constexpr std::u16string_view kOffsetTimePaths[][2] = {
    {u"/$(IFD)/{ushort=0x0132}", u"/$(EXIF)/{ushort=0x9010}"},
    {u"/$(EXIF)/{ushort=0x9003}", u"/$(EXIF)/{ushort=0x9011}"},
    {u"/$(EXIF)/{ushort=0x9004}", u"/$(EXIF)/{ushort=0x9012}"}};
// A movie's header times, seconds since 1904-01-01, and the QuickTime key that keeps the capture
// time as a local reading with its offset.
constexpr std::u16string_view kMovieCreationPath = u"/moov/mvhd/CreationTime";
constexpr std::u16string_view kMovieModificationPath = u"/moov/mvhd/ModificationTime";
constexpr std::u16string_view kQuickTimeCreationDate =
    u"/moov/meta/ilst['key:com.apple.quicktime.creationdate']";
constexpr long long kSeconds1904To1970 = 2082844800;

// Only the family bits are compared, so every format within these two families counts as a movie.
bool IsMovie(std::uint32_t format) {
    const std::uint32_t family = format & cip::kFormatFamilyMask;
    return family == 0x600 || family == 0x800;
}

bool IsSidecar(const ipHostNs::MetadataObject& metadata) {
    return metadata.Format() == kSidecarFormat;
}

// The canonical root of an alias ("/$(XMP)") for this file, with a trailing "/".
std::u16string RootOf(const ipHostNs::MetadataObject& metadata, std::u16string_view alias) {
    const auto root = ipHostNs::CanonicalPath(alias, metadata.Format());
    return root ? *root + u"/" : std::u16string();
}

// Whether a property lies at or below node (a path with no trailing slash). Walked through the
// tree: a copy of every property of the file costs far more than the few nodes asked about.
bool AnyAtOrBelow(const ipHostNs::MetadataObject& metadata, const std::u16string& node) {
    if (const auto value = metadata.Find(node); value) return true;
    for (const std::u16string& child : metadata.ChildNames(node))
        if (AnyAtOrBelow(metadata, node + u"/" + child)) return true;
    return false;
}

// The paths of the properties at or below node, depth first.
void PathsAtOrBelow(const ipHostNs::MetadataObject& metadata, const std::u16string& node,
                    std::vector<std::u16string>* out) {
    if (const auto value = metadata.Find(node); value) out->push_back(node);
    for (const std::u16string& child : metadata.ChildNames(node))
        PathsAtOrBelow(metadata, node + u"/" + child, out);
}

// Whether the file holds any property below an alias (an IPTC record, an XMP packet).
bool Holds(const ipHostNs::MetadataObject& metadata, std::u16string_view alias) {
    const std::u16string root = RootOf(metadata, alias);
    if (root.empty()) return false;
    const std::u16string node = root.substr(0, root.size() - 1);
    for (const std::u16string& child : metadata.ChildNames(node))
        if (AnyAtOrBelow(metadata, node + u"/" + child)) return true;
    return false;
}

// Whether a movie keeps QuickTime metadata keys (moov/meta/keys).
bool HoldsQuickTimeKeys(const ipHostNs::MetadataObject& metadata) {
    const auto properties = metadata.Properties();
    const std::u16string prefix = u"/moov/meta/ilst['key:";
    const auto it = properties.lower_bound(prefix);
    return it != properties.end() && it->first.starts_with(prefix);
}

bool HoldsXmp(const ipHostNs::MetadataObject& metadata) {
    return IsSidecar(metadata) || Holds(metadata, u"/$(XMP)");
}

// A top-level XMP name without its array kind: "<xmpbag>dc:subject" gives "dc:subject".
std::u16string_view XmpName(std::u16string_view top) {
    if (top.starts_with(u'<'))
        if (const auto close = top.find(u'>'); close != std::u16string_view::npos)
            return top.substr(close + 1);
    return top;
}

// The file's top-level XMP properties (canonical paths) whose name passes the test (those that
// hold a property).
template <typename Test>
std::vector<std::u16string> XmpTops(const ipHostNs::MetadataObject& metadata, Test test) {
    std::vector<std::u16string> tops;
    const std::u16string root = RootOf(metadata, u"/$(XMP)");
    if (root.empty()) return tops;
    for (const std::u16string& name : metadata.ChildNames(root.substr(0, root.size() - 1))) {
        if (!test(XmpName(name))) continue;
        std::u16string top = root + name;
        if (AnyAtOrBelow(metadata, top)) tops.push_back(std::move(top));
    }
    return tops;
}

void EraseXmp(ipHostNs::MetadataObject* metadata, std::u16string_view name) {
    for (const std::u16string& top :
         XmpTops(*metadata, [&](std::u16string_view n) { return n == name; }))
        metadata->Erase(top);
}

bool PutXmp(ipHostNs::MetadataObject* metadata, std::u16string_view name, Value value,
            std::string* error) {
    EraseXmp(metadata, XmpName(name));
    const std::u16string path = u"/$(XMP)/" + std::u16string(name);
    if (metadata->Store(path, std::move(value)) != cip::kOk) {
        *error = "XMP " + Utf8(std::u16string(name)) + " cannot be written to this file";
        return false;
    }
    return true;
}

bool PutOrFail(ipHostNs::MetadataObject* metadata, std::u16string_view path, Value value,
               const char* what, std::string* error) {
    if (metadata->Store(path, std::move(value)) != cip::kOk) {
        *error = std::string(what) + " cannot be written to this file";
        return false;
    }
    return true;
}

// Runs one decode; false with the step named in *error on failure.
bool DecodeRecord(const Engine& engine, ipHostNs::MetadataObject* metadata, cip::Op op,
                  const RecordRef& record, const char* what, std::string* error) {
    // The setters pass the builder's result straight in, so a null record is caught here once for
    // all of them.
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
    return {meridel::records::PackRational(degreesPart, 1),
            meridel::records::PackRational(minutes, 1),
            meridel::records::PackRational(milliSeconds, 1000)};
}

bool SetGps(const Engine& engine, ipHostNs::MetadataObject* metadata, const GpsPosition& gps,
            std::string* error) {
    meridel::records::GpsPosition block;
    block.latitude = Dms(gps.latitude);
    block.latitudeRef = gps.latitude < 0 ? 'S' : 'N';
    block.longitude = Dms(gps.longitude);
    block.longitudeRef = gps.longitude < 0 ? 'W' : 'E';
    if (gps.altitude) {
        block.altitude = meridel::records::PackRational(
            static_cast<std::uint32_t>(std::llround(std::fabs(*gps.altitude) * 1000.0)), 1000);
        block.altitudeRef = *gps.altitude < 0 ? 1 : 0;
    }
    block.mapDatum = "WGS-84";
    RecordBuilder b(0);
    b.bytes(0, meridel::records::EncodeGpsPosition(block, meridel::records::kGpsBlockSize));
    return DecodeRecord(engine, metadata, cip::Op::GpsBlock, b.build(), "gps", error);
}

// "YYYY-MM-DDTHH:MM:SSZ" into its six fields.
bool ParseUtc(const std::string& text, unsigned f[6]) {
    char zone = 0, tail = 0;
    return text.size() == 20 &&
           std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%c%c", &f[0], &f[1], &f[2], &f[3],
                       &f[4], &f[5], &zone, &tail) == 7 &&
           zone == 'Z' && f[1] >= 1 && f[1] <= 12 && f[2] >= 1 && f[2] <= 31 && f[3] < 24 &&
           f[4] < 60 && f[5] < 60;
}

std::u16string Text(const char* format, double a, double b = 0, double c = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return Utf16(buffer);
}

// XMP's coordinate form "DDD,MM.mmmmmmK".
std::u16string XmpCoordinate(double degrees, char positive, char negative) {
    const double magnitude = std::fabs(degrees);
    const double whole = std::floor(magnitude);
    std::u16string text = Text("%.0f,%.6f", whole, (magnitude - whole) * 60.0);
    text.push_back(static_cast<char16_t>(degrees < 0 ? negative : positive));
    return text;
}

// The rest of the new fix: every tag of the old one that the new position does not replace goes
// (direction, speed, track, time, date, satellites, destination, ...), then the fix's time and
// direction where given. The XMP copy follows where the file keeps one (or is a sidecar).
bool CompleteGpsFact(ipHostNs::MetadataObject* metadata, const SetRequest& request,
                     std::string* error) {
    const GpsPosition& gps = *request.gps;
    const std::u16string root = RootOf(*metadata, u"/$(GPS)");
    std::vector<std::u16string> below, stale;
    if (!root.empty())
        for (const std::u16string& child : metadata->ChildNames(root.substr(0, root.size() - 1)))
            PathsAtOrBelow(*metadata, root + child, &below);
    for (const std::u16string& path : below) {
        const auto tag = LastTagNumber(path);
        const bool position = tag && (*tag <= 4 || *tag == 0x12);
        const bool altitude = tag && (*tag == 5 || *tag == 6) && gps.altitude;
        if (!position && !altitude) stale.push_back(path);
    }
    for (const std::u16string& path : stale)
        metadata->Erase(path);
    unsigned utc[6] = {};
    const bool timed = request.gpsTime && ParseUtc(*request.gpsTime, utc);
    const bool exifGps = !root.empty() && metadata->Contains(u"/$(GPS)/{ushort=0x0002}");
    if (exifGps && timed) {
        char date[16];
        std::snprintf(date, sizeof date, "%04u:%02u:%02u", utc[0], utc[1], utc[2]);
        if (!PutOrFail(metadata, u"/$(GPS)/{ushort=0x001d}", Value::String(Utf16(date)), "gps-time",
                       error) ||
            !PutOrFail(metadata, u"/$(GPS)/{ushort=0x0007}",
                       Value::Array(CipVT_URational, {meridel::records::PackRational(utc[3], 1),
                                                      meridel::records::PackRational(utc[4], 1),
                                                      meridel::records::PackRational(utc[5], 1)}),
                       "gps-time", error))
            return false;
    }
    if (exifGps && request.direction) {
        const auto hundredths = static_cast<std::uint32_t>(std::llround(*request.direction * 100));
        if (!PutOrFail(metadata, u"/$(GPS)/{ushort=0x0010}", Value::String(u"T"), "direction",
                       error) ||
            !PutOrFail(
                metadata, u"/$(GPS)/{ushort=0x0011}",
                Value::Array(CipVT_URational, {meridel::records::PackRational(hundredths, 100)}),
                "direction", error))
            return false;
    }
    auto isGps = [](std::u16string_view n) { return n.starts_with(u"exif:GPS"); };
    const bool xmpGps = !XmpTops(*metadata, isGps).empty();
    if (!xmpGps && !IsSidecar(*metadata)) return true;
    for (const std::u16string& top : XmpTops(*metadata, isGps))
        metadata->Erase(top);
    bool ok = PutXmp(metadata, u"exif:GPSVersionID", Value::String(u"2.3.0.0"), error) &&
              PutXmp(metadata, u"exif:GPSLatitude",
                     Value::String(XmpCoordinate(gps.latitude, 'N', 'S')), error) &&
              PutXmp(metadata, u"exif:GPSLongitude",
                     Value::String(XmpCoordinate(gps.longitude, 'E', 'W')), error) &&
              PutXmp(metadata, u"exif:GPSMapDatum", Value::String(u"WGS-84"), error);
    if (ok && gps.altitude) {
        const auto mm = std::llround(std::fabs(*gps.altitude) * 1000.0);
        ok = PutXmp(metadata, u"exif:GPSAltitude",
                    Value::String(Text("%.0f/1000", static_cast<double>(mm))), error) &&
             PutXmp(metadata, u"exif:GPSAltitudeRef",
                    Value::String(*gps.altitude < 0 ? u"1" : u"0"), error);
    }
    if (ok && timed) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02uT%02u:%02u:%02uZ", utc[0], utc[1], utc[2],
                      utc[3], utc[4], utc[5]);
        ok = PutXmp(metadata, u"exif:GPSTimeStamp", Value::String(Utf16(stamp)), error);
    }
    if (ok && request.direction) {
        ok = PutXmp(metadata, u"exif:GPSImgDirectionRef", Value::String(u"T"), error) &&
             PutXmp(metadata, u"exif:GPSImgDirection",
                    Value::String(Text("%.0f/100", std::round(*request.direction * 100))), error);
    }
    return ok;
}

// A sidecar's rating is its XMP xmp:Rating alone, a real number (the policy has no rating
// decode for a sidecar).
bool SetSidecarRating(ipHostNs::MetadataObject* metadata, double rating, std::string* error) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", rating);
    return PutXmp(metadata, u"xmp:Rating", Value::String(Utf16(text)), error);
}

bool SetRating(const Engine& engine, ipHostNs::MetadataObject* metadata, double rating,
               std::string* error) {
    if (IsSidecar(*metadata)) return SetSidecarRating(metadata, rating, error);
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
    // The text is placed in the record itself from offset 8; keywords instead go through one
    // fixed-size entry each.
    RecordBuilder b(8);
    b.inlineText(8, Utf16(text));
    return DecodeRecord(engine, metadata, cip::Op::Description, b.build(), "description", error);
}

bool SetKeywords(const Engine& engine, ipHostNs::MetadataObject* metadata,
                 const std::vector<std::string>& keywords, std::string* error) {
    // The count sits at offset 8 and the 8-byte entries follow from 12. Two keywords need a fixed
    // part of 28 bytes, with entries at 12 and 20. The size here and the offsets in the loop must
    // change together.
    RecordBuilder b(12 + 8 * keywords.size());
    b.u32(8, static_cast<std::uint32_t>(keywords.size()));
    for (std::size_t i = 0; i < keywords.size(); ++i)
        b.text(12 + 8 * i, Utf16(keywords[i]));
    return DecodeRecord(engine, metadata, cip::Op::Subjects, b.build(), "keywords", error);
}

bool SetOrientation(const Engine& engine, ipHostNs::MetadataObject* metadata, int code,
                    std::string* error) {
    // Stays -1 for the mirrored codes 2, 4, 5 and 7, which the tests below use to tell them from
    // the four plain rotations.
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
    // Code 6 on a file without the tag is stored as 6 first, and the decode then runs with 90.
    // Code 5 is stored and the function returns without a decode, whether or not the tag existed.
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

// IPTC times carry a zone: the one the file's IPTC time had, else the EXIF offset of the
// original time, else +00:00 (the form IPTC writes when none is known).
std::u16string IptcOffset(const ipHostNs::MetadataObject& metadata) {
    auto offsetOf = [](const std::optional<Value>& v, std::size_t at) -> std::u16string {
        if (!v || v->strings().empty()) return {};
        const std::u16string& t = v->strings().front();
        if (t.size() < at + 6 || (t[at] != u'+' && t[at] != u'-')) return {};
        return t.substr(at, 6);
    };
    if (auto o = offsetOf(metadata.Find(kIptcTimeCreated), 8); !o.empty()) return o;
    if (auto o = offsetOf(metadata.Find(kOffsetOriginalPath), 0); !o.empty()) return o;
    return u"+00:00";
}

bool SetCaptureTime(ipHostNs::MetadataObject* metadata, const std::string& text,
                    std::string* error) {
    // The policy reads the capture time but has no decode for it: every form goes through the
    // host. EXIF in the tags' own form "YYYY:MM:DD HH:MM:SS", DateTimeOriginal and CreateDate
    // alike; the given time has no sub-seconds, so the old ones go.
    if (IsMovie(metadata->Format())) {
        *error = "capture-time: this format's capture time cannot be written";
        return false;
    }
    if (!IsSidecar(*metadata)) {
        std::string exif = text;
        exif[4] = ':';
        exif[7] = ':';
        exif[10] = ' ';
        if (metadata->Store(kCaptureTimePath, Value::String(Utf16(exif))) != cip::kOk ||
            metadata->Store(kCreateDatePath, Value::String(Utf16(exif))) != cip::kOk) {
            *error = "capture-time: this format's capture time cannot be written";
            return false;
        }
        for (std::u16string_view path : kStaleTimePaths)
            if (metadata->Contains(path)) metadata->Erase(path);
    }
    if (HoldsXmp(*metadata)) {
        for (std::u16string_view name :
             {u"exif:DateTimeOriginal", u"xmp:CreateDate", u"photoshop:DateCreated"})
            if (!PutXmp(metadata, name, Value::String(Utf16(text)), error)) return false;
    }
    if (Holds(*metadata, u"/$(IPTC)")) {
        const std::u16string date = Utf16(text.substr(0, 10));
        const std::u16string time = Utf16(text.substr(11)) + IptcOffset(*metadata);
        if (!PutOrFail(metadata, kIptcDateCreated, Value::String(date), "IPTC date created",
                       error) ||
            !PutOrFail(metadata, kIptcTimeCreated, Value::String(time), "IPTC time created", error))
            return false;
        if (metadata->Contains(kIptcDigitalDate) &&
            !PutOrFail(metadata, kIptcDigitalDate, Value::String(date), "IPTC digital date", error))
            return false;
        if (metadata->Contains(kIptcDigitalTime) &&
            !PutOrFail(metadata, kIptcDigitalTime, Value::String(time), "IPTC digital time", error))
            return false;
    }
    return true;
}

// Moves every copy of the capture time (and with modify, of the modification time) by seconds,
// each from its own value: copies can disagree, and each keeps its own form, sub-seconds and
// zone. A copy that holds no moment (a blank EXIF date) is left as it is. The GPS time is not a
// copy: it is the fix's UTC time, not the camera's clock.
bool ShiftCaptureTime(ipHostNs::MetadataObject* metadata, std::int64_t seconds, bool modify,
                      std::string* error) {
    if (IsMovie(metadata->Format())) {
        *error = "shift: this format's capture time cannot be written";
        return false;
    }
    bool moved = false;
    auto text = [&](std::u16string_view path) -> std::optional<std::string> {
        const auto value = metadata->Find(path);
        if (!value || value->strings().empty()) return std::nullopt;
        return Utf8(value->strings().front());
    };
    auto shiftOne = [&](std::u16string_view path, const char* what) {
        const auto old = text(path);
        if (!old) return true;
        const auto now = ShiftDateText(*old, seconds);
        if (!now) return true;
        moved = true;
        return PutOrFail(metadata, path, Value::String(Utf16(*now)), what, error);
    };
    std::vector<std::pair<std::u16string_view, const char*>> exif = {
        {kCaptureTimePath, "EXIF DateTimeOriginal"}, {kCreateDatePath, "EXIF CreateDate"}};
    std::vector<std::u16string_view> xmp = {u"exif:DateTimeOriginal", u"xmp:CreateDate",
                                            u"photoshop:DateCreated"};
    if (modify) {
        exif.emplace_back(kModifyDatePath, "EXIF ModifyDate");
        xmp.push_back(u"xmp:ModifyDate");
    }
    for (const auto& [path, what] : exif)
        if (metadata->Contains(path) && !shiftOne(path, what)) return false;
    for (std::u16string_view name : xmp)
        for (const std::u16string& top :
             XmpTops(*metadata, [&](std::u16string_view n) { return n == name; }))
            if (!shiftOne(top, "XMP date")) return false;
    // IPTC keeps the date and the clock apart; they move together.
    using PathPair = std::pair<std::u16string_view, std::u16string_view>;
    for (const auto& [datePath, timePath] : {PathPair{kIptcDateCreated, kIptcTimeCreated},
                                             PathPair{kIptcDigitalDate, kIptcDigitalTime}}) {
        auto date = metadata->Contains(datePath) ? text(datePath) : std::nullopt;
        if (!date) continue;
        auto clock = metadata->Contains(timePath) ? text(timePath) : std::nullopt;
        if (!ShiftDateAndClock(&*date, clock ? &*clock : nullptr, seconds)) continue;
        moved = true;
        if (!PutOrFail(metadata, datePath, Value::String(Utf16(*date)), "IPTC date", error) ||
            (clock &&
             !PutOrFail(metadata, timePath, Value::String(Utf16(*clock)), "IPTC time", error)))
            return false;
    }
    if (!moved) {
        *error = "shift: the file has no capture time to shift";
        return false;
    }
    return true;
}

// ---- time zones and movie header times ----

// A date text's reading in seconds (as UTC), whether or not it has seconds ("YYYY-MM-DDTHH:MM").
std::optional<long long> ReadingOf(const std::string& text) {
    if (auto s = ClockSeconds(text)) return s;
    if (text.size() >= 16 && (text.size() == 16 || text[16] != ':'))
        return ClockSeconds(text.substr(0, 16) + ":00");
    return std::nullopt;
}

std::optional<std::string> TextAt(const ipHostNs::MetadataObject& metadata,
                                  std::u16string_view path) {
    const auto value = metadata.Find(path);
    if (!value || value->strings().empty()) return std::nullopt;
    return Utf8(value->strings().front());
}

// Labels every date of the capture fact, and ModifyDate, with the zone's offset at the date's
// own reading; the readings stay. EXIF offsets are written beside the dates the file has, XMP
// dates get the offset in their text, the IPTC times their zone.
bool LabelZone(ipHostNs::MetadataObject* metadata, const TimeZone& zone, std::string* error) {
    bool labelled = false;
    auto offsetAt = [&](long long reading) { return OffsetText(zone.OffsetAtLocal(reading)); };
    if (!IsSidecar(*metadata)) {
        for (const auto& [datePath, offsetPath] : kOffsetTimePaths) {
            const auto date =
                metadata->Contains(datePath) ? TextAt(*metadata, datePath) : std::nullopt;
            // Only a date in the tags' own form: another text in the tag is no reading to label.
            const bool exifForm =
                date && date->size() >= 19 && (*date)[4] == ':' && (*date)[10] == ' ';
            const auto reading = exifForm ? ClockSeconds(*date) : std::nullopt;
            if (!reading) continue;
            if (!PutOrFail(metadata, offsetPath, Value::String(Utf16(offsetAt(*reading))),
                           "EXIF offset time", error))
                return false;
            labelled = true;
        }
    }
    for (std::u16string_view name :
         {u"exif:DateTimeOriginal", u"exif:DateTimeDigitized", u"xmp:CreateDate", u"xmp:ModifyDate",
          u"photoshop:DateCreated"})
        for (const std::u16string& top :
             XmpTops(*metadata, [&](std::u16string_view n) { return n == name; })) {
            const auto text = TextAt(*metadata, top);
            const auto reading = text ? ReadingOf(*text) : std::nullopt;
            const auto labelledText =
                reading ? WithOffset(*text, offsetAt(*reading)) : std::nullopt;
            if (!labelledText) continue;
            if (!PutOrFail(metadata, top, Value::String(Utf16(*labelledText)), "XMP date", error))
                return false;
            labelled = true;
        }
    // IPTC keeps the date ("YYYY-MM-DD") and the clock with its zone ("HH:MM:SS+hh:mm") apart.
    using PathPair = std::pair<std::u16string_view, std::u16string_view>;
    for (const auto& [datePath, timePath] : {PathPair{kIptcDateCreated, kIptcTimeCreated},
                                             PathPair{kIptcDigitalDate, kIptcDigitalTime}}) {
        const auto date = metadata->Contains(datePath) ? TextAt(*metadata, datePath) : std::nullopt;
        const auto time = metadata->Contains(timePath) ? TextAt(*metadata, timePath) : std::nullopt;
        if (!date || !time || time->size() < 8) continue;
        std::string day = *date;
        if (day.size() == 8) day = day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6);
        const auto reading = ClockSeconds(day + "T" + time->substr(0, 8));
        if (!reading) continue;
        const std::string labelledTime = time->substr(0, 8) + offsetAt(*reading);
        if (!PutOrFail(metadata, timePath, Value::String(Utf16(labelledTime)), "IPTC time", error))
            return false;
        labelled = true;
    }
    if (!labelled) {
        *error = "tz: the file has no dates to label";
        return false;
    }
    return true;
}

// A movie header time as the host holds it, with its width kept (version 0 headers hold 32
// bits); false when the value does not fit.
bool PutHeaderTime(ipHostNs::MetadataObject* metadata, std::u16string_view path,
                   long long since1970, std::string* error) {
    const long long since1904 = since1970 + kSeconds1904To1970;
    const auto old = metadata->Find(path);
    const bool wide = old && old->baseType() == CipVT_UInt64;
    if (since1904 <= 0 || (!wide && since1904 > 0xFFFFFFFFLL)) {
        *error = "the movie header's times cannot hold " + ClockText(since1970);
        return false;
    }
    const Value value = wide ? Value::Scalar(CipVT_UInt64, static_cast<std::uint64_t>(since1904))
                             : Value::UInt32(static_cast<std::uint32_t>(since1904));
    return PutOrFail(metadata, path, value, "movie header time", error);
}

// The headers holding a movie's time of a field: mvhd's, then every track's tkhd and media's
// mdhd as the host reads them (below /moov/trak, /moov/[1]trak, …).
std::vector<std::u16string> MovieHeaderPaths(const ipHostNs::MetadataObject& metadata,
                                             std::u16string_view mvhdPath) {
    std::vector<std::u16string> paths = {std::u16string(mvhdPath)};
    const std::u16string_view field = mvhdPath.substr(mvhdPath.rfind(u'/'));
    for (const auto& [path, value] : metadata.Properties())
        if (path.starts_with(u"/moov/") && path.ends_with(field) &&
            (path.find(u"trak/tkhd/") != std::u16string::npos ||
             path.find(u"trak/mdia/mdhd/") != std::u16string::npos))
            paths.push_back(path);
    return paths;
}

// A movie header time in seconds since 1970; nullopt when unset (0) or missing.
std::optional<long long> HeaderTime(const ipHostNs::MetadataObject& metadata,
                                    std::u16string_view path) {
    const auto value = metadata.Find(path);
    if (!value || value->numbers().empty() || value->numbers().front() == 0) return std::nullopt;
    return static_cast<long long>(value->numbers().front()) - kSeconds1904To1970;
}

// An offset in the form the creation-date key already uses: "+hh:mm", or "+hhmm" when it had
// that.
std::string KeyOffset(const std::string& oldKey, long long seconds) {
    std::string offset = OffsetText(seconds);
    const std::size_t sign = oldKey.find_last_of("+-");
    if (sign != std::string::npos && sign >= 19 && oldKey.size() - sign == 5) offset.erase(3, 1);
    return offset;
}

// A movie's capture time: the creation time of the movie, track and media headers in their clock
// convention (UTC needs the camera clock's zone) and the QuickTime creation-date key, a local
// reading with its offset.
bool SetMovieCaptureTime(ipHostNs::MetadataObject* metadata, const std::string& text,
                         const SetRequest& request, std::string* error) {
    const long long reading = *ClockSeconds(text);
    std::unique_ptr<TimeZone> zone;
    if (request.zone) zone = TimeZone::Parse(*request.zone, error);
    if (!metadata->Contains(kMovieCreationPath)) {
        *error = "capture-time: this movie has no movie header to hold it";
        return false;
    }
    long long header = reading;
    if (request.movieTimes == MovieTimes::Utc) {
        if (!zone) {
            *error =
                "capture-time: movie header times are UTC, so the camera clock's zone is needed: "
                "give --tz ZONE, or --movie-times local for a header that keeps the local clock";
            return false;
        }
        header = reading - zone->OffsetAtLocal(reading);
    }
    for (const std::u16string& path : MovieHeaderPaths(*metadata, kMovieCreationPath))
        if (!PutHeaderTime(metadata, path, header, error)) return false;
    if (const auto old = TextAt(*metadata, kQuickTimeCreationDate)) {
        std::string key = text;
        if (zone)
            key += KeyOffset(*old, zone->OffsetAtLocal(reading));
        else if (const auto offset = DateTextOffset(*old))
            key += KeyOffset(*old, *offset);
        if (!PutOrFail(metadata, kQuickTimeCreationDate, Value::String(Utf16(key)),
                       "QuickTime creation date", error))
            return false;
    }
    return true;
}

// Moves a movie's header times (the same in either convention), each from its own value, and
// its creation-date key.
bool ShiftMovieTimes(ipHostNs::MetadataObject* metadata, std::int64_t seconds, bool modify,
                     std::string* error) {
    bool moved = false;
    std::vector<std::u16string> headers = MovieHeaderPaths(*metadata, kMovieCreationPath);
    if (modify)
        for (std::u16string& path : MovieHeaderPaths(*metadata, kMovieModificationPath))
            headers.push_back(std::move(path));
    for (const std::u16string& path : headers) {
        const auto old = HeaderTime(*metadata, path);
        if (!old) continue;
        if (!PutHeaderTime(metadata, path, *old + seconds, error)) return false;
        moved = true;
    }
    if (const auto old = TextAt(*metadata, kQuickTimeCreationDate))
        if (const auto now = ShiftDateText(*old, seconds)) {
            if (!PutOrFail(metadata, kQuickTimeCreationDate, Value::String(Utf16(*now)),
                           "QuickTime creation date", error))
                return false;
            moved = true;
        }
    if (!moved) {
        *error = "shift: the movie has no capture time to shift";
        return false;
    }
    return true;
}

// A movie's zone lives in its creation-date key alone: the header times hold none.
bool LabelMovieZone(ipHostNs::MetadataObject* metadata, const TimeZone& zone, bool timesWritten,
                    std::string* error) {
    const auto old = TextAt(*metadata, kQuickTimeCreationDate);
    const auto reading = old ? ClockSeconds(*old) : std::nullopt;
    const auto labelled =
        reading ? WithOffset(*old, KeyOffset(*old, zone.OffsetAtLocal(*reading))) : std::nullopt;
    if (!labelled) {
        if (timesWritten) return true;
        *error =
            "tz: the movie keeps no local capture time to label (its header times hold no "
            "zone); give --capture-time with --tz to write them";
        return false;
    }
    return PutOrFail(metadata, kQuickTimeCreationDate, Value::String(Utf16(*labelled)),
                     "QuickTime creation date", error);
}

// The file's keywords as they are: XMP dc:subject, else the IPTC keywords.
std::vector<std::string> CurrentKeywords(const ipHostNs::MetadataObject& metadata) {
    std::vector<std::string> out;
    auto take = [&](const std::optional<Value>& v) {
        if (!v) return;
        for (const std::u16string& k : v->strings())
            out.push_back(Utf8(k));
    };
    const auto subject =
        XmpTops(metadata, [](std::u16string_view n) { return n == u"dc:subject"; });
    if (!subject.empty())
        take(metadata.Find(subject.front()));
    else if (Holds(metadata, u"/$(IPTC)"))
        take(metadata.Find(kIptcKeywords));
    return out;
}

// The keyword lists that keep a hierarchy ("Places|Utah"), by their separator.
constexpr struct {
    std::u16string_view name;
    char16_t separator;
} kKeywordHierarchies[] = {
    {u"lr:hierarchicalSubject", u'|'},         {u"digiKam:TagsList", u'/'},
    {u"mediapro:CatalogSets", u'|'},           {u"MicrosoftPhoto:LastKeywordXMP", u'/'},
    {u"MicrosoftPhoto:LastKeywordIPTC", u'/'},
};

// A hierarchy the file has keeps the entries whose leaf is still a keyword and gains a flat
// entry for each keyword no entry ends in; with no keywords left it goes.
bool FollowHierarchies(ipHostNs::MetadataObject* metadata,
                       const std::vector<std::u16string>& keywords) {
    const auto isHierarchy = [](std::u16string_view n) {
        for (const auto& h : kKeywordHierarchies)
            if (n == h.name) return true;
        return false;
    };
    const std::vector<std::u16string> hierarchies = XmpTops(*metadata, isHierarchy);
    const std::u16string root = RootOf(*metadata, u"/$(XMP)");
    for (const auto& h : kKeywordHierarchies) {
        for (const std::u16string& top : hierarchies) {
            if (XmpName(std::u16string_view(top).substr(root.size())) != h.name) continue;
            const auto value = metadata->Find(top);
            metadata->Erase(top);
            if (keywords.empty() || !value) continue;
            std::vector<std::u16string> kept;
            std::vector<bool> reached(keywords.size(), false);
            for (const std::u16string& entry : value->strings()) {
                const auto cut = entry.rfind(h.separator);
                const std::u16string leaf =
                    cut == std::u16string::npos ? entry : entry.substr(cut + 1);
                const auto it = std::find(keywords.begin(), keywords.end(), leaf);
                if (it == keywords.end()) continue;
                reached[static_cast<std::size_t>(it - keywords.begin())] = true;
                kept.push_back(entry);
            }
            for (std::size_t i = 0; i < keywords.size(); ++i)
                if (!reached[i]) kept.push_back(keywords[i]);
            if (metadata->Store(top, Value::StringArray(kept)) != cip::kOk) return false;
        }
    }
    return true;
}

bool SetAllKeywords(const Engine& engine, ipHostNs::MetadataObject* metadata,
                    const SetRequest& request, std::string* error) {
    std::vector<std::string> list =
        request.keywords ? *request.keywords : CurrentKeywords(*metadata);
    for (const std::string& k : request.addKeywords)
        if (std::find(list.begin(), list.end(), k) == list.end()) list.push_back(k);
    for (const std::string& k : request.removeKeywords)
        list.erase(std::remove(list.begin(), list.end(), k), list.end());
    std::vector<std::u16string> wide;
    for (const std::string& k : list)
        wide.push_back(Utf16(k));
    const bool iptc = Holds(*metadata, u"/$(IPTC)");
    if (list.empty()) {
        EraseXmp(metadata, u"dc:subject");
        if (metadata->Contains(kIptcKeywords)) metadata->Erase(kIptcKeywords);
    } else {
        if (IsSidecar(*metadata) || IsMovie(metadata->Format())) {
            if (!PutXmp(metadata, u"<xmpbag>dc:subject", Value::StringArray(wide), error))
                return false;
        } else if (!SetKeywords(engine, metadata, list, error)) {
            return false;
        }
        if (iptc &&
            !PutOrFail(metadata, kIptcKeywords, Value::StringArray(wide), "IPTC keywords", error))
            return false;
    }
    if (!FollowHierarchies(metadata, wide)) {
        *error = "keywords: a keyword hierarchy cannot be written to this file";
        return false;
    }
    return true;
}

bool SetAllDescriptions(const Engine& engine, ipHostNs::MetadataObject* metadata,
                        const std::string& text, std::string* error) {
    const bool iptc = Holds(*metadata, u"/$(IPTC)");
    const bool exif = metadata->Contains(kImageDescriptionPath);
    if (text.empty()) {
        EraseXmp(metadata, u"dc:description");
        if (metadata->Contains(kQuickTimeDescription)) metadata->Erase(kQuickTimeDescription);
        if (metadata->Contains(k3gppDescription)) metadata->Erase(k3gppDescription);
        if (metadata->Contains(kIptcCaption)) metadata->Erase(kIptcCaption);
        if (exif) metadata->Erase(kImageDescriptionPath);
        return true;
    }
    // The policy has no description decode for a sidecar or a movie: the XMP (and a movie's
    // QuickTime description key, where it keeps keys) is written through the host.
    if (IsSidecar(*metadata) || IsMovie(metadata->Format())) {
        if (!PutXmp(metadata, u"<xmpalt>dc:description", Value::String(Utf16(text)), error))
            return false;
        if (HoldsQuickTimeKeys(*metadata) &&
            !PutOrFail(metadata, kQuickTimeDescription, Value::String(Utf16(text)),
                       "QuickTime description", error))
            return false;
        // A 3GPP description box the movie already has is the same fact.
        if (metadata->Contains(k3gppDescription) &&
            !PutOrFail(metadata, k3gppDescription, Value::String(Utf16(text)), "3GPP description",
                       error))
            return false;
    } else if (!SetDescription(engine, metadata, text, error)) {
        return false;
    }
    if (iptc &&
        !PutOrFail(metadata, kIptcCaption, Value::String(Utf16(text)), "IPTC caption", error))
        return false;
    if (exif && !PutOrFail(metadata, kImageDescriptionPath, Value::String(Utf16(text)),
                           "EXIF image description", error))
        return false;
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
    if ((request.gpsTime || request.direction) && !request.gps)
        return "gps-time and direction belong to a new position: give --gps as well";
    if (request.captureTime && request.shiftSeconds)
        return "capture-time and shift cannot be given together: one sets the time, the other "
               "moves it";
    if (request.shiftModify && !request.shiftSeconds) return "shift-modify goes with --shift";
    if (request.gpsTime && !ValidGpsTime(*request.gpsTime))
        return "gps-time: expected YYYY-MM-DDTHH:MM:SSZ (UTC)";
    if (request.direction && !(*request.direction >= 0 && *request.direction < 360))
        return "direction: expected degrees from 0 to below 360";
    if (request.rating && !(*request.rating >= -1 && *request.rating <= 5))
        return "rating: expected a number from -1 to 5";
    if (request.orientation && (*request.orientation < 1 || *request.orientation > 8))
        return "orientation: expected an EXIF code from 1 to 8";
    if (request.zone) {
        std::string why;
        if (!TimeZone::Parse(*request.zone, &why)) return "tz: " + why;
    }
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

bool ValidGpsTime(const std::string& text) {
    unsigned fields[6];
    return ParseUtc(text, fields);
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
    if (ok && request.gps) {
        // A sidecar holds no EXIF: its position is the XMP copy alone.
        if (!IsSidecar(*metadata)) ok = SetGps(engine, metadata, *request.gps, &error);
        if (ok) ok = CompleteGpsFact(metadata, request, &error);
    }
    if (ok && request.captureTime) {
        if (std::string why = CaptureTimeError(*request.captureTime); !why.empty()) {
            error = "capture-time: " + why;
            ok = false;
        } else {
            ok = IsMovie(metadata->Format())
                     ? SetMovieCaptureTime(metadata, *request.captureTime, request, &error)
                     : SetCaptureTime(metadata, *request.captureTime, &error);
        }
    }
    if (ok && request.shiftSeconds)
        ok = IsMovie(metadata->Format())
                 ? ShiftMovieTimes(metadata, *request.shiftSeconds, request.shiftModify, &error)
                 : ShiftCaptureTime(metadata, *request.shiftSeconds, request.shiftModify, &error);
    if (ok && request.zone) {
        // After the capture time is set or moved: each date's offset is the one in force at
        // the reading it now holds.
        const auto zone = TimeZone::Parse(*request.zone, &error);
        ok = zone && (IsMovie(metadata->Format())
                          ? LabelMovieZone(metadata, *zone,
                                           request.captureTime || request.shiftSeconds, &error)
                          : LabelZone(metadata, *zone, &error));
    }
    if (ok && request.rating) ok = SetRating(engine, metadata, *request.rating, &error);
    if (ok && request.description)
        ok = SetAllDescriptions(engine, metadata, *request.description, &error);
    if (ok && (request.keywords || !request.addKeywords.empty() || !request.removeKeywords.empty()))
        ok = SetAllKeywords(engine, metadata, request, &error);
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
