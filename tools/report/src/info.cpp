// The info report: the records the policy gives for a file, field by field under "records", and
// the fields people and scripts ask for first (position, time, size, rating, texts, camera,
// exposure) read from those records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "meridel/operations.h"
#include "meridel/records/camera.h"
#include "meridel/records/descriptive.h"
#include "meridel/records/image.h"
#include "meridel/records/location.h"
#include "meridel_report/record_fields.h"
#include "meridel_report/report.h"
#include "meridel_report/time_zone.h"
#include "records.h"
#include "xmp_regions.h"

namespace ipReportNs {
namespace {

namespace rec = meridel::records;
using Clock = std::chrono::steady_clock;

// The keys of a report, in the documented order, all null.
Json EmptyReport(const std::string& file) {
    Json r = Json::object();
    SetFileName(r, file);
    r["ok"] = false;
    r["error"] = nullptr;
    r["error_code"] = nullptr;
    for (const char* key : {"format", "format_name", "gps", "capture_time", "capture_time_offset",
                            "capture_time_utc", "capture_time_utc_source", "movie_times",
                            "orientation", "rotation", "width", "height", "thumbnail", "rating"})
        r[key] = nullptr;
    r["keywords"] = Json::array();
    r["description"] = nullptr;
    r["regions"] = Json::array();
    for (const char* key : {"make", "model", "serial", "owner", "exposure"})
        r[key] = nullptr;
    r["records"] = Json::object();
    return r;
}

// A rational word as stored in records: numerator in the high 32 bits.
std::optional<double> UnsignedRational(std::uint64_t packed) {
    const auto denominator = static_cast<std::uint32_t>(packed);
    if (denominator == 0) return std::nullopt;
    return static_cast<double>(packed >> 32) / denominator;
}
std::optional<double> SignedRational(std::uint64_t packed) {
    const auto denominator = static_cast<std::int32_t>(static_cast<std::uint32_t>(packed));
    if (denominator == 0) return std::nullopt;
    return static_cast<double>(static_cast<std::int32_t>(packed >> 32)) / denominator;
}
Json Number(std::optional<double> v) {
    if (!v || !std::isfinite(*v)) return nullptr;
    return *v;
}

// Rounds away the float noise of a 32-bit field (0.3 stays 0.3, not 0.30000001).
double Tidy(double v, int digits = 6) {
    const double scale = std::pow(10.0, digits);
    return std::round(v * scale) / scale;
}

// Sums degrees, minutes/60 and seconds/3600, unsigned; the caller applies the hemisphere. 48/1,
// 51/1, 2960/100 gives 48 + 0.85 + 0.0082222 = 48.8582222. Minutes or seconds with a zero
// denominator add nothing.
std::optional<double> Degrees(const std::array<std::uint64_t, 3>& dms) {
    double value = 0;
    const double scale[] = {1.0, 60.0, 3600.0};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto part = UnsignedRational(dms[i]);
        if (!part) {
            if (i == 0) return std::nullopt;  // no degrees: no position
            continue;
        }
        value += *part / scale[i];
    }
    return value;
}

Json Gps(const RecordSet& records) {
    const EncodedRecord* e = records.find(cip::code(rec::GpsPosition::kOperation));
    if (e == nullptr) return nullptr;
    const rec::RecordReader r = e->reader();
    const rec::GpsPosition b = rec::DecodeGpsPosition(r.data(), r.size(), rec::kGpsBlockSize);
    const auto latitude = Degrees(b.latitude);
    const auto longitude = Degrees(b.longitude);
    if (!latitude || !longitude) return nullptr;
    Json g = Json::object();
    g["latitude"] = Tidy(b.latitudeRef == 'S' ? -*latitude : *latitude, 7);
    g["longitude"] = Tidy(b.longitudeRef == 'W' ? -*longitude : *longitude, 7);
    const auto altitude = UnsignedRational(b.altitude);
    g["altitude"] = altitude ? Json(Tidy(b.altitudeRef == 1 ? -*altitude : *altitude, 3)) : Json();
    g["time_utc"] = nullptr;
    if (rec::IsValidGpsDate(b.date) && rec::IsValidGpsTime(b.time)) {
        const double seconds = UnsignedRational(b.time[2]).value_or(0);
        char text[40];
        std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02d:%02d:%02dZ", b.date[0], b.date[1],
                      b.date[2], static_cast<int>(UnsignedRational(b.time[0]).value_or(0)),
                      static_cast<int>(UnsignedRational(b.time[1]).value_or(0)),
                      static_cast<int>(seconds));
        g["time_utc"] = text;
    }
    g["direction"] = Number(UnsignedRational(b.direction));
    return g;
}

