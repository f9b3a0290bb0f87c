// Writing a still image: only the blocks whose properties changed are encoded again; every
// other block goes back as its original bytes.
#include <algorithm>
#include <functional>
#include <map>

#include "common/property_path.h"
#include "exiv2/exif_io.h"
#include "exiv2/exiv2_runtime.h"
#include "exiv2/xmp_encoder.h"
#include "jpeg/photoshop_irb.h"
#include "jpeg/segment_nodes.h"
#include "meridel_host/utf.h"
#include "still/block_container.h"
#include "still/object_bytes.h"
#include "still/rw2_edit.h"
#include "still/still_codec.h"
#include "still/still_file.h"
#include "tiff/tag_edits.h"
#include "xmp/xmp_room.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

// What changed, sorted by block.
struct Plan {
    // Edits in the order they were found; an edit without a value removes its tag.
    std::vector<ExifEdit> exif;
    // Unset means the thumbnail is left alone. A first member of true removes it; false replaces
    // it with the bytes given.
    std::optional<ThumbnailEdit> thumbnail;
    // This flag and the next only say that the block must be written. Its content is worked out
    // later from the current properties.
    bool xmp = false;
    bool iptc = false;
    // Nodes below the thumbnail changed, so its bytes must be rebuilt unless a thumbnail edit
    // already settles them.
    bool thumbnailSegments = false;
    // Removals of single maker-note properties, held back until it is known whether the whole note
    // goes.
    std::vector<std::u16string> makerNoteRemoved;
    // One text per change that cannot be written. A single entry stops the build before any block
    // is encoded.
    std::vector<std::string> refused;
};

std::optional<Value> ValueAt(const std::map<std::u16string, Value>& now, const std::u16string& p) {
    auto it = now.find(p);
    if (it == now.end()) return std::nullopt;
    return it->second;
}

}  // namespace

StillFile::Diff StillFile::Compute(std::map<std::u16string, Value> now) const {
    Diff d;
    const auto& before = Snapshot();
    // Both maps in path order: one merge finds what is new, changed and gone.
    auto a = before.begin();
    for (const auto& [path, value] : now) {
        while (a != before.end() && a->first < path)
            d.removed.push_back((a++)->first);
        if (a != before.end() && a->first == path) {
            if (!(a->second == value)) d.set.push_back(path);
            ++a;
        } else {
            d.set.push_back(path);
        }
    }
    for (; a != before.end(); ++a)
        d.removed.push_back(a->first);
    d.packetChanged = metadata_->Packet() != packet_;
    d.now = std::move(now);
    return d;
}

bool StillFile::KeptByDesign(const std::u16string& path) const {
    const StillLayout& l = loaded_.layout;
    if (IsImageStructureNode(l, path)) return true;
    // JFIF and Adobe segments tell a decoder how to read this file's pixels: they can be
    // removed, but another image's (a migration brings them) are not written.
    if (loaded_.format.kind == StillKind::Jpeg && (path == u"/app0" || path == u"/app14"))
        return metadata_->Contains(path);
    if (loaded_.format.kind != StillKind::Jpeg)
        if (auto tag = TagOfPath(l, path); tag && IsImageStructureTag(tag->group, tag->tag))
            return true;
    if (loaded_.format.kind == StillKind::Rw2)
        if (auto tag = TagOfPath(l, path);
            tag && tag->group == "PanasonicRaw" && IsRw2StructureTag(tag->tag))
            return true;
    // The frame nodes of another image's thumbnail (a migration brings them) where this file
    // has no thumbnail: they describe pictures this file does not hold.
    if (const std::u16string thumb = l.ifd1 + u"/image";
        Under(path, thumb) && path != thumb && !Snapshot().count(thumb))
        return true;
    // Another camera's maker note (a migration brings it) means nothing without its make.
    if ((Under(path, l.makerNote) || path.starts_with(l.exif + u"/makernote-")) &&
        !Snapshot().count(path))
        return true;
    return false;
}

