#include "still/still_loader.h"

#include <map>
#include <set>

#include "common/checked.h"
#include "common/property_path.h"
#include "jpeg/segment_nodes.h"
#include "meridel/com_ptr.h"
#include "meridel_host/utf.h"
#include "still/maker_note.h"
#include "tiff/exif_reader.h"
#include "xmp/xmp_room.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

// Structure, not data: pointers to sub-directories (Exiv2 places the directories themselves).
bool IsPointerTag(std::string_view group, std::uint16_t tag) {
    // Matched by number in every group, so an entry with one of these tags gets no property
    // wherever it stands.
    if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005 || tag == 0x014A) return true;
    (void)group;
    return false;
}

// Blocks a TIFF stores as tags but the host shows at their own nodes.
bool IsBlockTag(StillKind kind, std::string_view group, std::uint16_t tag) {
    // In a JPEG no tag counts as a block, and in other kinds only the Image group does. StoreExif
    // skips what matches here; LoadStill stores 0x8773 itself, under the icc node.
    if (kind == StillKind::Jpeg || group != "Image") return false;
    return tag == 0x02BC || tag == 0x83BB || tag == 0x8773;
}

std::u16string GroupNodeName(std::string group) {
    for (auto& c : group)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ipHostNs::Utf16FromUtf8(group, ipHostNs::Utf8Repair::Latin1);
}

void StoreObject(ipHostNs::MetadataObject* md, const std::u16string& path, std::string bytes) {
    auto object =
        ipCOMNs::ComPtr<CipPacketWriter_i>::Adopt(ipHostNs::CreatePacketObject(std::move(bytes)));
    if (!object) return;
    md->Put(path, Value::Interface(object.get()));
}

void StoreObject(ipHostNs::MetadataObject* md, const std::u16string& path,
                 std::span<const std::uint8_t> bytes) {
    StoreObject(md, path, std::string(bytes.begin(), bytes.end()));
}

// The thumbnail of IFD1 (JPEGInterchangeFormat/-Length within the TIFF block) as an object
// with its frame below it.
void StoreThumbnail(const std::vector<ExifEntry>& entries, std::span<const std::uint8_t> tiff,
                    const StillLayout& layout, StillKind kind, ipHostNs::MetadataObject* md,
                    std::vector<std::string>* notes) {
    // Both halves must turn up before anything is read. If a tag is repeated, the last entry wins.
    std::optional<std::uint64_t> offset, length;
    for (const auto& e : entries) {
        if (e.group != "Thumbnail" || e.value.numbers().empty()) continue;
        if (e.tag == 0x0201) offset = e.value.numbers()[0];
        if (e.tag == 0x0202) length = e.value.numbers()[0];
    }
    if (!offset || !length || *length == 0) return;
    // Must precede the casts and subspan, which does no bounds check. Offset 1000 with length 500
    // in a 1200-byte block would end at 1500, so it is noted and skipped.
    if (!RangeFits(*offset, *length, tiff.size())) {
        notes->push_back("the EXIF thumbnail lies outside its block; not read");
        return;
    }
    auto bytes = tiff.subspan(static_cast<std::size_t>(*offset), static_cast<std::size_t>(*length));
    const std::u16string node = layout.ifd1 + u"/image";
    StoreObject(md, node, bytes);
    // A JPEG shows the thumbnail under a second spelling too. Only the object is doubled; the
    // frame nodes go below the layout's own path.
    if (kind == StillKind::Jpeg) StoreObject(md, u"/app1/tiff/[1]ifd/image", bytes);
    (void)LoadEmbeddedSegmentNodes(bytes, md, node);
}