// The first value of each top-level XMP property, whatever its array kind, by its name without
// the array marker: gathered once while a report is made (the report asks for a dozen names,
// and every property walk copies every property of the file).
class XmpTops {
  public:
    explicit XmpTops(const ipHostNs::MetadataObject& metadata)
        : metadata_(metadata), previous_(current_) {
        current_ = this;
    }
    ~XmpTops() { current_ = previous_; }
    XmpTops(const XmpTops&) = delete;
    XmpTops& operator=(const XmpTops&) = delete;

    // The report's gathering for this object, if one is being made on this thread.
    static XmpTops* For(const ipHostNs::MetadataObject& metadata) {
        return current_ != nullptr && &current_->metadata_ == &metadata ? current_ : nullptr;
    }

    std::optional<std::u16string> Text(std::u16string_view name) {
        if (!gathered_) Gather();
        if (!named_.contains(name)) return std::nullopt;
        const auto found = first_.find(name);
        if (found == first_.end()) return std::nullopt;
        return found->second;
    }

  private:
    void Gather() {
        gathered_ = true;
        const auto root = ipHostNs::CanonicalPath(u"/$(XMP)", metadata_.Format());
        if (!root) return;
        // The top-level names first: most files lack most names, and most have no XMP.
        for (std::u16string_view child : metadata_.ChildNames(*root)) {
            if (child.starts_with(u'<')) child = child.substr(child.find(u'>') + 1);
            named_.emplace(child);
        }
        if (named_.empty()) return;
        const std::u16string prefix = *root + u"/";
        for (const auto& [path, value] : metadata_.Properties()) {
            if (!path.starts_with(prefix)) continue;
            std::u16string_view top = std::u16string_view(path).substr(prefix.size());
            if (top.find(u'/') != std::u16string_view::npos) continue;
            if (top.starts_with(u'<')) top = top.substr(top.find(u'>') + 1);
            if (!value.strings().empty())
                first_.try_emplace(std::u16string(top), value.strings().front());
        }
    }

    const ipHostNs::MetadataObject& metadata_;
    XmpTops* previous_;
    bool gathered_ = false;
    std::set<std::u16string, std::less<>> named_;
    std::map<std::u16string, std::u16string, std::less<>> first_;
    static thread_local XmpTops* current_;
};

thread_local XmpTops* XmpTops::current_ = nullptr;

// The first value of a top-level XMP property, whatever its array kind.
std::optional<std::u16string> XmpText(const ipHostNs::MetadataObject& metadata,
                                      std::u16string_view name) {
    if (XmpTops* tops = XmpTops::For(metadata)) return tops->Text(name);
    XmpTops once(metadata);
    return once.Text(name);
}

// An XMP coordinate: "DDD,MM.mmmK", "DDD,MM,SSK" or signed decimal degrees.
std::optional<double> XmpCoordinate(const std::u16string& text) {
    const std::string t = Utf8(text);
    if (t.empty()) return std::nullopt;
    const char last = t.back();
    const bool lettered = last == 'N' || last == 'S' || last == 'E' || last == 'W';
    double d = 0, m = 0, sec = 0;
    int parts = 0;
    if (lettered) {
        parts = std::sscanf(t.c_str(), "%lf,%lf,%lf", &d, &m, &sec);
        if (parts < 2) return std::nullopt;
        const double value = d + m / 60.0 + (parts == 3 ? sec / 3600.0 : 0);
        return last == 'S' || last == 'W' ? -value : value;
    }
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    return end && *end == '\0' ? std::optional<double>(value) : std::nullopt;
}

