// Writing a still image: only the blocks whose properties changed are encoded again; every
// other block goes back as its original bytes.
#include <map>

#include "exiv2/exif_io.h"
#include "exiv2/exiv2_runtime.h"
#include "exiv2/text.h"
#include "still/object_bytes.h"
#include "still/still_file.h"
#include "xmp/xmp_room.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

bool Under(std::u16string_view path, std::u16string_view prefix) {
    return path == prefix || (path.size() > prefix.size() && path.starts_with(prefix) &&
                              path[prefix.size()] == u'/');
}

std::string Narrow(std::u16string_view s) { return Utf8FromWide(s); }

// What changed, sorted by block.
struct Plan {
    std::vector<ExifEdit> exif;
    std::optional<ThumbnailEdit> thumbnail;
    bool xmp = false;
    bool iptc = false;
    bool irbRemoved = false;
    std::optional<std::optional<std::vector<std::uint8_t>>> icc;  // set: replace/remove
    std::optional<std::optional<std::string>> comment;
    bool app0Removed = false, app14Removed = false, mpfRemoved = false;
    std::vector<std::string> refused;
};

std::optional<Value> ValueAt(const std::map<std::u16string, Value>& now, const std::u16string& p) {
    auto it = now.find(p);
    if (it == now.end()) return std::nullopt;
    return it->second;
}

}  // namespace

StillFile::Diff StillFile::Compute() const {
    Diff d;
    auto now = metadata_->Properties();
    for (const auto& [path, value] : now) {
        auto was = snapshot_.find(path);
        if (was == snapshot_.end() || !(was->second == value)) d.set.push_back(path);
    }
    for (const auto& [path, value] : snapshot_)
        if (now.find(path) == now.end()) d.removed.push_back(path);
    d.packetChanged = metadata_->Packet() != packet_;
    return d;
}

Status StillFile::Build(std::vector<std::uint8_t>* out) {
    if (!Changed()) {
        *out = bytes_;
        return Status::Ok();
    }
    std::string refusal = WriteRefusal();
    if (!refusal.empty()) return Status::Error(refusal);
    EnsureExiv2();
    Exiv2LogScope scope(&options_.log);
    Diff diff = Compute();
    if (loaded_.format.kind == StillKind::Sidecar) {
        std::string packet;
        bool changed = false;
        std::string base = diff.packetChanged ? metadata_->Packet().value_or("") : packet_.value_or("");
        std::vector<XmpLeaf> now = XmpLeavesOf(*metadata_, loaded_.layout.xmp);
        std::set<std::u16string> rewrite;
        for (const auto& l : xmpBefore_) rewrite.insert(XmpTopName(l.path));
        for (const auto& l : now) rewrite.insert(XmpTopName(l.path));
        (void)changed;
        Status encoded = EncodeXmp(base, rewrite, now, &packet);
        if (!encoded.ok()) return encoded;
        out->assign(packet.begin(), packet.end());
        return Status::Ok();
    }
    if (loaded_.format.kind == StillKind::Jpeg) return BuildJpeg(diff, out);
    return BuildTiff(diff, out);
}

