/*
 * Maps between EXIF group names and the canonical paths under which their tags are shown.
 * LayoutFor fixes the prefixes for a format kind; GroupPrefix and TagOfPath then take that layout
 * and share one table, so a group added there works in both directions.
 */
#include "still/still_format.h"

namespace ipFilesNs {

StillLayout LayoutFor(StillKind kind) {
    StillLayout l;
    if (kind == StillKind::Jpeg) {
        l.root = u"/app1";
        l.iptc = u"/app13/irb/8bimiptc/iptc";
        l.xmp = u"/app1/xmp";
    } else {
        l.iptc = u"/ifd/iptc";
        l.xmp = u"/ifd/xmp";
    }
    // Each prefix extends an earlier one, so this order matters; outside JPEG the root stays empty
    // and ifd0 becomes "/ifd".
    l.ifd0 = l.root + u"/ifd";
    l.ifd1 = l.root + u"/[1]ifd";
    l.exif = l.ifd0 + u"/exif";
    l.makerNote = l.exif + u"/makernote";
    return l;
}

namespace {

struct GroupPlace {
    const char* group;
    const char16_t* suffix;  // below ifd0 unless it starts with '#', then below root
};

constexpr GroupPlace kPlaces[] = {
    {"Image", u""},
    {"Photo", u"/exif"},
    {"GPSInfo", u"/gps"},
    {"Iop", u"/exif/interop"},
    {"Thumbnail", u"#/[1]ifd"},
    {"Image2", u"#/[2]ifd"},
    {"Image3", u"#/[3]ifd"},
    {"SubImage1", u"/subifd"},
    {"SubImage2", u"/[1]subifd"},
    {"SubImage3", u"/[2]subifd"},
    {"SubImage4", u"/[3]subifd"},
    {"SubImage5", u"/[4]subifd"},
    {"SubImage6", u"/[5]subifd"},
    {"SubImage7", u"/[6]subifd"},
    {"SubImage8", u"/[7]subifd"},
    {"SubImage9", u"/[8]subifd"},
    {"SubThumb1", u"/subifd/[1]ifd"},
    {"PanasonicRaw", u"/panasonicraw"},
};

}  // namespace

std::u16string GroupPrefix(const StillLayout& layout, std::string_view group) {
    for (const auto& p : kPlaces) {
        if (group != p.group) continue;
        std::u16string_view s = p.suffix;
        // With a JPEG layout, "#/[1]ifd" gives "/app1/[1]ifd"; the emptiness test guards s[0] for
        // "Image", whose prefix is ifd0 itself.
        if (!s.empty() && s[0] == u'#') return layout.root + std::u16string(s.substr(1));
        return layout.ifd0 + std::u16string(s);
    }
    return {};
}

std::optional<TagAddress> TagOfPath(const StillLayout& layout, std::u16string_view path) {
    auto slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos) return std::nullopt;
    std::u16string_view parent = path.substr(0, slash), last = path.substr(slash + 1);
    if (!last.starts_with(u"{uint=0x") || !last.ends_with(u"}")) return std::nullopt;
    std::uint32_t tag = 0;
    // Skips the 8 characters of "{uint=0x" and the closing brace; uppercase hex digits are
    // rejected.
    for (char16_t c : last.substr(8, last.size() - 9)) {
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        if (d < 0) return std::nullopt;
        tag = tag * 16 + static_cast<std::uint32_t>(d);
        // Checked per digit, so a long selector fails before the 32-bit value can wrap.
        if (tag > 0xFFFF) return std::nullopt;
    }
    // The parent must match exactly: "/ifd/exif/{uint=0x9003}" in a TIFF layout yields "Photo" and
    // 0x9003.
    for (const auto& p : kPlaces)
        if (GroupPrefix(layout, p.group) == parent)
            return TagAddress{p.group, static_cast<std::uint16_t>(tag)};
    return std::nullopt;
}

}  // namespace ipFilesNs
