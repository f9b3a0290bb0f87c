/*
 * Recognises a still image from its first bytes and its name, and translates between Exiv2 group
 * names and node paths. DetectStill yields the kind, LayoutFor turns the kind into path prefixes,
 * and GroupPrefix and TagOfPath use those prefixes in opposite directions over the one table
 * kPlaces. The functions share no mutable state.
 */
#include "still/still_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "exiv2/text.h"

namespace ipFilesNs {
namespace {

// The last dot counts only if it comes after the last slash: "a.b/photo" has no extension, and
// "x/IMG.DNG" gives "dng".
std::string LowerExtension(std::string_view name) {
    auto dot = name.rfind('.');
    auto slash = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string ext(name.substr(dot + 1));
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char of a UTF-8 name may have.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool HasDngVersion(std::span<const std::uint8_t> b) {
    // A DNG's IFD0 holds DNGVersion (0xC612); look for the tag in IFD0's entries.
    if (b.size() < 8) return false;
    bool le = b[0] == 'I';
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        // A read past the end gives 0 instead of failing.
        if (at + 2 > b.size()) return 0;
        return le ? (b[at] | b[at + 1] << 8) : (b[at] << 8 | b[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint64_t {
        if (at + 4 > b.size()) return 0;
        // The top byte is widened before its shift by 24, since as an int a value of 0x80 or more
        // would overflow.
        return le ? (std::uint64_t{b[at]} | b[at + 1] << 8 | b[at + 2] << 16 |
                     std::uint64_t{b[at + 3]} << 24)
                  : (std::uint64_t{b[at]} << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
    };
    std::uint64_t ifd = u32(4);
    if (ifd + 2 > b.size()) return false;
    std::uint32_t count = u16(static_cast<std::size_t>(ifd));
    // The count comes from the file and may reach 65535; the cap bounds the scan.
    for (std::uint32_t i = 0; i < count && i < 4096; ++i) {
        // Entries are 12 bytes long and follow the two-byte count: with the IFD at 8, entry 1
        // starts at 22.
        std::uint64_t at = ifd + 2 + 12ull * i;
        if (at + 12 > b.size()) break;
        if (u16(static_cast<std::size_t>(at)) == 0xC612) return true;
    }
    return false;
}

}  // namespace

std::optional<StillFormat> DetectStill(std::span<const std::uint8_t> b, std::string_view name) {
    const std::string ext = LowerExtension(name);
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return StillFormat{StillKind::Jpeg, stillFormat::kJpeg, 0, "JPEG"};
    // Here the third byte is 'U' where plain TIFF has 42, so the TIFF test below would not match.
    if (b.size() >= 4 && b[0] == 'I' && b[1] == 'I' && b[2] == 'U' && b[3] == 0)
        return StillFormat{StillKind::Rw2, stillFormat::kRaw, 0, "RW2 raw"};
    if (b.size() >= 8 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                          (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42))) {
        // This mark is tested before the extensions, so such a file is recognised whatever its
        // name.
        if (b.size() >= 10 && b[8] == 'C' && b[9] == 'R')
            return StillFormat{StillKind::Cr2, stillFormat::kRaw, 0, "CR2 raw"};
        // These formats are told from plain TIFF by name alone; the same bytes named .tif come out
        // as DNG or TIFF. A .nef name also wins over a DNGVersion tag.
        if (ext == "nef" || ext == "nrw")
            return StillFormat{StillKind::Nef, stillFormat::kRaw, 0, "NEF raw"};
        if (ext == "arw" || ext == "sr2" || ext == "srf")
            return StillFormat{StillKind::Arw, stillFormat::kRaw, 0, "ARW raw"};
        if (HasDngVersion(b) || ext == "dng")
            return StillFormat{StillKind::Dng, stillFormat::kDng, 0, "DNG"};
        return StillFormat{StillKind::Tiff, stillFormat::kTiff, 0, "TIFF"};
    }
    // The name decides only after the signatures have failed, so a JPEG named .xmp is still a
    // JPEG.
    if (ext == "xmp")
        return StillFormat{StillKind::Sidecar, stillFormat::kSidecar, 0, "XMP sidecar"};
    return std::nullopt;
}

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
    // From here each prefix extends an earlier one, so root must be set first. It stays empty for
    // the TIFF family: ifd0 is "/app1/ifd" for a JPEG and "/ifd" otherwise.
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
        // The '#' is a mark and is cut off: in a JPEG, Thumbnail becomes "/app1/[1]ifd", a sibling
        // of ifd0 and not a child.
        if (!s.empty() && s[0] == u'#') return layout.root + std::u16string(s.substr(1));
        return layout.ifd0 + std::u16string(s);
    }
    return {};
}

// The reverse of GroupPrefix: in a JPEG, "/app1/ifd/{uint=0x10f}" gives group Image and tag 0x10F.
std::optional<TagAddress> TagOfPath(const StillLayout& layout, std::u16string_view path) {
    auto slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos) return std::nullopt;
    std::u16string_view parent = path.substr(0, slash), last = path.substr(slash + 1);
    if (!last.starts_with(u"{uint=0x") || !last.ends_with(u"}")) return std::nullopt;
    std::uint32_t tag = 0;
    // Eight characters open the selector and one closes it, which leaves the hex digits.
    // Upper-case digits are refused.
    for (char16_t c : last.substr(8, last.size() - 9)) {
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        if (d < 0) return std::nullopt;
        tag = tag * 16 + static_cast<std::uint32_t>(d);
        // Testing inside the loop keeps a long run of digits from overflowing the 32-bit number.
        if (tag > 0xFFFF) return std::nullopt;
    }
    // The parent must equal a prefix exactly, so a tag below the maker note finds no group.
    for (const auto& p : kPlaces)
        if (GroupPrefix(layout, p.group) == parent)
            return TagAddress{p.group, static_cast<std::uint16_t>(tag)};
    return std::nullopt;
}

}  // namespace ipFilesNs