namespace {

Plan MakePlan(const LoadedStill& loaded, const std::vector<std::u16string>& set,
              const std::vector<std::u16string>& removed,
              const std::map<std::u16string, Value>& now) {
    Plan plan;
    const StillLayout& l = loaded.layout;
    const bool jpeg = loaded.format.kind == StillKind::Jpeg;
    const std::u16string thumb = l.ifd1 + u"/image";
    const std::u16string thumbAlias = u"/app1/tiff/[1]ifd/image";
    auto visit = [&](const std::u16string& p, bool gone) {
        if (Under(p, l.xmp)) {
            plan.xmp = true;
            return;
        }
        if (Under(p, l.iptc)) {
            plan.iptc = true;
            return;
        }
        if (Under(p, thumb) || (jpeg && Under(p, thumbAlias))) {
            const std::u16string& node = Under(p, thumb) ? thumb : thumbAlias;
            if (p != node) {
                if (!gone) plan.refused.push_back(Narrow(p) + " (a part of the thumbnail image)");
                return;
            }
            if (gone) {
                // Removing either spelling removes the thumbnail.
                plan.thumbnail = ThumbnailEdit{true, {}};
                return;
            }
            auto v = ValueAt(now, p);
            std::optional<std::vector<std::uint8_t>> bytes;
            if (v && v->baseType() == CipVT_Interface) bytes = ObjectBytes(v->object());
            else if (v) bytes = v->bytes();
            if (!bytes || bytes->empty()) {
                plan.refused.push_back(Narrow(p) + " (not an image that saves its bytes)");
                return;
            }
            plan.thumbnail = ThumbnailEdit{false, std::move(*bytes)};
            return;
        }
        if (Under(p, l.makerNote) || p.starts_with(l.exif + u"/makernote-")) {
            plan.refused.push_back(Narrow(p) + " (maker-note properties are kept as the camera "
                                               "wrote them)");
            return;
        }
        if (auto tag = TagOfPath(l, p)) {
            if (IsPositionTag(tag->group, tag->tag)) {
                plan.refused.push_back(Narrow(p) + " (a position in the file)");
                return;
            }
            ExifEdit edit{tag->group, tag->tag, gone ? std::nullopt : ValueAt(now, p)};
            plan.exif.push_back(std::move(edit));
            return;
        }
        if (!jpeg && p == l.ifd0 + u"/icc") {
            auto v = ValueAt(now, p);
            plan.exif.push_back({"Image", 0x8773, gone || !v ? std::nullopt
                                                             : std::optional<Value>(Value::Bytes(v->bytes()))});
            return;
        }
        if (jpeg) {
            if (p == u"/app2/icc") {
                auto v = ValueAt(now, p);
                plan.icc = gone || !v ? std::optional<std::vector<std::uint8_t>>() : v->bytes();
                return;
            }
            if (p == u"/com") {
                auto v = ValueAt(now, p);
                if (gone || !v) {
                    plan.comment = std::optional<std::string>();
                } else {
                    auto b = v->baseType() == CipVT_String && !v->strings().empty()
                                 ? Narrow(v->strings()[0])
                                 : std::string(v->bytes().begin(), v->bytes().end());
                    plan.comment = std::optional<std::string>(std::move(b));
                }
                return;
            }
            if (gone && p == u"/app0") return void(plan.app0Removed = true);
            if (gone && p == u"/app14") return void(plan.app14Removed = true);
            if (gone && p == u"/app2/mpf") return void(plan.mpfRemoved = true);
            if (gone && p == u"/app13") return void(plan.irbRemoved = true);
            if (gone && (p == u"/app1" || p == u"/soi" || p == u"/eoi")) return;
        }
        plan.refused.push_back(Narrow(p) + (gone ? " (removal)" : " (value)"));
    };
    for (const auto& p : set) visit(p, false);
    for (const auto& p : removed) visit(p, true);
    return plan;
}

std::vector<IptcEntry> IptcEntriesOf(const StillLayout& l, const std::map<std::u16string, Value>& now) {
    std::vector<IptcEntry> out;
    const std::u16string prefix = l.iptc + u"/";
    for (const auto& [path, value] : now) {
        if (!path.starts_with(prefix)) continue;
        auto last = std::u16string_view(path).substr(prefix.size());
        if (!last.starts_with(u"{uint=0x") || last.find(u'/') != std::u16string_view::npos) continue;
        std::uint32_t id = 0;
        for (char16_t c : last.substr(8, last.size() - 9))
            id = id * 16 + static_cast<std::uint32_t>(c <= u'9' ? c - u'0' : c - u'a' + 10);
        const auto record = static_cast<std::uint16_t>(id >> 8);
        const auto dataset = static_cast<std::uint16_t>(id & 0xFF);
        if (value.baseType() == CipVT_String && value.isArray()) {
            for (const auto& s : value.strings()) out.push_back({record, dataset, Value::String(s)});
        } else {
            out.push_back({record, dataset, value});
        }
    }
    return out;
}

std::string RefusalText(const std::vector<std::string>& refused) {
    std::string text = "cannot write ";
    for (std::size_t i = 0; i < refused.size() && i < 5; ++i) text += (i ? ", " : "") + refused[i];
    if (refused.size() > 5) text += " and " + std::to_string(refused.size() - 5) + " more";
    return text;
}

}  // namespace