void StoreExif(const ExifBlock& block, std::span<const std::uint8_t> tiff, StillKind kind,
               LoadedStill* out, ipHostNs::MetadataObject* md) {
    const StillLayout& layout = out->layout;
    out->makerGroup = block.makerNote.group;
    std::vector<MakerNoteTag> noteTags;
    if (block.makerNote.present)
        out->makerNoteAnswersAlias = ReadRuleLayoutMakerNote(tiff, block.makerNote.offset,
                                                             block.makerNote.bigEndian, &noteTags);
    // The decoded note has to be put once, though many entries may lead to it.
    bool notePlaced = false;
    std::map<std::string, std::u16string> prefixes;  // by group, made once
    // A pass of its own, before the skips and branches below, so the set also holds tags that get
    // no property of their own.
    for (const auto& e : block.entries)
        if (e.group == out->makerGroup) out->makerPlainTags.insert(e.tag);
    for (const auto& e : block.entries) {
        if (IsPointerTag(e.group, e.tag) || IsBlockTag(kind, e.group, e.tag)) continue;
        // A decoded maker note is shown by its tags, not as the raw bytes of its container.
        if (block.makerNote.present && e.group == "Photo" && e.tag == 0x927C) continue;
        // An empty prefix is cached as well; it means the layout has no fixed place for the group.
        auto known = prefixes.find(e.group);
        if (known == prefixes.end())
            known = prefixes.emplace(e.group, GroupPrefix(layout, e.group)).first;
        std::u16string prefix = known->second;
        if (prefix.empty()) {
            // A maker-note group with no fixed place goes below the EXIF directory: group "Abc"
            // becomes "/makernote-abc". Any other such group goes below IFD0.
            if (!out->makerGroup.empty() && e.group.size() > 0 &&
                (e.group == out->makerGroup || e.makerGroup)) {
                // Here the tags read by ReadRuleLayoutMakerNote stand for the whole note. The
                // first maker entry places them all, and the library's own entries are dropped so
                // that the note is not shown twice.
                if (out->makerNoteAnswersAlias) {
                    if (!notePlaced) {
                        for (const auto& t : noteTags)
                            md->Put(layout.makerNote + u"/" + TagSelector(t.tag), t.value);
                        notePlaced = true;
                    }
                    continue;
                }
                prefix = layout.exif + u"/makernote-" + GroupNodeName(e.group);
            } else {
                prefix = layout.ifd0 + u"/" + GroupNodeName(e.group);
            }
        }
        md->Put(prefix + u"/" + TagSelector(e.tag), e.value);
    }
    // The note could be read although no entry led to the branch above, so its tags are placed
    // now.
    if (out->makerNoteAnswersAlias && !notePlaced)
        for (const auto& t : noteTags)
            md->Put(layout.makerNote + u"/" + TagSelector(t.tag), t.value);
    StoreThumbnail(block.entries, tiff, layout, kind, md, &out->notes);
}

// Groups the datasets by id and sets one property for each id. IptcEntriesOf in the writer does
// the reverse.
void StoreIptc(const std::vector<IptcEntry>& iptc, const StillLayout& layout,
               ipHostNs::MetadataObject* md) {
    // Datasets in order of first appearance; a repeated text dataset is a string array.
    std::vector<std::uint32_t> order;
    // Holds pointers into iptc, which must stay unchanged while the map is in use.
    std::map<std::uint32_t, std::vector<const IptcEntry*>> byId;
    for (const auto& e : iptc) {
        // Record 2, dataset 25 gives 2 * 256 + 25 = 537, or 0x0219.
        std::uint32_t id = std::uint32_t{e.record} << 8 | e.dataset;
        // The lookup creates an empty list for a new id, so this test is true once per id, just
        // before its first entry goes in.
        if (byId[id].empty()) order.push_back(id);
        byId[id].push_back(&e);
    }
    for (auto id : order) {
        const auto& list = byId[id];
        const std::u16string path = layout.iptc + u"/" + TagSelector(id);
        // The first entry's type decides. In a text array, entries that are not text or are empty
        // are left out; a repeated dataset of another type keeps only its first value.
        if (list.size() > 1 && list[0]->value.baseType() == CipVT_String) {
            std::vector<std::u16string> texts;
            for (const auto* e : list)
                if (e->value.baseType() == CipVT_String && !e->value.strings().empty())
                    texts.push_back(e->value.strings()[0]);
            md->Put(path, Value::StringArray(std::move(texts)));
        } else {
            md->Put(path, list[0]->value);
        }
    }
}