// Returns the top-level names that hold a changed leaf. One altered leaf marks its whole top
// property, because EncodeXmp is given whole properties to rewrite.
std::set<std::u16string> StillFile::ChangedXmpTops(const std::vector<XmpLeaf>& now) const {
    std::map<std::u16string, std::vector<std::u16string>> a, b;
    for (const auto& x : XmpBefore())
        a[x.path] = x.values;
    for (const auto& x : now)
        b[x.path] = x.values;
    std::set<std::u16string> tops;
    // Catches leaves that are gone or hold other values; the loop after it adds the new ones.
    for (const auto& [p, v] : a)
        if (!b.count(p) || b[p] != v) tops.insert(XmpTopName(p));
    for (const auto& [p, v] : b)
        if (!a.count(p)) tops.insert(XmpTopName(p));
    return tops;
}

// Works out the XMP the written file should hold, for the read-back check. It follows the same
// rule as the build: a new packet is the base, and top properties edited besides it override it.
std::map<std::u16string, std::vector<std::u16string>> StillFile::MeantXmp() const {
    std::map<std::u16string, std::vector<std::u16string>> out;
    auto now = XmpLeavesOf(*metadata_, loaded_.layout.xmp);
    auto packet = metadata_->Packet();
    // With the same packet, the properties alone tell the whole result.
    if (packet == packet_) {
        for (const auto& x : now)
            out[x.path] = x.values;
        return out;
    }
    // Say the new packet holds A=1 and B=2, and the policy changed B from 5 to 3. Only B is in
    // tops, so A=1 comes from the packet and B=3 from the properties. A removed property is in
    // tops but not in now, so it stays out even if the packet has it.
    auto tops = ChangedXmpTops(now);
    std::vector<XmpLeaf> base;
    if (packet) (void)DecodeXmp(*packet, &base);
    for (const auto& x : base)
        if (!tops.count(XmpTopName(x.path))) out[x.path] = x.values;
    for (const auto& x : now)
        if (tops.count(XmpTopName(x.path))) out[x.path] = x.values;
    return out;
}

Status StillFile::Build(std::vector<std::uint8_t>* out) {
    Status whole = EnsureBytes();
    if (!whole.ok()) return Status::Error(name_ + ": " + whole.message);
    tiffEdit_.reset();
    // The properties are copied out once for the whole build.
    Diff diff = Compute(metadata_ ? metadata_->Properties() : std::map<std::u16string, Value>{});
    if (!metadata_ || (!diff.packetChanged && diff.set.empty() && diff.removed.empty())) {
        *out = bytes_;
        return Status::Ok();
    }
    std::string refusal = WriteRefusal();
    if (!refusal.empty()) return Status::Error(refusal);
    EnsureExiv2();
    Exiv2LogScope scope(&options_.log);
    return loaded_.format.codec->Build(*this, diff, out);
}