// A file the policy has no GPS list for (a sidecar) may keep its position in XMP alone.
Json XmpGps(const ipHostNs::MetadataObject& metadata) {
    const auto lat = XmpText(metadata, u"exif:GPSLatitude");
    const auto lon = XmpText(metadata, u"exif:GPSLongitude");
    const auto latitude = lat ? XmpCoordinate(*lat) : std::nullopt;
    const auto longitude = lon ? XmpCoordinate(*lon) : std::nullopt;
    if (!latitude || !longitude) return nullptr;
    Json g = Json::object();
    g["latitude"] = Tidy(*latitude, 7);
    g["longitude"] = Tidy(*longitude, 7);
    g["altitude"] = nullptr;
    if (const auto alt = XmpText(metadata, u"exif:GPSAltitude")) {
        double n = 0, d = 1;
        const int got = std::sscanf(Utf8(*alt).c_str(), "%lf/%lf", &n, &d);
        if (got >= 1 && d != 0) {
            const auto ref = XmpText(metadata, u"exif:GPSAltitudeRef");
            const double metres = (got == 2 ? n / d : n) * (ref && *ref == u"1" ? -1 : 1);
            g["altitude"] = Tidy(metres, 3);
        }
    }
    g["time_utc"] = nullptr;
    if (const auto stamp = XmpText(metadata, u"exif:GPSTimeStamp");
        stamp && stamp->size() >= 20 && stamp->back() == u'Z')
        g["time_utc"] = Utf8(stamp->substr(0, 19)) + "Z";
    g["direction"] = nullptr;
    if (const auto dir = XmpText(metadata, u"exif:GPSImgDirection")) {
        double n = 0, d = 1;
        const int got = std::sscanf(Utf8(*dir).c_str(), "%lf/%lf", &n, &d);
        if (got >= 1 && d != 0) g["direction"] = Tidy(got == 2 ? n / d : n, 3);
    }
    return g;
}

// The capture time of a file the policy reads none from: the XMP forms, as the clock read.
Json XmpCaptureTime(const ipHostNs::MetadataObject& metadata) {
    for (std::u16string_view name :
         {u"exif:DateTimeOriginal", u"photoshop:DateCreated", u"xmp:CreateDate"}) {
        const auto text = XmpText(metadata, name);
        if (text && text->size() >= 19 && (*text)[10] == u'T') return Utf8(text->substr(0, 19));
    }
    return nullptr;
}