void StoreStrips(const ExifBlock& block, std::span<const std::uint8_t> file,
                 const StillLayout& layout, ipHostNs::MetadataObject* md) {
    const Value* offsets = nullptr;
    const Value* counts = nullptr;
    for (const auto& e : block.entries) {
        if (e.group != "Image") continue;
        if (e.tag == 0x0111) offsets = &e.value;
        if (e.tag == 0x0117) counts = &e.value;
    }
    if (offsets == nullptr || counts == nullptr) return;
    // A damaged file may give the tags a type that holds no numbers (text, rationals): no strips.
    const std::vector<std::uint64_t>& starts = offsets->numbers();
    const std::vector<std::uint64_t>& sizes = counts->numbers();
    if (starts.size() != sizes.size() || starts.size() != offsets->count()) return;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::uint64_t at = starts[i], n = sizes[i];
        auto sum = CheckedAdd(total, n);
        if (!RangeFits(at, n, file.size()) || !sum || *sum > kMaxAllocationFromFile) {
            md->Put(layout.ifd0 + u"/image", Value());
            return;
        }
        total = *sum;
    }
    // Gathered straight into the object's own storage: a scanner's strips run to megabytes.
    std::string pixels;
    pixels.reserve(static_cast<std::size_t>(total));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        auto at = static_cast<std::size_t>(starts[i]);
        pixels.append(reinterpret_cast<const char*>(file.data()) + at,
                      static_cast<std::size_t>(sizes[i]));
    }
    // A raw file's IFD0 image is often a JPEG: its segments give the image size.
    const bool jpeg = pixels.size() > 3 && static_cast<std::uint8_t>(pixels[0]) == 0xFF &&
                      static_cast<std::uint8_t>(pixels[1]) == 0xD8;
    std::vector<std::uint8_t> embedded;
    if (jpeg) embedded.assign(pixels.begin(), pixels.end());
    StoreObject(md, layout.ifd0 + u"/image", std::move(pixels));
    if (jpeg) (void)LoadEmbeddedSegmentNodes(embedded, md, layout.ifd0 + u"/image");
}

// The bytes of an IFD0 tag's value as stored (a block under any TIFF type), or nothing.
std::optional<std::span<const std::uint8_t>> Ifd0Bytes(std::span<const std::uint8_t> bytes,
                                                       const tiff::Structure& s,
                                                       std::uint16_t tag) {
    if (s.directories.empty() || s.directories.front().path != "ifd0") return std::nullopt;
    const tiff::Entry* e = s.directories.front().Find(tag);
    if (e == nullptr || !e->valueInStream) return std::nullopt;
    return tiff::ValueBytes(bytes, *e);
}

// A raw format whose IFD0 holds the raw tags keeps the camera's EXIF in the preview JPEG.
constexpr std::uint16_t kTagJpgFromRaw = 0x002E;

// Tags of the preview's EXIF that describe the preview picture rather than the raw image.
bool DescribesPreview(std::string_view group, std::uint16_t tag) {
    if (group == "Image") return tag == 0x0213 || tag == 0xC4A5;
    if (group != "Photo") return false;
    switch (tag) {
        case 0x9101:
        case 0x9102:
        case 0xA001:
        case 0xA002:
        case 0xA003:
        case 0xA301:
        case 0xA401:
        case 0xA404:
        case 0xA406:
        case 0xA407:
        case 0xA408:
        case 0xA409:
        case 0xA40A:
            return true;
        default:
            return false;
    }
}

// The preview's EXIF entries the file's own directories lack (as the metadata library merges them),
// with its maker note, located in the file.
void MergePreviewExif(std::span<const std::uint8_t> file, std::span<const std::uint8_t> preview,
                      ExifBlock* exif) {
    JpegFile jpeg;
    if (!JpegFile::Parse(preview, &jpeg, JpegParseMode::Salvage).ok()) return;
    auto tiff = jpeg.Exif();
    if (!tiff) return;
    ExifBlock inner;
    if (!tiff::ReadExif(*tiff, &inner).ok()) return;
    std::set<std::pair<std::string, std::uint16_t>> have;
    for (const auto& e : exif->entries)
        have.emplace(e.group, e.tag);
    // Where the EXIF block's TIFF header lies in the file (the segment layer keeps its own copy
    // of the payload): the preview's place, the segment's in it, its marker, length and prefix.
    const JpegSegment* app1 = jpeg.Find(jpegMarker::kApp1, kExifPrefix).front();
    const auto base = static_cast<std::uint64_t>(preview.data() - file.data()) + app1->offset + 4 +
                      kExifPrefix.size();
    for (auto& e : inner.entries) {
        if (have.count({e.group, e.tag}) || DescribesPreview(e.group, e.tag)) continue;
        // The thumbnail's offset counts from the preview's TIFF header; the file's is wanted.
        if (e.group == "Thumbnail" && e.tag == 0x0201 && e.value.count() == 1)
            e.value = ipHostNs::Value::UInt32(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(e.value.numbers()[0] + base, 0xFFFFFFFFu)));
        exif->entries.push_back(std::move(e));
    }
    if (inner.makerNote.present && !exif->makerNote.present) {
        exif->makerNote = inner.makerNote;
        exif->makerNote.offset += base;
    }
}