namespace {

// The JPEG segment nodes the segment layer writes: anything but the EXIF and XMP below /app1
// and the IPTC below /app13.
bool IsSegmentNode(std::u16string_view p) {
    return !Below(p, u"/app1") && !Below(p, u"/app13");
}

// The properties as they are now, with the changes the host keeps by design undone, so the
// segment layer sees only what it is to write.
std::map<std::u16string, Value> Restored(const std::map<std::u16string, Value>& snapshot,
                                         const std::map<std::u16string, Value>& now,
                                         const std::function<bool(const std::u16string&)>& kept) {
    auto out = now;
    // Drops kept paths that the file never had. erase returns the next iterator, so the loop
    // advances in both branches.
    for (auto it = out.begin(); it != out.end();)
        it = kept(it->first) && !snapshot.count(it->first) ? out.erase(it) : std::next(it);
    // Puts back kept values that were changed or removed. If a frame width was 4000 in the file
    // and is now 100, the result holds 4000 again.
    for (const auto& [p, v] : snapshot)
        if (kept(p)) out.insert_or_assign(p, v);
    return out;
}

// Whether any path the diff names is one the host keeps by design (only those make Restored
// differ from now: every other path is the same in both).
bool TouchesKept(const StillFile::Diff& diff,
                 const std::function<bool(const std::u16string&)>& kept) {
    for (const auto* paths : {&diff.set, &diff.removed})
        for (const auto& p : *paths)
            if (kept(p)) return true;
    return false;
}

Plan MakePlan(const LoadedStill& loaded, const std::vector<std::u16string>& set,
              const std::vector<std::u16string>& removed,
              const std::map<std::u16string, Value>& now,
              const std::map<std::u16string, Value>& snapshot,
              const std::function<bool(const std::u16string&)>& kept) {
    Plan plan;
    const StillLayout& l = loaded.layout;
    const bool jpeg = loaded.format.kind == StillKind::Jpeg;
    const std::u16string thumb = l.ifd1 + u"/image";
    const std::u16string thumbAlias = u"/app1/tiff/[1]ifd/image";
    auto inMakerNote = [&](const std::u16string& p) {
        return Under(p, l.makerNote) || p.starts_with(l.exif + u"/makernote-");
    };
    // Every property of the maker note removed: the note goes whole, whatever its parts are.
    std::size_t makerHad = 0, makerGone = 0;
    for (const auto& entry : snapshot)
        if (inMakerNote(entry.first)) ++makerHad;
    for (const auto& p : removed)
        if (inMakerNote(p)) ++makerGone;
    const bool wholeMakerNoteGone = makerHad != 0 && makerGone == makerHad;
    auto visit = [&](const std::u16string& p, bool gone) {
        if (jpeg && gone && (p == u"/app0" || p == u"/app14")) return;  // segments, removable
        if (kept(p)) return;
        if (wholeMakerNoteGone && gone && inMakerNote(p)) return;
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
                // The thumbnail's own segments; the segment layer rebuilds the thumbnail.
                if (node == thumb) plan.thumbnailSegments = true;
                return;
            }
            if (gone) {
                // Removing either spelling removes the thumbnail.
                plan.thumbnail = ThumbnailEdit{true, {}};
                return;
            }
            auto v = ValueAt(now, p);
            std::optional<std::vector<std::uint8_t>> bytes;
            if (v && v->baseType() == CipVT_Interface)
                bytes = ObjectBytes(v->object());
            else if (v)
                bytes = v->bytes();
            if (!bytes || bytes->empty()) {
                plan.refused.push_back(ipHostNs::Utf8FromUtf16(p) +
                                       " (not an image that saves its bytes)");
                return;
            }
            plan.thumbnail = ThumbnailEdit{false, std::move(*bytes)};
            return;
        }
        if (Under(p, l.makerNote) && loaded.makerNoteAnswersAlias) {
            // A tag the metadata library holds as a plain tag of the note can be set or removed.
            auto slash = p.rfind(u'/');
            auto tag = TagOfPath(l, l.ifd0 + p.substr(slash));
            if (tag && loaded.makerPlainTags.count(tag->tag)) {
                plan.exif.push_back(
                    {loaded.makerGroup, tag->tag, gone ? std::nullopt : ValueAt(now, p)});
                return;
            }
        }
        if (inMakerNote(p)) {
            if (gone)
                plan.makerNoteRemoved.push_back(p);
            else
                plan.refused.push_back(ipHostNs::Utf8FromUtf16(p) +
                                       " (this maker-note property is kept as the "
                                       "camera wrote it)");
            return;
        }
        if (auto tag = TagOfPath(l, p)) {
            if (IsPositionTag(tag->group, tag->tag)) {
                plan.refused.push_back(ipHostNs::Utf8FromUtf16(p) + " (a position in the file)");
                return;
            }
            ExifEdit edit{tag->group, tag->tag, gone ? std::nullopt : ValueAt(now, p)};
            plan.exif.push_back(std::move(edit));
            return;
        }
        if (!jpeg && p == l.ifd0 + u"/icc") {
            auto v = ValueAt(now, p);
            plan.exif.push_back(
                {"Image", 0x8773,
                 gone || !v ? std::nullopt : std::optional<Value>(Value::Bytes(v->bytes()))});
            return;
        }
        // The JPEG segments themselves (APP0, APP14, COM, other APPn, ICC, MPF, the
        // Photoshop block) are the segment layer's to write.
        if (jpeg && IsSegmentNode(p)) return;
        plan.refused.push_back(ipHostNs::Utf8FromUtf16(p) + (gone ? " (removal)" : " (value)"));
    };
    for (const auto& p : set)
        visit(p, false);
    for (const auto& p : removed)
        visit(p, true);
    if (wholeMakerNoteGone) {
        plan.exif.push_back({std::string(kWholeMakerNote), 0, std::nullopt});
    } else if (!plan.makerNoteRemoved.empty()) {
        // Only the maker note as a whole can go: its parts hang together by offsets.
        plan.refused.push_back(ipHostNs::Utf8FromUtf16(plan.makerNoteRemoved.front()) +
                               " (a part of the maker note; only the whole note can be removed)");
    }
    if (plan.thumbnailSegments && !plan.thumbnail) {
        auto v = ValueAt(now, l.ifd1 + u"/image");
        std::optional<std::vector<std::uint8_t>> bytes;
        if (v && v->baseType() == CipVT_Interface) bytes = ObjectBytes(v->object());
        if (bytes) {
            auto before = Restored(snapshot, now, kept);
            Status rebuilt =
                ApplyEmbeddedSegmentChanges(snapshot, before, l.ifd1 + u"/image", &*bytes);
            if (rebuilt.ok())
                plan.thumbnail = ThumbnailEdit{false, std::move(*bytes)};
            else
                plan.refused.push_back("the thumbnail's segments (" + rebuilt.message + ")");
        } else {
            plan.refused.push_back("the thumbnail's segments (no thumbnail image)");
        }
    }
    return plan;
}