Json CaptureTime(const RecordSet& records) {
    const auto capture = records.read<rec::CaptureTime>();
    if (!capture) return nullptr;
    const std::uint64_t seconds = capture->seconds;
    // The count is the camera clock's reading taken as UTC, whatever zone this process runs in:
    // turned back the same way it gives the reading (the process's zone would shift it).
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (seconds == 0 || seconds > 0x7FFFFFFFull || gmtime_r(&t, &local) == nullptr) return nullptr;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// ---- the capture time's zone ----

constexpr long long kSeconds1904To1970 = 2082844800;
constexpr std::u16string_view kQuickTimeCreationDate =
    u"/moov/meta/ilst['key:com.apple.quicktime.creationdate']";

bool IsMovieFormat(std::uint32_t format) {
    const std::uint32_t family = format & cip::kFormatFamilyMask;
    return family == 0x600 || family == 0x800;
}

std::optional<std::string> HostText(const ipHostNs::MetadataObject& metadata,
                                    std::u16string_view path) {
    const auto value = metadata.Find(path);
    if (!value || value->strings().empty()) return std::nullopt;
    return Utf8(value->strings().front());
}

// The offset the file gives its capture time: EXIF OffsetTimeOriginal, else the offset of an
// XMP date that holds the same reading (an XMP date of another reading is another moment).
std::optional<long long> FileOffset(const ipHostNs::MetadataObject& metadata, long long reading) {
    if (const auto text = HostText(metadata, u"/$(EXIF)/{ushort=0x9011}"))
        if (const auto offset = OffsetSeconds(*text)) return *offset;
    for (std::u16string_view name :
         {u"exif:DateTimeOriginal", u"photoshop:DateCreated", u"xmp:CreateDate"}) {
        const auto text = XmpText(metadata, name);
        if (!text) continue;
        const std::string date = Utf8(*text);
        if (ClockSeconds(date) != reading) continue;
        if (const auto offset = DateTextOffset(date)) return *offset;
    }
    return std::nullopt;
}

void PutUtc(Json* r, long long reading, long long offset, const char* source) {
    const std::string utc = ClockText(reading - offset);
    if (utc.empty()) return;
    (*r)["capture_time_offset"] = OffsetText(offset);
    (*r)["capture_time_utc"] = utc + "Z";
    (*r)["capture_time_utc_source"] = source;
}

// A movie: the QuickTime creation-date key (a local reading with its offset), else the movie
// header's creation time in the convention asked for.
void MovieCaptureClock(const ipHostNs::MetadataObject& metadata, const ClockOptions& clock,
                       const TimeZone* zone, Json* r) {
    (*r)["movie_times"] = MovieTimesName(clock.movieTimes);
    if (const auto key = HostText(metadata, kQuickTimeCreationDate)) {
        const auto reading = ClockSeconds(*key);
        const auto offset = DateTextOffset(*key);
        if (reading && offset) {
            (*r)["capture_time"] = ClockText(*reading);
            PutUtc(r, *reading, *offset, "offset");
            return;
        }
    }
    const auto value = metadata.Find(u"/moov/mvhd/CreationTime");
    if (!value || value->numbers().empty() || value->numbers().front() == 0) return;
    const long long header = static_cast<long long>(value->numbers().front()) - kSeconds1904To1970;
    if (ClockText(header).empty()) return;
    if (clock.movieTimes == MovieTimes::Utc) {
        (*r)["capture_time_utc"] = ClockText(header) + "Z";
        (*r)["capture_time_utc_source"] = "movie-header";
        if (zone) {
            const long long offset = zone->OffsetAtUtc(header);
            (*r)["capture_time"] = ClockText(header + offset);
            (*r)["capture_time_offset"] = OffsetText(offset);
        }
        return;
    }
    (*r)["capture_time"] = ClockText(header);
    if (zone) PutUtc(r, header, zone->OffsetAtLocal(header), "zone");
}

// The capture time's offset and UTC moment where they are known: from the file's offsets, else
// from the zone given, else inferred from the GPS fix's UTC time; none otherwise.
void FillCaptureClock(const ipHostNs::MetadataObject& metadata, const ClockOptions& clock,
                      Json* r) {
    std::unique_ptr<TimeZone> zone;
    std::string ignored;
    if (clock.zone) zone = TimeZone::Parse(*clock.zone, &ignored);
    if (IsMovieFormat(metadata.Format())) {
        MovieCaptureClock(metadata, clock, zone.get(), r);
        return;
    }
    if (!(*r)["capture_time"].is_string()) return;
    const auto reading = ClockSeconds((*r)["capture_time"].get<std::string>());
    if (!reading) return;
    if (const auto offset = FileOffset(metadata, *reading)) {
        PutUtc(r, *reading, *offset, "offset");
        return;
    }
    if (zone) {
        PutUtc(r, *reading, zone->OffsetAtLocal(*reading), "zone");
        return;
    }
    const Json& gps = (*r)["gps"];
    if (gps.is_object() && gps["time_utc"].is_string())
        if (const auto fix = ClockSeconds(gps["time_utc"].get<std::string>()))
            if (const auto offset = InferOffset(*reading, *fix))
                PutUtc(r, *reading, *offset, "gps-inferred");
}

// The EXIF orientation code of IFD0, when it is one of 1 to 8.
std::optional<int> ExifOrientation(const ipHostNs::MetadataObject& metadata) {
    const auto value = metadata.Find(u"/$(IFD)/{ushort=0x0112}");
    if (!value || value->numbers().empty() || value->baseType() == CipVT_String)
        return std::nullopt;
    const auto code = value->numbers().front();
    if (code < 1 || code > 8) return std::nullopt;
    return static_cast<int>(code);
}

// The clockwise turn that shows the picture upright, after the mirroring of codes 2, 4, 5 and 7
// (2: mirror horizontal; 4: mirror vertical, that is mirrored and turned 180; 5: mirrored and
// turned 270; 7: mirrored and turned 90).
int RotationOf(int code) {
    constexpr int kTurn[] = {0, 0, 0, 180, 180, 270, 90, 90, 270};
    return kTurn[code];
}

// Only the four unmirrored EXIF codes can come from an angle. Any other angle gives null here,
// while the report's rotation key still shows it.
Json OrientationCode(std::uint16_t angle) {
    switch (angle) {
        case 0:
            return 1;
        case 90:
            return 6;
        case 180:
            return 3;
        case 270:
            return 8;
        default:
            return nullptr;
    }
}

Json TextOrNull(const std::u16string& text) {
    if (text.empty()) return nullptr;
    return Utf8(text);
}

template <class T>
Json Text16(const RecordSet& records) {
    const auto record = records.read<T>();
    return record ? TextOrNull(record->text) : Json();
}

Json Keywords(const RecordSet& records) {
    Json list = Json::array();
    if (const auto subjects = records.read<rec::Subjects>())
        for (const std::u16string& keyword : subjects->keywords)
            list.push_back(Utf8(keyword));
    return list;
}

Json Regions(const RecordSet& records) {
    Json list = Json::array();
    const auto regions = records.read<rec::ImageRegions>();
    if (!regions) return list;
    static const char* const kTypes[] = {"Face", "Pet", "Focus", "BarCode"};
    for (const rec::ImageRegions::Region& g : regions->regions) {
        Json region = Json::object();
        region["name"] = g.name ? Json(Utf8(*g.name)) : Json();
        region["type"] = g.type < 4 ? kTypes[g.type] : "Face";
        region["x"] = Tidy(g.x);
        region["y"] = Tidy(g.y);
        region["w"] = Tidy(g.w);
        region["h"] = Tidy(g.h);
        list.push_back(std::move(region));
    }
    return list;
}

Json Serial(const RecordSet& records) {
    const auto serial = records.read<rec::BodySerialNumber>();
    return serial ? TextOrNull(serial->serial) : Json();
}

// The body's serial number where the policy's record has none: EXIF BodySerialNumber (in the
// EXIF directory or, as some cameras put it, IFD0), the DNG camera serial, the XMP copies, then
// the maker notes' serial tags of the makes the still host reads.
Json HostSerial(const ipHostNs::MetadataObject& metadata) {
    constexpr std::u16string_view kPaths[] = {
        u"/$(EXIF)/{ushort=0xa431}",
        u"/$(IFD)/{ushort=0xa431}",
        u"/$(IFD)/{ushort=0xc62f}",
        u"/$(EXIF)/makernote-canon/{ushort=0x000c}",
        u"/$(EXIF)/makernote-nikon3/{ushort=0x001d}",
        u"/$(EXIF)/makernote-fujifilm/{ushort=0x0010}",
        u"/$(EXIF)/makernote-olympuseq/{ushort=0x0101}",
        u"/$(EXIF)/makernote-pentax/{ushort=0x0229}",
        u"/$(EXIF)/makernote-samsung2/{ushort=0xa002}",
    };
    auto text = [](const ipHostNs::Value& v) -> std::string {
        if (!v.strings().empty()) return Utf8(v.strings().front());
        if (v.baseType() == CipVT_UInt32 || v.baseType() == CipVT_UInt16) {
            if (v.numbers().empty()) return {};
            return std::to_string(v.numbers().front());
        }
        return {};
    };
    auto trimmed = [](std::string serial) {
        while (!serial.empty() && (serial.back() == ' ' || serial.back() == '\0'))
            serial.pop_back();
        return serial;
    };
    for (std::u16string_view path : kPaths)
        if (const auto v = metadata.Find(path))
            if (std::string serial = trimmed(text(*v)); !serial.empty()) return serial;
    for (std::u16string_view name : {u"exifEX:BodySerialNumber", u"aux:SerialNumber"})
        if (const auto v = XmpText(metadata, name))
            if (std::string serial = trimmed(Utf8(*v)); !serial.empty()) return serial;
    return nullptr;
}

Json Exposure(const RecordSet& records) {
    std::optional<double> time, fNumber, bias, focal;
    std::optional<double> iso, flash;
    if (const auto e = records.read<rec::ExposureTime>()) {
        if (e->seconds > 0) {
            time = Tidy(e->seconds);
        } else if (auto fraction = SignedRational(e->fraction); fraction && *fraction > 0) {
            time = *fraction;
        }
    } else if (const auto q = records.read<rec::ShutterSpeedQuery>()) {
        time = q->exposureTime.value();
    }
    if (const auto e = records.read<rec::FNumber>()) {
        if (e->value > 0) fNumber = Tidy(e->value);
    } else if (const auto q = records.read<rec::ApertureQuery>()) {
        fNumber = q->fNumber.value();
    }
    if (const auto e = records.read<rec::ExposureBias>()) bias = SignedRational(e->bias);
    if (const auto e = records.read<rec::FocalLength>()) {
        focal = UnsignedRational(e->millimetres);
    } else if (const auto q = records.read<rec::FocalLengthQuery>(); q && q->found) {
        focal = q->focalLength.value();
    }
    if (const auto e = records.read<rec::IsoSensitivity>()) {
        if (e->iso != 0) iso = e->iso;
    } else if (const auto q = records.read<rec::IsoSpeedQuery>(); q && q->found) {
        iso = q->iso;
    }
    if (const auto e = records.read<rec::Flash>()) {
        flash = e->flash;
    } else if (const auto q = records.read<rec::FlashQuery>()) {
        flash = q->flash;
    }
    if (!time && !fNumber && !bias && !focal && !iso && !flash) return nullptr;
    Json x = Json::object();
    x["time"] = Number(time);
    x["f_number"] = Number(fNumber);
    x["iso"] = iso ? Json(static_cast<std::uint32_t>(*iso)) : Json();
    x["focal_length"] = Number(focal);
    x["bias"] = Number(bias);
    x["flash"] = flash ? Json(static_cast<std::uint32_t>(*flash)) : Json();
    return x;
}

// The exposure values the policy's records leave out (a raw format its lists do not serve), read
// from the EXIF directory as the file holds them.
void FillExposureFromExif(const ipHostNs::MetadataObject& metadata, Json* exposure) {
    auto first = [&](std::u16string_view tag) -> std::optional<ipHostNs::Value> {
        auto v = metadata.Find(std::u16string(u"/$(EXIF)/") + std::u16string(tag));
        if (!v || v->numbers().empty()) return std::nullopt;
        return v;
    };
    auto rational = [&](std::u16string_view tag, bool isSigned) -> Json {
        const auto v = first(tag);
        if (!v) return nullptr;
        const std::uint64_t bits = v->numbers().front();
        if (v->baseType() == CipVT_URational || v->baseType() == CipVT_SRational) {
            const auto n = static_cast<std::uint32_t>(bits >> 32);
            const auto d = static_cast<std::uint32_t>(bits);
            if (d == 0) return nullptr;
            const double value = isSigned ? static_cast<double>(static_cast<std::int32_t>(n)) /
                                                static_cast<std::int32_t>(d)
                                          : static_cast<double>(n) / d;
            return Tidy(value);
        }
        return nullptr;
    };
    auto whole = [&](std::u16string_view tag) -> Json {
        const auto v = first(tag);
        if (!v || (v->baseType() != CipVT_UInt16 && v->baseType() != CipVT_UInt32)) return nullptr;
        return static_cast<std::uint32_t>(v->numbers().front());
    };
    Json& x = *exposure;
    if (x["time"].is_null()) x["time"] = rational(u"{ushort=0x829a}", false);
    if (x["f_number"].is_null()) x["f_number"] = rational(u"{ushort=0x829d}", false);
    if (x["iso"].is_null()) x["iso"] = whole(u"{ushort=0x8827}");
    if (x["focal_length"].is_null()) x["focal_length"] = rational(u"{ushort=0x920a}", false);
    if (x["bias"].is_null()) x["bias"] = rational(u"{ushort=0x9204}", true);
    if (x["flash"].is_null()) x["flash"] = whole(u"{ushort=0x9209}");
}

// A printer's value as JSON: quoted text unquoted, whole numbers as numbers, the rest as text.
Json FieldValue(const std::string& value) {
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string text;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            // Drops the backslash and copies the next character as it is, so a\"b becomes a"b. The
            // bound keeps the closing quote from being taken as escaped.
            if (value[i] == '\\' && i + 2 < value.size()) ++i;
            text.push_back(value[i]);
        }
        return text;
    }
    // At most 18 digits, which always fits 64 bits, so stoull cannot throw for range. The empty
    // test is needed because an empty string also has no non-digit, and stoull would throw on it.
    if (!value.empty() && value.size() < 19 &&
        value.find_first_not_of("0123456789") == std::string::npos)
        return std::stoull(value);
    return value;
}