// A JPEG's metadata from its parsed segments; the parse is kept for a later write.
void LoadJpegSegments(JpegFile jpeg, ipHostNs::MetadataObject* md, LoadedStill* out) {
    const StillLayout& layout = out->layout;
    const StillFormat& format = out->format;
    if (!jpeg.Truncation().empty()) out->notes.push_back("truncated: " + jpeg.Truncation());
    Status nodes = LoadSegmentNodes(jpeg, md);
    if (!nodes.ok()) out->notes.push_back(nodes.message);
    if (auto tiff = jpeg.Exif()) {
        out->exifTiff.assign(tiff->begin(), tiff->end());
        ExifBlock block;
        Status decoded = tiff::ReadExif(*tiff, &block);
        if (!decoded.ok() && DecodeExif(*tiff, &block).ok()) {
            // Not a structure the layer trusts, but one the metadata library reads.
            out->notes.push_back("EXIF read by the metadata library: " + decoded.message);
            decoded = Status::Ok();
        }
        if (decoded.ok())
            StoreExif(block, out->exifTiff, format.kind, out, md);
        else
            out->notes.push_back(decoded.message);
    }
    if (auto xmp = jpeg.Xmp()) {
        Status loaded = LoadXmpPacket(*xmp, layout.xmp, md);
        if (!loaded.ok()) out->notes.push_back(loaded.message);
        out->xmpPacket = std::string(*xmp);
    }
    if (auto irb = jpeg.PhotoshopIrb()) {
        out->irb = *irb;
        std::vector<IptcEntry> iptc;
        bool present = false;
        Status decoded = DecodeIptcFromIrb(out->irb, &iptc, &present);
        if (!decoded.ok()) out->notes.push_back(decoded.message);
        if (present) StoreIptc(iptc, layout, md);
    }
    out->jpeg = std::move(jpeg);
}

}  // namespace

// A TIFF-family file (or a container's EXIF stream) read whole: the EXIF through the TIFF
// structure layer, the IPTC datasets of IFD0's IPTC-NAA tag (else of its Photoshop resources),
// the XMP packet of its XMLPacket tag.
Status ReadTiffStream(std::span<const std::uint8_t> bytes, TiffFileData* out,
                      std::vector<std::string>* notes) {
    tiff::Structure s;
    Status read = tiff::ReadExif(bytes, &out->exif, &s);
    if (!read.ok()) {
        // A structure the layer does not trust (a loop, directories over each other) is still
        // read as the metadata library reads it; the layer refuses to write it.
        *out = {};
        if (!ReadTiffFile(bytes, out).ok()) return read;
        notes->push_back("EXIF read by the metadata library: " + read.message);
        return Status::Ok();
    }
    if (auto naa = Ifd0Bytes(bytes, s, 0x83BB); naa && !naa->empty()) {
        Status decoded = DecodeIptcDatasets(*naa, &out->iptc);
        if (!decoded.ok()) notes->push_back(decoded.message);
    }
    if (out->iptc.empty())
        if (auto irb = Ifd0Bytes(bytes, s, 0x8649); irb && !irb->empty()) {
            bool present = false;
            out->iptc.clear();
            Status decoded = DecodeIptcFromIrb(*irb, &out->iptc, &present);
            if (!decoded.ok()) notes->push_back(decoded.message);
        }
    out->hasIptc = !out->iptc.empty();
    if (auto preview = Ifd0Bytes(bytes, s, kTagJpgFromRaw);
        preview && s.magic == 0x55 && !preview->empty())
        MergePreviewExif(bytes, *preview, &out->exif);
    if (auto packet = Ifd0Bytes(bytes, s, 0x02BC); packet && !packet->empty()) {
        std::string xmp(packet->begin(), packet->end());
        // Bytes before the packet's first element are not XMP (some writers pad the tag).
        if (auto lt = xmp.find('<'); lt != std::string::npos && lt > 0) xmp.erase(0, lt);
        out->xmp = std::move(xmp);
    }
    return Status::Ok();
}

bool IsPositionTag(std::string_view group, std::uint16_t tag) {
    (void)group;
    // The group is not looked at. The thumbnail's length, 0x0202, counts along with its offset,
    // 0x0201.
    return tag == 0x0111 || tag == 0x0144 || tag == 0x0201 || tag == 0x0202;
}

