// `copy-metadata` across families: after the policy's migration (which pairs properties within a
// family), the camera, exposure, date, GPS, IPTC and XMP facts travel by their canonical EXIF,
// IPTC and XMP paths into a still, and through the policy's records (as `set` writes them) into
// a movie. The destination keeps its own image structure: no frame, strip, thumbnail or
// orientation property travels, and a thumbnail directory the migration brought travels with
// its required tags or not at all.
#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "edit_support.h"
#include "edits.h"
#include "meridel/result_codes.h"
#include "meridel_report/record_fields.h"

namespace ipReportNs {
namespace {

using ipHostNs::Value;

// IFD0 tags of the camera and the picture's credits.
constexpr std::uint16_t kIfdTags[] = {
    0x010f,  // Make
    0x0110,  // Model
    0x0131,  // Software
    0x013b,  // Artist
    0x8298,  // Copyright
    0x010e,  // ImageDescription
};

// EXIF tags of the exposure, the dates and the lens.
constexpr std::uint16_t kExifTags[] = {
    0x829a, 0x829d, 0x8822, 0x8827, 0x8830, 0x8832,  // exposure time, F-number, program, ISO
    0x9003, 0x9004, 0x9010, 0x9011, 0x9012,          // dates and their offsets
    0x9290, 0x9291, 0x9292,                          // sub-seconds
    0x9201, 0x9202, 0x9203, 0x9204, 0x9205, 0x9206,  // APEX values, subject distance
    0x9207, 0x9208, 0x9209, 0x920a,                  // metering, light source, flash, focal length
    0xa402, 0xa403, 0xa404, 0xa405, 0xa406,          // exposure mode .. scene capture type
    0xa430, 0xa431, 0xa432, 0xa433, 0xa434, 0xa435,  // owner, serials, lens
};

std::u16string Tag(std::uint16_t tag) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string text = u"{ushort=0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        text.push_back(kHex[(tag >> shift) & 0xF]);
    text.push_back(u'}');
    return text;
}

// Stores value at path unless the destination holds it already; false when the destination
// cannot hold it (the format has no such place, or the host refuses the type).
bool Copy(ipHostNs::MetadataObject* destination, const std::u16string& path, const Value& value) {
    if (const auto now = destination->Find(path); now && *now == value) return true;
    return destination->Store(path, value) == cip::kOk;
}

constexpr std::u16string_view kGpsVersion = u"/$(GPS)/{ushort=0x0000}";

bool Holds(const ipHostNs::MetadataObject& metadata, std::u16string_view alias) {
    const auto root = ipHostNs::CanonicalPath(alias, metadata.Format());
    if (!root) return false;
    const std::u16string prefix = *root + u"/";
    const auto properties = metadata.Properties();
    const auto it = properties.lower_bound(prefix);
    return it != properties.end() && it->first.starts_with(prefix);
}

bool Resolves(const ipHostNs::MetadataObject& metadata, std::u16string_view alias) {
    return ipHostNs::CanonicalPath(alias, metadata.Format()).has_value();
}

void CopyTags(const ipHostNs::MetadataObject& source, ipHostNs::MetadataObject* destination,
              std::u16string_view alias, std::span<const std::uint16_t> tags) {
    const std::u16string root = std::u16string(alias) + u"/";
    for (std::uint16_t tag : tags) {
        const std::u16string path = root + Tag(tag);
        if (const auto value = source.Find(path)) (void)Copy(destination, path, *value);
    }
}

// Every property below an alias of the source, under the same alias in the destination.
// skip(rest) leaves out a relative path.
template <typename Skip>
void CopyBelow(const ipHostNs::MetadataObject& source, ipHostNs::MetadataObject* destination,
               std::u16string_view alias, Skip skip) {
    const auto from = ipHostNs::CanonicalPath(alias, source.Format());
    const auto to = ipHostNs::CanonicalPath(alias, destination->Format());
    if (!from || !to) return;
    const std::u16string prefix = *from + u"/";
    for (const ipHostNs::NodeEntry& node : source.Nodes()) {
        // An array item that follows from its array's value travels with the array.
        if (!node.value || node.derived || !node.path.starts_with(prefix)) continue;
        const std::u16string rest = node.path.substr(prefix.size());
        if (skip(rest)) continue;
        (void)Copy(destination, *to + u"/" + rest, *node.value);
    }
}

void EraseBelow(ipHostNs::MetadataObject* metadata, std::u16string_view alias) {
    const auto root = ipHostNs::CanonicalPath(alias, metadata->Format());
    if (!root) return;
    const std::u16string prefix = *root + u"/";
    std::vector<std::u16string> doomed;
    for (const auto& [path, value] : metadata->Properties())
        if (path.starts_with(prefix)) doomed.push_back(path);
    for (const std::u16string& path : doomed)
        metadata->Erase(path);
}

std::u16string_view TopName(std::u16string_view rest) {
    std::u16string_view top = rest.substr(0, rest.find(u'/'));
    if (top.starts_with(u'<'))
        if (const auto close = top.find(u'>'); close != std::u16string_view::npos)
            top = top.substr(close + 1);
    return top;
}

// The IPTC application record (2:xx); the envelope (1:xx) describes the source's own transfer.
bool NotApplicationRecord(std::u16string_view rest) {
    return !(rest.starts_with(u"{uint=0x02") && rest.size() == 13);
}

// XMP: the document's own identity and history (xmpMM) belong to the source file, the tiff:
// and exif: image structure to its picture.
bool NotAnXmpFact(std::u16string_view rest) {
    const std::u16string_view top = TopName(rest);
    static constexpr std::u16string_view kStructure[] = {
        u"tiff:ImageWidth",      u"tiff:ImageLength",     u"tiff:Orientation",
        u"tiff:BitsPerSample",   u"tiff:Compression",     u"tiff:PhotometricInterpretation",
        u"tiff:SamplesPerPixel", u"exif:PixelXDimension", u"exif:PixelYDimension",
    };
    return top.starts_with(u"xmpMM:") ||
           std::find(std::begin(kStructure), std::end(kStructure), top) != std::end(kStructure);
}

// The thumbnail directory's prefix in a still ("/app1/[1]ifd/" or "/[1]ifd/"), empty if none.
std::u16string ThumbnailPrefix(const ipHostNs::MetadataObject& metadata) {
    for (const auto& [path, value] : metadata.Properties()) {
        const auto at = path.find(u"[1]ifd/");
        if (at != std::u16string::npos && path.find(u'/', 1) >= at - 1)
            return path.substr(0, at + 7);
    }
    return {};
}

// A thumbnail directory the migration brought travels with the tags a reader needs (its
// compression and resolution), from the source's directory; if the source has none of them
// to give, the directory does not travel.
void CompleteThumbnail(const ipHostNs::MetadataObject& source, bool hadThumbnail,
                       ipHostNs::MetadataObject* destination) {
    const std::u16string to = ThumbnailPrefix(*destination);
    if (hadThumbnail || to.empty()) return;
    const std::u16string from = ThumbnailPrefix(source);
    // Segment nodes without the image itself are no thumbnail the host writes.
    bool complete = !from.empty() && destination->Properties().count(to + u"image") == 1;
    constexpr std::u16string_view kRequired[] = {u"{uint=0x0103}", u"{uint=0x011a}",
                                                 u"{uint=0x011b}", u"{uint=0x0128}"};
    for (std::u16string_view tag : kRequired) {
        if (!complete) break;
        const std::u16string name(tag);
        if (destination->Contains(to + name)) continue;
        const auto value = from.empty() ? std::nullopt : source.Find(from + name);
        if (!value || !Copy(destination, to + name, *value)) complete = false;
    }
    if (complete) return;
    std::vector<std::u16string> doomed;
    for (const auto& [path, value] : destination->Properties())
        if (path.starts_with(to)) doomed.push_back(path);
    for (const std::u16string& path : doomed)
        destination->Erase(path);
}

// A movie takes the facts the policy writes into movies, read from the source's records as
// `info` reports them: position, rating, description and keywords; and the camera as the
// QuickTime make and model keys.
void CopyIntoMovie(const Engine& engine, ipHostNs::MetadataObject* source,
                   ipHostNs::MetadataObject* destination) {
    Json facts = Info(engine, source, {}, {}, nullptr);
    auto put = [&](SetRequest request) {
        if (request.empty()) return;
        // Each fact on its own: a fact the movie cannot hold leaves the others.
        const Properties before = destination->Properties();
        if (!SetMetadata(engine, destination, request).ok)
            for (const auto& [path, value] : destination->Properties())
                if (!before.contains(path)) destination->Erase(path);
    };
    if (const Json& g = facts["gps"]; g.is_object()) {
        SetRequest r;
        GpsPosition p;
        p.latitude = g["latitude"].get<double>();
        p.longitude = g["longitude"].get<double>();
        if (g["altitude"].is_number()) p.altitude = g["altitude"].get<double>();
        r.gps = p;
        put(r);
    }
    if (facts["rating"].is_number()) {
        SetRequest r;
        r.rating = facts["rating"].get<double>();
        put(r);
    }
    if (facts["description"].is_string() && !facts["description"].get<std::string>().empty()) {
        SetRequest r;
        r.description = facts["description"].get<std::string>();
        put(r);
    }
    if (facts["keywords"].is_array() && !facts["keywords"].empty()) {
        SetRequest r;
        r.keywords = facts["keywords"].get<std::vector<std::string>>();
        put(r);
    }
    for (const auto& [field, key] : {std::pair{"make", u"make"}, std::pair{"model", u"model"}}) {
        if (!facts[field].is_string()) continue;
        const std::u16string path =
            u"/moov/meta/ilst['key:com.apple.quicktime." + std::u16string(key) + u"']";
        (void)Copy(destination, path, Value::String(Utf16(facts[field].get<std::string>())));
    }
}

}  // namespace