// EXIF made from nothing (a JPEG that had none) gets the tags a JPEG's EXIF requires, unless
// the policy set them: resolution and chroma positioning in IFD0; version, components, colour
// space and pixel size in the EXIF directory. Readers and validators expect them.
void AddRequiredExif(const std::map<std::u16string, Value>& now, std::vector<ExifEdit>* edits) {
    // Also finds edits that remove a tag, so a default does not bring back what the policy took
    // out. The list must therefore hold the planned edits before this function runs.
    auto has = [&](const std::string& group, std::uint16_t tag) {
        for (const auto& e : *edits)
            if (e.group == group && e.tag == tag) return true;
        return false;
    };
    auto add = [&](const char* group, std::uint16_t tag, Value value) {
        if (!has(group, tag)) edits->push_back({group, tag, std::move(value)});
    };
    add("Image", 0x011A, Value::URational(72, 1));
    add("Image", 0x011B, Value::URational(72, 1));
    add("Image", 0x0128, Value::UInt16(2));
    add("Image", 0x0213, Value::UInt16(1));
    add("Photo", 0x9000, Value::Bytes({'0', '2', '3', '1'}));
    add("Photo", 0x9101, Value::Bytes({1, 2, 3, 0}));
    add("Photo", 0xA000, Value::Bytes({'0', '1', '0', '0'}));
    add("Photo", 0xA001, Value::UInt16(1));
    // The pixel size comes from the frame nodes, and both values are needed or neither is added.
    auto width = now.find(u"/sof/width"), height = now.find(u"/sof/height");
    if (width != now.end() && height != now.end()) {
        add("Photo", 0xA002, width->second);
        add("Photo", 0xA003, height->second);
    }
}