bool IsImageStructureTag(std::string_view group, std::uint16_t tag) {
    if (group != "Image") return false;
    // The gaps between the ranges matter: 0x0112 lies between 0x0111 and 0x0115, so it is not
    // structure and can still be edited.
    return (tag >= 0x00FE && tag <= 0x0103) || (tag >= 0x0106 && tag <= 0x010A) || tag == 0x0111 ||
           (tag >= 0x0115 && tag <= 0x011D) || (tag >= 0x0122 && tag <= 0x0125) || tag == 0x0128 ||
           tag == 0x0129 || tag == 0x012D || (tag >= 0x013D && tag <= 0x0145) ||
           (tag >= 0x014C && tag <= 0x015B) || (tag >= 0x0200 && tag <= 0x0214) || tag == 0x828D ||
           tag == 0x828E;
}

bool IsImageStructureNode(const StillLayout& layout, std::u16string_view path) {
    auto under = [&](std::u16string_view prefix) { return Below(path, prefix); };
    auto frame = [&](std::u16string_view node) {
        // "<node>/sof/..." or "<node>/{uint=0xffcN}/..."
        if (!under(node)) return false;
        auto rest = path.substr(node.size() + 1);
        auto table = rest;  // "[k]dht" is the k-th table segment
        if (table.starts_with(u'[') && table.find(u']') != std::u16string_view::npos)
            table.remove_prefix(table.find(u']') + 1);
        // The tables and markers an embedded picture decodes with are its structure too.
        return rest.starts_with(u"sof/") || rest.starts_with(u"{uint=0xffc") || table == u"dqt" ||
               table == u"dht" || table == u"dri" || table == u"sos" || table == u"soi" ||
               table == u"eoi";
    };
    if (path == u"/dqt" || path == u"/dht" || path == u"/dri" || path == u"/sos" ||
        path == u"/soi" || path == u"/eoi")
        return true;
    return frame(u"") || frame(layout.ifd1 + u"/image") || frame(u"/app1/tiff/[1]ifd/image") ||
           frame(layout.ifd0 + u"/image") || path.starts_with(u"/sof/") ||
           path.starts_with(u"/{uint=0xffc");
}

namespace {

void Prepare(const StillFormat& format, ipHostNs::MetadataObject* md, LoadedStill* out) {
    out->format = format;
    out->layout = LayoutFor(format.kind);
    // A value the policy writes takes the tag's type when it is written (converted where that
    // loses nothing, else the write is refused), so the object takes any type.
    md->SetStrictTyping(false);
    md->SetContainer(format.code, 1);
}

}  // namespace

void LoadParsedJpeg(JpegFile jpeg, const StillFormat& format, ipHostNs::MetadataObject* md,
                    LoadedStill* out) {
    Prepare(format, md, out);
    LoadJpegSegments(std::move(jpeg), md, out);
}

Status LoadStill(std::span<const std::uint8_t> bytes, const StillFormat& format,
                 ipHostNs::MetadataObject* md, LoadedStill* out) {
    Prepare(format, md, out);
    const StillLayout& layout = out->layout;

    if (format.kind == StillKind::Sidecar) {
        std::string packet(bytes.begin(), bytes.end());
        Status loaded = LoadXmpPacket(packet, layout.xmp, md);
        if (!loaded.ok()) return loaded;
        out->xmpPacket = std::move(packet);
        return Status::Ok();
    }

    if (format.kind == StillKind::Jpeg) {
        JpegFile jpeg;
        Status parsed = JpegFile::Parse(bytes, &jpeg, JpegParseMode::Salvage);
        if (!parsed.ok()) return parsed;
        LoadJpegSegments(std::move(jpeg), md, out);
        return Status::Ok();
    }

    TiffFileData data;
    Status read = ReadTiffStream(bytes, &data, &out->notes);
    if (!read.ok()) return read;
    StoreExif(data.exif, bytes, format.kind, out, md);
    for (const auto& e : data.exif.entries)
        if (e.group == "Image" && e.tag == 0x8773)
            md->Put(layout.ifd0 + u"/icc", e.value.baseType() == CipVT_Undefined
                                               ? e.value
                                               : Value::Bytes(e.value.bytes()));
    StoreStrips(data.exif, bytes, layout, md);
    if (data.hasIptc) StoreIptc(data.iptc, layout, md);
    if (data.xmp) {
        Status loaded = LoadXmpPacket(*data.xmp, layout.xmp, md);
        if (!loaded.ok()) out->notes.push_back(loaded.message);
        out->xmpPacket = *data.xmp;
    }
    return Status::Ok();
}

}  // namespace ipFilesNs