void CopyFacts(const Engine& engine, ipHostNs::MetadataObject* source,
               ipHostNs::MetadataObject* destination, bool destinationHadThumbnail) {
    if (Resolves(*destination, u"/$(EXIF)")) {
        CopyTags(*source, destination, u"/$(IFD)", kIfdTags);
        CopyTags(*source, destination, u"/$(EXIF)", kExifTags);
        // The source's fix replaces the destination's whole: none of the old fix's direction,
        // time or version stays beside the new position.
        if (Holds(*source, u"/$(GPS)")) EraseBelow(destination, u"/$(GPS)");
        CopyBelow(*source, destination, u"/$(GPS)", [](std::u16string_view) { return false; });
        // A GPS directory a reader takes needs its version; some writers leave it out.
        if (Holds(*destination, u"/$(GPS)") && !destination->Contains(kGpsVersion))
            (void)destination->Store(kGpsVersion, Value::Array(CipVT_UInt8, {2, 3, 0, 0}));
    } else {
        CopyIntoMovie(engine, source, destination);
    }
    CopyBelow(*source, destination, u"/$(IPTC)", NotApplicationRecord);
    CopyBelow(*source, destination, u"/$(XMP)", NotAnXmpFact);
    CompleteThumbnail(*source, destinationHadThumbnail, destination);
}

bool HasThumbnail(const ipHostNs::MetadataObject& metadata) {
    return !ThumbnailPrefix(metadata).empty();
}

}  // namespace ipReportNs
