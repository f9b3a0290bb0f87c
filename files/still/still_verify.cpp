// The read-back check of a written still image: the result is loaded as a new file and
// compared with the metadata as the policy left it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "common/property_path.h"
#include "meridel_host/utf.h"
#include "still/object_bytes.h"
#include "still/still_file.h"
#include "tiff/tag_edits.h"
#include "xmp/xmp_room.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

bool IsInteger(std::uint16_t b) {
    return b == CipVT_UInt8 || b == CipVT_Int8 || b == CipVT_UInt16 || b == CipVT_Int16 ||
           b == CipVT_UInt32 || b == CipVT_Int32 || b == CipVT_UInt64 || b == CipVT_Int64;
}

// Equal as the file holds them: a new tag takes its standard type, so integers compare by
// number, and objects by the bytes they save.
bool SameValue(const Value& meant, const Value& found) {
    if (meant == found) return true;
    if (meant.baseType() == CipVT_Interface || found.baseType() == CipVT_Interface) {
        auto a = meant.baseType() == CipVT_Interface ? ObjectBytes(meant.object()) : meant.bytes();
        auto b = found.baseType() == CipVT_Interface ? ObjectBytes(found.object()) : found.bytes();
        return a && b && *a == *b;
    }
    if (IsInteger(meant.baseType()) && IsInteger(found.baseType()) &&
        meant.count() == found.count())
        return meant.numbers() == found.numbers();
    // A rational written into a tag of the other rational kind (the conversion checks that
    // both halves fit the kind, so the packed halves are the same).
    const auto rational = [](std::uint16_t b) {
        return b == CipVT_URational || b == CipVT_SRational;
    };
    if (rational(meant.baseType()) && rational(found.baseType()) && meant.count() == found.count())
        return meant.numbers() == found.numbers();
    if (meant.baseType() == CipVT_Undefined || found.baseType() == CipVT_Undefined)
        return meant.count() == found.count() && meant.bytes() == found.bytes();
    return false;
}

// Maker-note tags that are offsets of a block the metadata library moves with the data (its
// data entries, the length in a tag beside): where the note moved, the number changes and the
// block it points at must be the same bytes. Offsets count from the TIFF header.
struct MovedOffset {
    std::u16string_view node;  // the maker-note node below $(EXIF)
    std::uint16_t offsetTag;
    std::uint16_t lengthTag;
};
constexpr MovedOffset kMovedOffsets[] = {
    {u"makernote-pentax", 0x0004, 0x0003},  // the preview image
};

std::optional<std::uint64_t> Number(const std::map<std::u16string, Value>& m,
                                    const std::u16string& path) {
    auto it = m.find(path);
    if (it == m.end() || !IsInteger(it->second.baseType()) || it->second.count() != 1)
        return std::nullopt;
    return it->second.numbers()[0];
}

std::u16string TagPath(const std::u16string& node, std::uint16_t tag) {
    static const char16_t* hex = u"0123456789abcdef";
    std::u16string t = u"{uint=0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        t += hex[(tag >> shift) & 0xF];
    return node + u"/" + t + u"}";
}

// Whether `path` is such an offset and both files hold the same bytes where it points.
bool SameBlockAtOffset(const std::u16string& exif, const std::u16string& path,
                       const std::map<std::u16string, Value>& meant,
                       std::span<const std::uint8_t> meantTiff,
                       const std::map<std::u16string, Value>& found,
                       std::span<const std::uint8_t> foundTiff) {
    for (const MovedOffset& m : kMovedOffsets) {
        const std::u16string node = exif + u"/" + std::u16string(m.node);
        if (path != TagPath(node, m.offsetTag)) continue;
        auto a = Number(meant, path), b = Number(found, path);
        auto len = Number(meant, TagPath(node, m.lengthTag));
        if (!a || !b || !len || *len == 0 || Number(found, TagPath(node, m.lengthTag)) != len)
            return false;
        if (*a > meantTiff.size() || *len > meantTiff.size() - *a || *b > foundTiff.size() ||
            *len > foundTiff.size() - *b)
            return false;
        return std::equal(meantTiff.begin() + static_cast<std::ptrdiff_t>(*a),
                          meantTiff.begin() + static_cast<std::ptrdiff_t>(*a + *len),
                          foundTiff.begin() + static_cast<std::ptrdiff_t>(*b));
    }
    return false;
}

}  // namespace

Status StillFile::Check(const std::vector<std::uint8_t>& written) const {
    StillFile again(written, name_, std::nullopt, OpenOptions{});
    Status error;
    if (!again.Load(loaded_.format, &error))
        return Status::Error(ErrorCode::WouldLoseData,
                             "the result cannot be read: " + error.message);
    return Check(again);
}