Json RecordFields(const EncodedRecord& e) {
    return RecordFieldsJson(e.operation, e.record->Bytes());
}

// Pads to at least three digits: 0x12 prints as "0x012".
std::string FormatCode(std::uint32_t format) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%03X", format);
    return text;
}

}  // namespace

Json RecordFieldsJson(std::uint32_t operation, const std::vector<std::uint8_t>& bytes) {
    Json fields = Json::object();
    const RecordPrinter printer = FindPrinter(operation);
    if (printer == nullptr) {
        fields["bytes"] = bytes.size();
        return fields;
    }
    // Appended in order without the object's own search by name, which is linear: a record of
    // many entries would cost the square of their number.
    auto& object = static_cast<Json::object_t::Container&>(fields.get_ref<Json::object_t&>());
    std::set<std::string_view> seen;
    const std::vector<Field> printed = printer(operation, bytes.data(), bytes.size());
    for (const Field& f : printed) {
        // Several printers number repeated entries; a name met twice keeps the first value.
        if (seen.insert(f.name).second) object.emplace_back(f.name, FieldValue(f.value));
    }
    return fields;
}

Json FailedReport(const std::string& file, const std::string& error) {
    return FailedReport(file, ipFilesNs::Status::Error(error));
}

Json FailedReport(const std::string& file, const ipFilesNs::FileError& error) {
    Json r = EmptyReport(file);
    r["error"] = ValidUtf8(error.message);  // it names the file, which need not be UTF-8
    r["error_code"] = std::string(ipFilesNs::ErrorCodeName(
        error.code == ipFilesNs::ErrorCode::None ? ipFilesNs::ErrorCode::Failed : error.code));
    return r;
}