// Rebuilds the full dataset list from the current properties, because the block is written whole.
// Entries follow the order of the paths, not their order in the original block.
std::vector<IptcEntry> IptcEntriesOf(const StillLayout& l,
                                     const std::map<std::u16string, Value>& now) {
    std::vector<IptcEntry> out;
    const std::u16string prefix = l.iptc + u"/";
    for (const auto& [path, value] : now) {
        if (!path.starts_with(prefix)) continue;
        auto last = std::u16string_view(path).substr(prefix.size());
        // Accepts only direct children with a hexadecimal selector; the IPTC node itself and
        // deeper paths are passed over.
        if (!last.starts_with(u"{uint=0x") || last.find(u'/') != std::u16string_view::npos)
            continue;
        std::uint32_t id = 0;
        // The prefix is 8 characters and the closing brace 1. "{uint=0x0219}" has 13, so 4 digits
        // are read: 0x0219 is record 2, dataset 0x19, or 25. Letters are read as lower case.
        for (char16_t c : last.substr(8, last.size() - 9))
            id = id * 16 + static_cast<std::uint32_t>(c <= u'9' ? c - u'0' : c - u'a' + 10);
        const auto record = static_cast<std::uint16_t>(id >> 8);
        const auto dataset = static_cast<std::uint16_t>(id & 0xFF);
        // Undoes the merge made by StoreIptc: an array of three texts becomes three entries with
        // the same id.
        if (value.baseType() == CipVT_String && value.isArray()) {
            for (const auto& s : value.strings())
                out.push_back({record, dataset, Value::String(s)});
        } else {
            out.push_back({record, dataset, value});
        }
    }
    return out;
}

// The plan's EXIF edits for the TIFF structure layer.
tiff::TagEditPlan TagPlanOf(const Plan& plan) {
    tiff::TagEditPlan out;
    for (const ExifEdit& e : plan.exif) {
        if (e.group == kWholeMakerNote) {
            out.removeMakerNote = true;
            continue;
        }
        out.tags.push_back({e.group, e.tag, e.value,
                            e.value ? StandardTiffType(e.group, e.tag) : std::uint16_t{0}, false});
    }
    if (plan.thumbnail) {
        if (plan.thumbnail->remove)
            out.removeThumbnail = true;
        else
            out.thumbnail = plan.thumbnail->jpeg;
    }
    return out;
}

std::vector<std::uint8_t> WithExifPrefix(const std::vector<std::uint8_t>& tiff) {
    std::vector<std::uint8_t> out(kExifPrefix.begin(), kExifPrefix.end());
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

// Names the first five and counts the rest: seven refusals end in "and 2 more".
std::string RefusalText(const std::vector<std::string>& refused) {
    std::string text = "cannot write ";
    for (std::size_t i = 0; i < refused.size() && i < 5; ++i)
        text += (i ? ", " : "") + refused[i];
    if (refused.size() > 5) text += " and " + std::to_string(refused.size() - 5) + " more";
    return text;
}

}  // namespace

