// The private classes `strip` must leave nothing of, and the scan that finds what is left: one
// table, by the host's canonical paths and, for XMP, by the property names in the packet's own
// text (so a packet the reader could not parse, or one in UTF-16, is searched as well). The
// table is documented in docs/privacy.md.
#include <algorithm>
#include <array>
#include <string_view>

#include "edit_support.h"
#include "meridel_files/gpmf.h"
#include "meridel_report/record_fields.h"
#include "meridel_report/report.h"

namespace ipReportNs {
namespace {

enum class Class { Location, Identity, Description };

const char* ClassName(Class c) {
    switch (c) {
        case Class::Location:
            return "location";
        case Class::Identity:
            return "identity";
        case Class::Description:
            return "description";
    }
    return "";
}

bool Asked(Class c, const StripRequest& request) {
    switch (c) {
        case Class::Location:
            return request.location;
        case Class::Identity:
            return request.identity;
        case Class::Description:
            return request.description;
    }
    return false;
}

// Where a tag number is looked for: an EXIF/TIFF directory (IFD0, the EXIF directory, the
// thumbnail's, an embedded picture's) or an IPTC record.
enum class Block { Tiff, Iptc };

struct TagRow {
    Class privateClass;
    Block block;
    std::u16string_view tag;  // the canonical selector, "{uint=0x0250}"
    const char* what;
};

constexpr TagRow kTagRows[] = {
    {Class::Identity, Block::Tiff, u"{uint=0xa430}", "camera owner name"},
    {Class::Identity, Block::Tiff, u"{uint=0xa431}", "body serial number"},
    {Class::Identity, Block::Tiff, u"{uint=0xa435}", "lens serial number"},
    {Class::Identity, Block::Tiff, u"{uint=0x013b}", "artist"},
    {Class::Identity, Block::Tiff, u"{uint=0x9c9d}", "Windows author"},
    {Class::Identity, Block::Tiff, u"{uint=0xc62f}", "DNG camera serial number"},
    {Class::Identity, Block::Tiff, u"{uint=0xc634}", "DNG private data (maker note)"},
    {Class::Identity, Block::Tiff, u"{uint=0x927c}", "maker note"},
    {Class::Identity, Block::Iptc, u"{uint=0x0250}", "IPTC by-line"},
    {Class::Location, Block::Iptc, u"{uint=0x025a}", "IPTC city"},
    {Class::Location, Block::Iptc, u"{uint=0x025c}", "IPTC sub-location"},
    {Class::Location, Block::Iptc, u"{uint=0x025f}", "IPTC province-state"},
    {Class::Location, Block::Iptc, u"{uint=0x0264}", "IPTC country code"},
    {Class::Location, Block::Iptc, u"{uint=0x0265}", "IPTC country"},
    {Class::Description, Block::Tiff, u"{uint=0x010e}", "image description"},
    {Class::Description, Block::Tiff, u"{uint=0x9286}", "user comment"},
    {Class::Description, Block::Tiff, u"{uint=0x9c9b}", "Windows title"},
    {Class::Description, Block::Tiff, u"{uint=0x9c9c}", "Windows comment"},
    {Class::Description, Block::Tiff, u"{uint=0x9c9e}", "Windows keywords"},
    {Class::Description, Block::Tiff, u"{uint=0x9c9f}", "Windows subject"},
    {Class::Description, Block::Iptc, u"{uint=0x0219}", "IPTC keywords"},
    {Class::Description, Block::Iptc, u"{uint=0x0278}", "IPTC caption"},
};

// Movie boxes and keys, by a part of their path.
struct MovieRow {
    Class privateClass;
    std::u16string_view part;
    const char* what;
};

constexpr MovieRow kMovieRows[] = {
    {Class::Location, u"com.apple.quicktime.location.", "QuickTime location key"},
    {Class::Location, u"/\u00A9xyz", "user-data position"},
    {Class::Location, u"/loci", "3GPP location"},
    {Class::Identity, u"com.apple.quicktime.artist", "QuickTime artist key"},
    {Class::Identity, u"com.apple.quicktime.author", "QuickTime author key"},
    {Class::Identity, u"/\u00A9ART", "user-data artist"},
    {Class::Identity, u"/\u00A9aut", "user-data author"},
    {Class::Identity, u"/aART", "album artist"},
    {Class::Identity, u"/auth", "3GPP author"},
    {Class::Identity, u"/perf", "3GPP performer"},
    {Class::Identity, u"/VKFB", "camera identifier"},
    {Class::Description, u"com.apple.quicktime.description", "QuickTime description key"},
    {Class::Description, u"com.apple.quicktime.keywords", "QuickTime keywords key"},
    {Class::Description, u"com.apple.quicktime.comment", "QuickTime comment key"},
    {Class::Description, u"/\u00A9des", "user-data description"},
    {Class::Description, u"/\u00A9cmt", "user-data comment"},
    {Class::Description, u"/dscp", "3GPP description"},
    {Class::Description, u"/kywd", "3GPP keywords"},
};

// XMP property names (local part; any prefix the packet gives its namespace).
struct XmpRow {
    Class privateClass;
    std::string_view name;  // "GPS" matches every exif:GPS* name
    bool isPrefix;
};

constexpr XmpRow kXmpRows[] = {
    {Class::Location, "GPS", true},
    {Class::Location, "City", false},
    {Class::Location, "State", false},
    {Class::Location, "Country", false},
    {Class::Location, "CountryCode", false},
    {Class::Location, "Location", false},
    {Class::Location, "LocationCreated", false},
    {Class::Location, "LocationShown", false},
    {Class::Identity, "SerialNumber", false},
    {Class::Identity, "LensSerialNumber", false},
    {Class::Identity, "BodySerialNumber", false},
    {Class::Identity, "OwnerName", false},
    {Class::Identity, "CameraOwnerName", false},
    {Class::Identity, "Artist", false},
    {Class::Identity, "creator", false},
    {Class::Description, "subject", false},
    {Class::Description, "description", false},
    {Class::Description, "hierarchicalSubject", false},
    {Class::Description, "TagsList", false},
    {Class::Description, "CatalogSets", false},
    {Class::Description, "LastKeywordXMP", false},
    {Class::Description, "LastKeywordIPTC", false},
};

std::vector<std::u16string_view> Components(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        if (path[at] == u'/') {
            ++at;
            continue;
        }
        std::size_t end = at;
        int depth = 0;  // a selector may hold a slash: "['key:a/b']"
        while (end < path.size() && (depth > 0 || path[end] != u'/')) {
            if (path[end] == u'[') ++depth;
            if (path[end] == u']' && depth > 0) --depth;
            ++end;
        }
        parts.push_back(path.substr(at, end - at));
        at = end;
    }
    return parts;
}

// Directory names of the EXIF/TIFF blocks as the still host names them.
bool IsTiffDirectory(std::u16string_view name) {
    if (name.starts_with(u'[')) name = name.substr(name.find(u']') + 1);
    return name == u"ifd" || name == u"exif" || name == u"subifd" || name == u"interop";
}

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// The packet as text: UTF-16 and UTF-32 packets lose their zero bytes, so names written in
// ASCII are found in any encoding.
std::string PacketText(const std::string& packet) {
    const auto zeros = std::count(packet.begin(), packet.end(), '\0');
    if (zeros == 0) return packet;
    std::string text;
    text.reserve(packet.size() - zeros);
    for (char c : packet)
        if (c != '\0') text.push_back(c);
    return text;
}

// Element or attribute names "prefix:Name" of the packet that a row matches.
void ScanPacket(const std::string& packet, const StripRequest& request,
                std::vector<std::string>* left) {
    const std::string text = PacketText(packet);
    for (const XmpRow& row : kXmpRows) {
        if (!Asked(row.privateClass, request)) continue;
        for (std::size_t at = text.find(row.name); at != std::string::npos;
             at = text.find(row.name, at + 1)) {
            // A name follows "<prefix:" or " prefix:" (an element or an attribute).
            if (at == 0 || text[at - 1] != ':') continue;
            std::size_t start = at - 1;
            while (start > 0 && IsNameCharacter(text[start - 1]))
                --start;
            if (start == 0 || start == at - 1) continue;
            const char before = text[start - 1];
            if (before != '<' && before != ' ' && before != '\t' && before != '\n' &&
                before != '\r')
                continue;
            if (text.compare(start, at - 1 - start, "xmlns") == 0) continue;
            const std::size_t end = at + row.name.size();
            if (!row.isPrefix && end < text.size() && IsNameCharacter(text[end])) continue;
            if (row.isPrefix) {
                std::size_t stop = end;
                while (stop < text.size() && IsNameCharacter(text[stop]))
                    ++stop;
                left->push_back(std::string(ClassName(row.privateClass)) + ": XMP " +
                                text.substr(start, stop - start));
            } else {
                left->push_back(std::string(ClassName(row.privateClass)) + ": XMP " +
                                text.substr(start, end - start));
            }
            break;  // one line per name
        }
    }
}

constexpr std::string_view kGpmfIdentityKeys[] = {"CASN", "MUID", "CINF", "LINF"};

// A camera's APP3 "Meta" segment: a TIFF directory of the camera's own tags, its owner among them.
bool IsCameraMetaSegment(const ipHostNs::Value& value) {
    constexpr std::string_view kMeta{"Meta\0\0", 6};
    const std::vector<std::uint8_t> segment = value.bytes();
    return segment.size() >= kMeta.size() &&
           std::equal(kMeta.begin(), kMeta.end(), segment.begin());
}

// A metadata segment of an embedded picture (the EXIF thumbnail's own APP1, APP13, COM and other
// application segments), kept as bytes: it can hold any class, so it goes whole. Its APP0 and
// APP14 describe the picture, its APP2 the colour profile: those stay.
bool IsEmbeddedMetadataSegment(std::u16string_view path) {
    const auto at = path.rfind(u"/image/");
    if (at == std::u16string_view::npos || at == 0) return false;
    const std::u16string_view segment = path.substr(at + 7);
    if (segment == u"com" || segment == u"app13") return true;
    if (!segment.starts_with(u"app") || segment.find(u'/') != std::u16string_view::npos)
        return false;
    return segment != u"app0" && segment != u"app2" && segment != u"app14";
}

bool GpmfHoldsIdentity(const ipHostNs::Value& value) {
    const std::vector<std::uint8_t> segment = value.bytes();
    const std::string_view prefix = ipFilesNs::kGpmfSegmentPrefix;
    if (segment.size() < prefix.size() ||
        !std::equal(prefix.begin(), prefix.end(), segment.begin()))
        return false;
    const auto body = std::span(segment).subspan(prefix.size());
    const auto without = ipFilesNs::GpmfWithoutKeys(body, kGpmfIdentityKeys);
    // A block that does not parse cannot be shown free of them.
    return !without || without->size() != body.size();
}

const XmpRow* MatchXmpName(std::u16string_view top, const StripRequest& request) {
    // "<xmpbag>dc:subject": the array kind before the name.
    if (top.starts_with(u'<'))
        if (const auto close = top.find(u'>'); close != std::u16string_view::npos)
            top = top.substr(close + 1);
    const auto colon = top.find(u':');
    const std::u16string_view local =
        colon == std::u16string_view::npos ? top : top.substr(colon + 1);
    for (const XmpRow& row : kXmpRows) {
        if (!Asked(row.privateClass, request)) continue;
        const std::u16string name(row.name.begin(), row.name.end());
        if (row.isPrefix ? local.starts_with(name) : local == name) return &row;
    }
    return nullptr;
}

struct PrivateCopy {
    Class privateClass;
    const char* what;
    std::u16string path;
};

// The properties of the asked classes, by path.
std::vector<PrivateCopy> FindPrivate(const ipHostNs::MetadataObject& metadata,
                                     const StripRequest& request) {
    std::vector<PrivateCopy> left;
    const auto xmpRoot = ipHostNs::CanonicalPath(u"/$(XMP)", metadata.Format());
    const std::u16string xmpPrefix = xmpRoot ? *xmpRoot + u"/" : std::u16string();
    auto add = [&](Class c, const char* what, const std::u16string& path) {
        left.push_back({c, what, path});
    };
    for (const auto& [path, value] : metadata.Properties()) {
        const std::vector<std::u16string_view> parts = Components(path);
        if (parts.empty()) continue;
        const std::u16string_view last = parts.back();
        const std::u16string_view parent = parts.size() > 1 ? parts[parts.size() - 2] : u"";
        const bool underGps = std::find(parts.begin(), parts.end(), u"gps") != parts.end();
        const bool underMakerNote =
            std::any_of(parts.begin(), parts.end(),
                        [](std::u16string_view p) { return p.starts_with(u"makernote"); });
        if (request.location && underGps) {
            add(Class::Location, "GPS tag", path);
            continue;
        }
        if (request.identity && underMakerNote) {
            add(Class::Identity, "maker note", path);
            continue;
        }
        bool found = false;
        for (const TagRow& row : kTagRows) {
            if (!Asked(row.privateClass, request) || last != row.tag) continue;
            const bool inBlock =
                row.block == Block::Iptc ? parent == u"iptc" : IsTiffDirectory(parent);
            if (inBlock) {
                add(row.privateClass, row.what, path);
                found = true;
                break;
            }
        }
        if (found) continue;
        if (request.description && path == u"/com") {
            add(Class::Description, "JPEG comment", path);
            continue;
        }
        if ((request.location || request.identity || request.description) &&
            IsEmbeddedMetadataSegment(path)) {
            const Class c = request.location   ? Class::Location
                            : request.identity ? Class::Identity
                                               : Class::Description;
            add(c, "an embedded picture's own metadata segment", path);
            continue;
        }
        if (request.identity && path == u"/app3" && IsCameraMetaSegment(value)) {
            add(Class::Identity, "camera meta segment (owner)", path);
            continue;
        }
        if (request.identity && path == u"/app6" && GpmfHoldsIdentity(value)) {
            add(Class::Identity, "action camera serial or media id", path);
            continue;
        }
        if (!xmpPrefix.empty() && path.starts_with(xmpPrefix)) {
            const std::u16string_view rest = std::u16string_view(path).substr(xmpPrefix.size());
            const std::u16string_view top = rest.substr(0, rest.find(u'/'));
            if (const XmpRow* row = MatchXmpName(top, request))
                add(row->privateClass, "XMP property", xmpPrefix + std::u16string(top));
            continue;
        }
        if (path.starts_with(u"/moov") || path.starts_with(u"/uuid")) {
            for (const MovieRow& row : kMovieRows) {
                if (Asked(row.privateClass, request) &&
                    path.find(row.part) != std::u16string::npos) {
                    add(row.privateClass, row.what, path);
                    break;
                }
            }
        }
    }
    // One line for an XMP property, however many leaves it has.
    left.erase(
        std::unique(left.begin(), left.end(),
                    [](const PrivateCopy& a, const PrivateCopy& b) { return a.path == b.path; }),
        left.end());
    return left;
}

}  // namespace

std::vector<std::string> PrivateLeft(const ipHostNs::MetadataObject& metadata,
                                     const StripRequest& request, bool packetAsWritten) {
    std::vector<std::string> left;
    for (const PrivateCopy& copy : FindPrivate(metadata, request))
        left.push_back(std::string(ClassName(copy.privateClass)) + ": " + copy.what + " at " +
                       Utf8(copy.path));
    // The packet held in memory is the one loaded until the file is written; once written it
    // is searched too, so a name the reader did not parse is found.
    if (const auto packet = metadata.Packet(); packetAsWritten && packet && !packet->empty())
        ScanPacket(*packet, request, &left);
    return left;
}

void ErasePrivate(ipHostNs::MetadataObject* metadata, const StripRequest& request) {
    for (const PrivateCopy& copy : FindPrivate(*metadata, request))
        metadata->Erase(copy.path);
}

}  // namespace ipReportNs