std::string ClockOptionsError(const ClockOptions& clock) {
    std::string why;
    if (clock.zone && !TimeZone::Parse(*clock.zone, &why)) return "tz: " + why;
    return {};
}

Json Info(const Engine& engine, ipHostNs::MetadataObject* metadata, const std::string& file,
          const std::string& formatName, Timings* timings, const ClockOptions& clock) {
    if (!engine.ok()) return FailedReport(file, engine.error());
    const auto started = Clock::now();
    const RecordSet records(engine.policy(), metadata);
    const auto encoded = Clock::now();
    XmpTops xmpTops(*metadata);

    Json r = EmptyReport(file);
    r["ok"] = true;
    r["format"] = FormatCode(metadata->Format());
    r["format_name"] = formatName;
    r["gps"] = Gps(records);
    if (r["gps"].is_null()) r["gps"] = XmpGps(*metadata);
    r["capture_time"] = CaptureTime(records);
    if (r["capture_time"].is_null()) r["capture_time"] = XmpCaptureTime(*metadata);
    FillCaptureClock(*metadata, clock, &r);
    if (const auto orientation = records.read<rec::Orientation>()) {
        const std::uint16_t angle = orientation->angle;
        r["orientation"] = OrientationCode(angle);
        r["rotation"] = angle;
    }
    // The policy's record carries an angle only; the EXIF code itself tells the mirrored
    // orientations (2, 4, 5, 7) as well.
    if (const auto code = ExifOrientation(*metadata)) {
        r["orientation"] = *code;
        r["rotation"] = RotationOf(*code);
    }
    if (const auto size = records.read<rec::ImageSize>(); size && size->width != 0) {
        r["width"] = size->width;
        r["height"] = size->height;
    } else if (const auto q = records.read<rec::ImageSizeQuery>()) {
        // The 32-bit sizes of the summary: the EXIF pixel size, else IFD0's.
        const std::uint32_t w = q->exifWidth != 0 ? q->exifWidth : q->ifd0Width;
        const std::uint32_t h = q->exifWidth != 0 ? q->exifHeight : q->ifd0Height;
        if (w != 0 && h != 0) {
            r["width"] = w;
            r["height"] = h;
        }
    }
    if (const auto thumbnail = records.read<rec::ThumbnailSize>();
        thumbnail && thumbnail->width != 0) {
        r["thumbnail"] = {{"width", thumbnail->width}, {"height", thumbnail->height}};
    }
    if (const auto rating = records.read<rec::Rating>()) r["rating"] = Tidy(rating->stars, 3);
    r["keywords"] = Keywords(records);
    r["description"] = Text16<rec::Description>(records);
    // A movie's 3GPP description box, which the policy does not decode.
    if (r["description"].is_null())
        if (auto text = HostText(*metadata, u"/moov/udta/dscp"); text && !text->empty())
            r["description"] = *text;
    r["regions"] = Regions(records);
    // The policy's record reads the MWG list as a Bag only.
    if (r["regions"].empty()) r["regions"] = XmpRegions(*metadata);
    r["make"] = Text16<rec::MakerName>(records);
    r["model"] = Text16<rec::ModelName>(records);
    r["serial"] = Serial(records);
    if (r["serial"].is_null()) r["serial"] = HostSerial(*metadata);
    if (const auto owner = records.read<rec::CameraOwnerQuery>(); owner && owner->found)
        r["owner"] = TextOrNull(owner->owner);
    r["exposure"] = Exposure(records);
    {
        Json x = r["exposure"].is_object()
                     ? r["exposure"]
                     : Json{{"time", nullptr},         {"f_number", nullptr}, {"iso", nullptr},
                            {"focal_length", nullptr}, {"bias", nullptr},     {"flash", nullptr}};
        FillExposureFromExif(*metadata, &x);
        const bool any =
            std::any_of(x.begin(), x.end(), [](const Json& v) { return !v.is_null(); });
        if (any) r["exposure"] = x;
    }
    Json all = Json::object();
    for (const EncodedRecord& e : records.all())
        all[OperationName(e.operation)] = RecordFields(e);
    r["records"] = std::move(all);
    if (timings != nullptr) {
        timings->policy += encoded - started;
        timings->report += Clock::now() - encoded;
    }
    return r;
}