Status StillFile::BuildJpeg(const Diff& diff, std::vector<std::uint8_t>* out) {
    const auto& now = diff.now;
    Plan plan = MakePlan(loaded_, diff.set, diff.removed, now, Snapshot(),
                         [this](const std::u16string& p) { return KeptByDesign(p); });
    if (!plan.refused.empty()) return Status::Error(RefusalText(plan.refused));
    JpegFile jpeg = *loaded_.jpeg;
    const std::function<bool(const std::u16string&)> kept = [this](const std::u16string& p) {
        return KeptByDesign(p);
    };
    Status segments =
        TouchesKept(diff, kept)
            ? ApplySegmentNodeChanges(Snapshot(), Restored(Snapshot(), now, kept), &jpeg)
            : ApplySegmentNodeChanges(Snapshot(), now, &jpeg);
    if (!segments.ok()) return segments;
    if (loaded_.exifTiff.empty() && !plan.exif.empty()) AddRequiredExif(now, &plan.exif);
    bool exifWritten = false;
    if ((!plan.exif.empty() || plan.thumbnail) && !loaded_.exifTiff.empty()) {
        // Through the structure layer, every EXIF block the same edits: a second copy must not
        // keep what the first lost.
        const tiff::TagEditPlan tags = TagPlanOf(plan);
        std::vector<std::vector<std::uint8_t>> payloads;
        bool viaLibrary = false;
        std::optional<tiff::EditRecord> record;
        const auto blocks = loaded_.jpeg->Find(jpegMarker::kApp1, kExifPrefix);
        for (std::size_t i = 0; i < blocks.size() && !viaLibrary; ++i) {
            std::span<const std::uint8_t> block(blocks[i]->payload);
            block = block.subspan(kExifPrefix.size());
            tiff::TagEditResult r;
            // A block that would pass one segment comes back compacted, or refused saying why.
            Status edited = tiff::ApplyTagEdits(block, tags, kMaxExifBytes, &r);
            if (!edited.ok())
                return i == 0 ? edited
                              : Status::Error("EXIF block " + std::to_string(i + 1) + ": " +
                                              edited.message);
            if (!r.handled) {
                if (i != 0)
                    return Status::Error("EXIF block " + std::to_string(i + 1) +
                                         " cannot take the edits (" + r.why + ")");
                if (options_.log) options_.log("EXIF re-encoded by the metadata library: " + r.why);
                viaLibrary = true;
                break;
            }
            if (i == 0) record = r.record;
            payloads.push_back(WithExifPrefix(r.bytes));
        }
        if (!viaLibrary) {
            Status set = jpeg.ReplaceSegments(jpegMarker::kApp1, kExifPrefix, std::move(payloads));
            if (!set.ok()) return Status::Error("EXIF not written: " + set.message);
            tiffEdit_ = record;
            exifWritten = true;
        }
    }
    if ((!plan.exif.empty() || plan.thumbnail) && !exifWritten) {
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
        rewrite = ChangedXmpTops(nowLeaves);
        std::string packetOut = base;
        if (!rewrite.empty()) {
            Status encoded = EncodeXmp(base, rewrite, nowLeaves, &packetOut);
            if (!encoded.ok()) return Status::Error("XMP not written: " + encoded.message);
        }
        Status set = packetOut.empty() ? jpeg.SetXmp(std::nullopt) : jpeg.SetXmp(packetOut);
        if (!set.ok()) return Status::Error("XMP not written: " + set.message);
    }
    if (plan.iptc && metadata_->Contains(u"/app13")) {
        std::vector<std::uint8_t> block;
        Status encoded = EncodeIptcBlock(IptcEntriesOf(loaded_.layout, now), &block);
        if (!encoded.ok()) return encoded;
        PhotoshopIrb irb;
        auto current = jpeg.PhotoshopIrb();
        if (current) {
            Status parsed = PhotoshopIrb::Parse(*current, &irb);
            if (!parsed.ok()) return Status::Error("IPTC not written: " + parsed.message);
        }
        // The digest follows the new block (or goes with it).
        irb.SetIptc(block.empty() ? std::nullopt
                                  : std::optional<std::span<const std::uint8_t>>(block));
        irb.UpdateIptcDigest();
        auto bytes = irb.Serialize();
        Status set = irb.Resources().empty()
                         ? jpeg.SetPhotoshopIrb(std::nullopt)
                         : jpeg.SetPhotoshopIrb(std::span<const std::uint8_t>(bytes));
        if (!set.ok()) return Status::Error("IPTC not written: " + set.message);
    }
    return jpeg.Serialize(out);
}