Status StillFile::VerifyReopened(const std::filesystem::path& written, File& again) {
    // The opening serves when it read the bytes as this file's own format (a TIFF that came
    // back as a DNG is loaded again as a TIFF, as Verify does).
    const auto* still = dynamic_cast<const StillFile*>(&again);
    if (still == nullptr || still->bytesDeferred_ ||
        still->loaded_.format.kind != loaded_.format.kind ||
        still->loaded_.format.code != loaded_.format.code ||
        still->loaded_.format.subKey != loaded_.format.subKey ||
        still->loaded_.format.codec != loaded_.format.codec)
        return Verify(written);
    return Check(*still);
}

Status StillFile::Check(const StillFile& again) const {
    Status whole = EnsureBytes();
    if (!whole.ok()) return whole;
    const std::vector<std::uint8_t>& written = again.bytes_;
    const auto& l = loaded_.layout;
    auto meant = metadata_->Properties();
    auto found = again.metadata_->Properties();
    const std::u16string thumb = l.ifd1 + u"/image";
    const bool thumbChanged = [&] {
        for (const auto& [p, v] : Snapshot())
            if (Under(p, thumb) && (!meant.count(p) || !(meant.at(p) == v))) return true;
        for (const auto& [p, v] : meant)
            if (Under(p, thumb) && !Snapshot().count(p)) return true;
        return false;
    }();
    // Derived values: the segments' own bytes follow their content, positions move.
    auto skipped = [&](const std::u16string& p) {
        if (p == u"/app1" || p == u"/app13" || Under(p, l.xmp) || KeptByDesign(p)) return true;
        if (thumbChanged && (Under(p, thumb) || Under(p, u"/app1/tiff/[1]ifd/image"))) return true;
        if (auto tag = TagOfPath(l, p)) return IsPositionTag(tag->group, tag->tag);
        return false;
    };
    std::vector<std::string> lost, wrong, kept;
    for (const auto& [path, value] : meant) {
        if (skipped(path)) continue;
        auto it = found.find(path);
        if (it == found.end()) {
            lost.push_back(ipHostNs::Utf8FromUtf16(path));
        } else if (!SameValue(value, it->second) &&
                   !SameBlockAtOffset(l.exif, path, meant, loaded_.exifTiff, found,
                                      again.loaded_.exifTiff)) {
            wrong.push_back(ipHostNs::Utf8FromUtf16(path) + " (meant " + value.describe() +
                            ", found " + it->second.describe() + ")");
        }
    }
    for (const auto& [path, value] : found) {
        if (meant.count(path) || skipped(path)) continue;
        if (Snapshot().count(path)) kept.push_back(ipHostNs::Utf8FromUtf16(path));
    }
    // XMP by text, as the packet holds it.
    auto leaves = [](const std::vector<XmpLeaf>& v) {
        std::map<std::u16string, std::vector<std::u16string>> m;
        for (const auto& x : v)
            m[x.path] = x.values;
        return m;
    };
    auto xmpMeant = MeantXmp();
    auto xmpFound = leaves(XmpLeavesOf(*again.metadata_, l.xmp));
    for (const auto& [path, values] : xmpMeant) {
        auto it = xmpFound.find(path);
        std::string name = ipHostNs::Utf8FromUtf16(l.xmp + u"/" + path);
        if (it == xmpFound.end())
            lost.push_back(name);
        else if (it->second != values)
            wrong.push_back(name);
    }
    for (const auto& [path, values] : xmpFound)
        if (!xmpMeant.count(path)) kept.push_back(ipHostNs::Utf8FromUtf16(l.xmp + u"/" + path));
    if (lost.empty() && wrong.empty() && kept.empty()) {
        if (!tiffEdit_) return Status::Ok();
        // Every entry the edit did not mean to change, where it was, and the maker note's bytes.
        const bool jpeg = loaded_.format.kind == StillKind::Jpeg;
        std::span<const std::uint8_t> before = jpeg
                                                   ? std::span<const std::uint8_t>(loaded_.exifTiff)
                                                   : std::span<const std::uint8_t>(bytes_);
        std::span<const std::uint8_t> after =
            jpeg ? std::span<const std::uint8_t>(again.loaded_.exifTiff)
                 : std::span<const std::uint8_t>(written);
        return tiff::CompareStructures(before, after, *tiffEdit_);
    }
    std::string text;
    auto list = [&](const char* what, const std::vector<std::string>& items) {
        if (items.empty()) return;
        if (!text.empty()) text += "; ";
        text += what;
        for (std::size_t i = 0; i < items.size() && i < 8; ++i)
            text += (i ? ", " : " ") + items[i];
        if (items.size() > 8) text += " and " + std::to_string(items.size() - 8) + " more";
    };
    list("would lose", lost);
    list("would change", wrong);
    list("would keep what was removed:", kept);
    return Status::Error(text);
}

}  // namespace ipFilesNs