Json Info(const Engine& engine, ipFilesNs::File& file, Timings* timings,
          const ClockOptions& clock) {
    return Info(engine, file.Metadata(), file.Name(), std::string(file.FormatName()), timings,
                clock);
}

namespace {

Json InfoOfFile(const Engine& engine, const std::filesystem::path& path,
                const ipFilesNs::OpenOptions& options, Timings* timings, const ClockOptions& clock,
                ipFilesNs::FileError* failure);

}  // namespace

// With the sidecar: the file alone and its sidecar alone, merged (a sidecar given itself, or a
// file without one, is reported as it is).
Json InfoPath(const Engine& engine, const std::filesystem::path& path,
              const ipFilesNs::OpenOptions& options, Timings* timings, const ClockOptions& clock) {
    ipFilesNs::FileError failure;
    return InfoPath(engine, path, options, timings, &failure, clock);
}

Json InfoPath(const Engine& engine, const std::filesystem::path& path,
              const ipFilesNs::OpenOptions& options, Timings* timings,
              ipFilesNs::FileError* failure, const ClockOptions& clock) {
    ipFilesNs::OpenOptions alone = options;
    alone.withSidecar = false;
    Json report = InfoOfFile(engine, path, alone, timings, clock, failure);
    if (!options.withSidecar || !report["ok"].get<bool>()) return report;
    const std::vector<std::filesystem::path> sidecars = ipFilesNs::SidecarsBeside(path);
    if (sidecars.empty()) return report;
    ipFilesNs::FileError sidecarFailure;
    const Json sidecar = InfoOfFile(engine, sidecars[0], alone, timings, clock, &sidecarFailure);
    return MergeSidecarReport(report, sidecar, sidecars[0].string());
}