Status StillFile::BuildJpeg(const Diff& diff, std::vector<std::uint8_t>* out) {
    auto now = metadata_->Properties();
    Plan plan = MakePlan(loaded_, diff.set, diff.removed, now);
    if (!plan.refused.empty()) return Status::Error(RefusalText(plan.refused));
    JpegFile jpeg = *loaded_.jpeg;
    if (!plan.exif.empty() || plan.thumbnail) {
        std::vector<std::uint8_t> tiff;
        Status encoded = EncodeExif(loaded_.exifTiff, plan.exif, plan.thumbnail, &tiff);
        if (!encoded.ok()) return encoded;
        Status set = tiff.size() <= 8 ? jpeg.SetExif(std::nullopt)
                                      : jpeg.SetExif(std::span<const std::uint8_t>(tiff));
        if (!set.ok()) return Status::Error("EXIF not written, tags would be lost: " + set.message);
    }
    if (plan.xmp || diff.packetChanged) {
        auto packet = metadata_->Packet();
        std::string base = packet.value_or(std::string());
        std::vector<XmpLeaf> nowLeaves = XmpLeavesOf(*metadata_, loaded_.layout.xmp);
        std::set<std::u16string> rewrite;
        // Only the top-level properties that changed are written anew (a new packet is kept
        // as given, with property edits made besides it on top).
        std::map<std::u16string, std::vector<std::u16string>> a, b;
        for (const auto& x : xmpBefore_) a[x.path] = x.values;
        for (const auto& x : nowLeaves) b[x.path] = x.values;
        for (const auto& [p, v] : a)
            if (!b.count(p) || b[p] != v) rewrite.insert(XmpTopName(p));
        for (const auto& [p, v] : b)
            if (!a.count(p)) rewrite.insert(XmpTopName(p));
        std::string packetOut = base;
        if (!rewrite.empty()) {
            Status encoded = EncodeXmp(base, rewrite, nowLeaves, &packetOut);
            if (!encoded.ok()) return Status::Error("XMP not written: " + encoded.message);
        }
        Status set = packetOut.empty() ? jpeg.SetXmp(std::nullopt) : jpeg.SetXmp(packetOut);
        if (!set.ok()) return Status::Error("XMP not written: " + set.message);
    }
    if (plan.irbRemoved) {
        Status set = jpeg.SetPhotoshopIrb(std::nullopt);
        if (!set.ok()) return set;
    } else if (plan.iptc) {
        std::vector<std::uint8_t> irb;
        Status encoded = EncodeIptcIrb(loaded_.irb, IptcEntriesOf(loaded_.layout, now), &irb);
        if (!encoded.ok()) return encoded;
        Status set = irb.empty() ? jpeg.SetPhotoshopIrb(std::nullopt)
                                 : jpeg.SetPhotoshopIrb(std::span<const std::uint8_t>(irb));
        if (!set.ok()) return set;
    }
    if (plan.icc) {
        Status set = *plan.icc ? jpeg.SetIcc(std::span<const std::uint8_t>(**plan.icc))
                               : jpeg.SetIcc(std::nullopt);
        if (!set.ok()) return set;
    }
    if (plan.comment) {
        Status set = *plan.comment ? jpeg.SetComment(**plan.comment) : jpeg.SetComment(std::nullopt);
        if (!set.ok()) return set;
    }
    if (plan.app0Removed) jpeg.RemoveSegments(jpegMarker::kApp0);
    if (plan.app14Removed) jpeg.RemoveSegments(jpegMarker::kApp14);
    if (plan.mpfRemoved) jpeg.RemoveSegments(jpegMarker::kApp2, kMpfPrefix);
    return jpeg.Serialize(out);
}

Status StillFile::BuildTiff(const Diff& diff, std::vector<std::uint8_t>* out) {
    auto now = metadata_->Properties();
    Plan plan = MakePlan(loaded_, diff.set, diff.removed, now);
    if (!plan.refused.empty()) return Status::Error(RefusalText(plan.refused));
    std::optional<std::vector<IptcEntry>> iptc;
    if (plan.iptc) iptc = IptcEntriesOf(loaded_.layout, now);
    std::optional<std::string> xmp;
    if (plan.xmp || diff.packetChanged) {
        std::string base = metadata_->Packet().value_or(std::string());
        std::vector<XmpLeaf> nowLeaves = XmpLeavesOf(*metadata_, loaded_.layout.xmp);
        std::set<std::u16string> rewrite;
        std::map<std::u16string, std::vector<std::u16string>> a, b;
        for (const auto& x : xmpBefore_) a[x.path] = x.values;
        for (const auto& x : nowLeaves) b[x.path] = x.values;
        for (const auto& [p, v] : a)
            if (!b.count(p) || b[p] != v) rewrite.insert(XmpTopName(p));
        for (const auto& [p, v] : b)
            if (!a.count(p)) rewrite.insert(XmpTopName(p));
        std::string packet = base;
        if (!rewrite.empty()) {
            Status encoded = EncodeXmp(base, rewrite, nowLeaves, &packet);
            if (!encoded.ok()) return Status::Error("XMP not written: " + encoded.message);
        }
        xmp = packet;
    }
    return WriteTiffFile(bytes_, plan.exif, plan.thumbnail, iptc, xmp, out);
}

}  // namespace ipFilesNs