Status StillFile::BuildTiff(const Diff& diff, std::vector<std::uint8_t>* out) {
    const auto& now = diff.now;
    Plan plan = MakePlan(loaded_, diff.set, diff.removed, now, Snapshot(),
                         [this](const std::u16string& p) { return KeptByDesign(p); });
    if (!plan.refused.empty()) return Status::Error(RefusalText(plan.refused));
    std::optional<std::vector<IptcEntry>> iptc;
    if (plan.iptc) iptc = IptcEntriesOf(loaded_.layout, now);
    std::optional<std::string> xmp;
    if (plan.xmp || diff.packetChanged) {
        std::string base = metadata_->Packet().value_or(std::string());
        std::vector<XmpLeaf> nowLeaves = XmpLeavesOf(*metadata_, loaded_.layout.xmp);
        std::set<std::u16string> rewrite = ChangedXmpTops(nowLeaves);
        std::string packet = base;
        if (!rewrite.empty()) {
            Status encoded = EncodeXmp(base, rewrite, nowLeaves, &packet);
            if (!encoded.ok()) return Status::Error("XMP not written: " + encoded.message);
        }
        xmp = packet;
    }
    tiff::TagEditPlan tags = TagPlanOf(plan);
    if (iptc) {
        std::vector<std::uint8_t> block;
        if (!iptc->empty()) {
            Status encoded = EncodeIptcBlock(*iptc, &block);
            if (!encoded.ok()) return encoded;
        }
        tags.tags.push_back(
            {"Image", 0x83BB,
             block.empty() ? std::nullopt : std::optional<Value>(Value::Bytes(std::move(block))), 4,
             true});
    }
    if (xmp)
        tags.tags.push_back(
            {"Image", 0x02BC,
             xmp->empty() ? std::nullopt
                          : std::optional<Value>(
                                Value::Bytes(std::vector<std::uint8_t>(xmp->begin(), xmp->end()))),
             1, true});
    if (loaded_.format.kind == StillKind::Rw2) return WriteRw2(tags, out);
    tiff::TagEditResult r;
    Status edited = tiff::ApplyTagEdits(bytes_, tags, 0xFFFFFFFFull, &r);
    if (!edited.ok()) return edited;
    if (r.handled) {
        *out = std::move(r.bytes);
        tiffEdit_ = r.record;
        return Status::Ok();
    }
    // The metadata library rewrites the whole file, which moves every block: a raw file's
    // maker note and damaged directories would not survive it.
    const StillKind kind = loaded_.format.kind;
    if (kind == StillKind::Nef || kind == StillKind::Arw || kind == StillKind::Rw2)
        return Status::Error(
            "cannot write " + r.why +
            " into this raw file without moving "
            "what its maker note points at; use --sidecar to write an XMP sidecar instead");
    return WriteTiffFile(bytes_, plan.exif, plan.thumbnail, iptc, xmp, out);
}

// As a TIFF-family file, but the EXIF block is encoded on its own (from the block as stored)
// and the container puts the changed blocks back.
Status StillFile::BuildBlocks(const Diff& diff, const BlockContainer& container,
                              std::vector<std::uint8_t>* out) {
    const auto& now = diff.now;
    Plan plan = MakePlan(loaded_, diff.set, diff.removed, now, Snapshot(),
                         [this](const std::u16string& p) { return KeptByDesign(p); });
    if (plan.iptc)
        plan.refused.push_back(ipHostNs::Utf8FromUtf16(loaded_.layout.iptc) + " (no IPTC block)");
    // The ICC profile is the container's (not an EXIF tag there): read only.
    const std::u16string icc = loaded_.layout.ifd0 + u"/icc";
    for (const auto* paths : {&diff.set, &diff.removed})
        if (std::find(paths->begin(), paths->end(), icc) != paths->end())
            plan.refused.push_back(ipHostNs::Utf8FromUtf16(icc) + " (the container's ICC profile)");
    if (!plan.refused.empty()) return Status::Error(RefusalText(plan.refused));
    BlockWrite write;
    if (!plan.exif.empty() || plan.thumbnail) {
        std::vector<std::uint8_t> tiff;
        Status encoded = EncodeExif(loaded_.exifTiff, plan.exif, plan.thumbnail, &tiff);
        if (!encoded.ok()) return encoded;
        write.exifChanged = true;
        if (tiff.size() > 8) write.exif = std::move(tiff);
        write.exifEdits = plan.exif;
    }
    if (plan.xmp || diff.packetChanged) {
        std::string base = metadata_->Packet().value_or(std::string());
        std::vector<XmpLeaf> nowLeaves = XmpLeavesOf(*metadata_, loaded_.layout.xmp);
        std::set<std::u16string> rewrite = ChangedXmpTops(nowLeaves);
        std::string packet = base;
        if (!rewrite.empty()) {
            Status encoded = EncodeXmp(base, rewrite, nowLeaves, &packet);
            if (!encoded.ok()) return Status::Error("XMP not written: " + encoded.message);
        }
        write.xmpChanged = true;
        if (!packet.empty()) write.xmp = std::move(packet);
    }
    return container.Write(bytes_, write, out);
}

}  // namespace ipFilesNs