namespace {

Json InfoOfFile(const Engine& engine, const std::filesystem::path& path,
                const ipFilesNs::OpenOptions& options, Timings* timings, const ClockOptions& clock,
                ipFilesNs::FileError* failure) {
    const auto started = Clock::now();
    ipFilesNs::Status error;
    // A JPEG that ends before its picture does is answered as failed, as a file that cannot be
    // read: what it holds is cut off.
    std::string truncation;
    ipFilesNs::OpenOptions watched = options;
    watched.readOnly = true;  // a report writes nothing
    watched.log = [&](std::string_view line) {
        constexpr std::string_view kTruncated = ": truncated: ";
        if (const auto at = line.find(kTruncated);
            at != std::string_view::npos && truncation.empty())
            truncation = std::string(line.substr(at + 2));
        if (options.log) options.log(line);
    };
    std::unique_ptr<ipFilesNs::File> file = OpenFile(path, watched, &error);
    if (timings != nullptr) timings->open += Clock::now() - started;
    if (!file) {
        *failure = error;
        return FailedReport(path.string(), error);
    }
    if (!truncation.empty()) {
        // Not about the file first: the message is the reader's own ("truncated: ...").
        *failure = ipFilesNs::Status::Error(ipFilesNs::ErrorCode::Truncated, truncation);
        return FailedReport(path.string(), *failure);
    }
    Json r = Info(engine, *file, timings, clock);
    SetFileName(r, path.string());
    return r;
}

}  // namespace

}  // namespace ipReportNs
