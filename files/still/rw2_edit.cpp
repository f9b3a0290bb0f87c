/*
 * Splits one plan of tag edits between the two TIFF streams of an RW2, applies it, and can compare
 * the result with the old file. EditRw2 works from the inside out: it edits the EXIF blocks of the
 * preview JPEG, rebuilds that JPEG, and hands its bytes to the raw stream's plan as a new value of
 * the preview entry, so the raw edit must come last. The edit records it leaves in the result, one
 * per preview EXIF block, are what CompareRw2 measures the written blocks against.
 */
#include "still/rw2_edit.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/checked.h"
#include "jpeg/jpeg_file.h"
#include "tiff/tiff_structure.h"

namespace ipFilesNs {
namespace {

// The preview JPEG as the raw IFD0 holds it, with the entry that points at it.
struct Preview {
    const tiff::Entry* entry = nullptr;
    std::span<const std::uint8_t> bytes;
};

// Leaves entry null when the first directory is not ifd0 or lacks the tag; bytes stays empty then,
// and also when the value does not lie in the stream.
Preview PreviewOf(std::span<const std::uint8_t> file, const tiff::Structure& s) {
    Preview p;
    if (s.directories.empty() || s.directories.front().path != "ifd0") return p;
    p.entry = s.directories.front().Find(kRw2TagPreview);
    if (p.entry != nullptr && p.entry->valueInStream) p.bytes = tiff::ValueBytes(file, *p.entry);
    return p;
}

// The TIFF streams of the preview's EXIF blocks, in segment order.
std::vector<std::span<const std::uint8_t>> ExifBlocks(const JpegFile& jpeg) {
    std::vector<std::span<const std::uint8_t>> out;
    for (const JpegSegment* seg : jpeg.Find(jpegMarker::kApp1, kExifPrefix))
        out.push_back(seg->AfterPrefix(kExifPrefix));
    return out;
}

bool IsDirectoryOf(std::string_view group) {
    return group == "Photo" || group == "GPSInfo" || group == "Iop";
}

// The file's XMP packet and IPTC block are the raw IFD0's.
bool IsFileBlock(const tiff::TagEdit& e) {
    return e.group == "Image" && (e.opaque || e.tag == 0x02BC || e.tag == 0x83BB);
}

// Where the raw data lies: from RawDataOffset (or the first strip) for the strip's byte count,
// within the file; empty when the file says nothing about it.
std::pair<std::uint64_t, std::uint64_t> RawData(std::span<const std::uint8_t> file,
                                                const tiff::Structure& s) {
    const tiff::Directory* ifd0 = s.directories.empty() ? nullptr : &s.directories.front();
    if (ifd0 == nullptr) return {0, 0};
    // Takes only a single value of 2 or 4 bytes whose storage lies in the stream; a missing tag,
    // an array or another width gives nullopt.
    auto number = [&](std::uint16_t tag) -> std::optional<std::uint64_t> {
        const tiff::Entry* e = ifd0->Find(tag);
        const unsigned width = e ? tiff::TypeSize(e->type) : 0;
        if (e == nullptr || e->count != 1 || (width != 2 && width != 4) || !e->valueInStream)
            return std::nullopt;
        return tiff::ReadNumber(file, e->valueOffset, width, s.bigEndian);
    };
    auto start = number(kRw2TagRawOffset);
    // The strip offset stands in only when the raw offset gives no number. A raw offset at or past
    // the end of the file does not fall back: the range is then empty.
    if (!start) start = number(0x0111);
    if (!start || *start >= file.size()) return {0, 0};
    std::uint64_t size = file.size() - *start;
    // The count is capped at the end of the file, and a missing or zero count means up to the end.
    // In a file of 1000 bytes with start 400, a count of 800 gives 600 and a count of 500 gives
    // 500.
    if (auto count = number(0x0117); count && *count != 0) size = std::min(size, *count);
    return {*start, size};
}

}  // namespace

bool IsRw2StructureTag(std::uint16_t tag) {
    // Everything outside the shared list counts as structure, so EditRw2 refuses an unknown tag of
    // the raw group until it is listed there.
    return !IsRw2SharedTag(tag);
}

bool IsRw2SharedTag(std::uint16_t tag) {
    switch (tag) {
        case 0x010E:  // ImageDescription
        case 0x010F:  // Make
        case 0x0110:  // Model
        case 0x0112:  // Orientation
        case 0x0131:  // Software
        case 0x0132:  // DateTime
        case 0x013B:  // Artist
        case 0x4746:  // Rating
        case 0x4749:  // RatingPercent
        case 0x8298:  // Copyright
            return true;
        default:
            return false;
    }
}

Status EditRw2(std::span<const std::uint8_t> file, const tiff::TagEditPlan& plan,
               Rw2EditResult* out) {
    *out = Rw2EditResult{};
    tiff::Structure raw;
    Status parsed = tiff::Parse(file, &raw);
    if (!parsed.ok()) return Status::Error("EXIF not written: " + parsed.message);
    const Preview preview = PreviewOf(file, raw);

    tiff::TagEditPlan rawPlan, previewPlan;
    rawPlan.rawVariant = true;
    for (const tiff::TagEdit& e : plan.tags) {
        if (e.group == "PanasonicRaw") {
            if (IsRw2StructureTag(e.tag))
                return Status::Error("cannot write the raw IFD's tag " + std::to_string(e.tag) +
                                     " (it describes the raw image)");
            tiff::TagEdit r = e;
            // The raw plan addresses the raw stream's own first directory as Image, so the group
            // is renamed.
            r.group = "Image";
            rawPlan.tags.push_back(std::move(r));
        } else if (IsFileBlock(e)) {
            rawPlan.tags.push_back(e);
        } else if (IsDirectoryOf(e.group)) {
            previewPlan.tags.push_back(e);
            const bool rawHas = raw.Group(e.group) != nullptr;
            if (!e.value || rawHas || e.group == "GPSInfo") rawPlan.tags.push_back(e);
        } else {
            // Other Image tags go to the preview alone; the raw copy of a shared tag needs its own
            // PanasonicRaw edit, which is why StillFile::BuildRw2 mirrors the property.
            previewPlan.tags.push_back(e);
        }
    }
    if (plan.removeMakerNote) {
        previewPlan.removeMakerNote = true;
        rawPlan.removeMakerNote = raw.makerNote.has_value();
    }
    previewPlan.removeThumbnail = plan.removeThumbnail;
    previewPlan.thumbnail = plan.thumbnail;

    // With nothing for the preview its JPEG is not even parsed, so a file without one, or with a
    // damaged one, can still take raw edits.
    const bool previewEdits = !previewPlan.tags.empty() || previewPlan.removeMakerNote ||
                              previewPlan.removeThumbnail || previewPlan.thumbnail;
    if (previewEdits) {
        if (preview.bytes.empty())
            return Status::Error(
                "EXIF not written: the raw file embeds no preview JPEG (0x002E) "
                "to hold the camera's EXIF");
        JpegFile jpeg;
        Status p = JpegFile::Parse(preview.bytes, &jpeg, JpegParseMode::Salvage);
        // Salvage parsing can succeed on a JPEG that is cut short, so Truncation is asked as well.
        if (!p.ok() || !jpeg.Truncation().empty())
            return Status::Error("EXIF not written: the embedded preview JPEG is damaged (" +
                                 (p.ok() ? jpeg.Truncation() : p.message) + ")");
        const auto blocks = ExifBlocks(jpeg);
        if (blocks.empty())
            return Status::Error("EXIF not written: the embedded preview JPEG holds no EXIF");
        // Every EXIF block the same edits: a second copy must not keep what the first lost.
        std::vector<std::vector<std::uint8_t>> payloads;
        // Results stay in segment order: ReplaceSegments gets one payload for each block found,
        // and CompareRw2 pairs record i with block i. The first block has no number in messages; i
        // = 1 reads as block 2.
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::string which =
                "the preview's EXIF" + (i ? " block " + std::to_string(i + 1) : std::string());
            tiff::TagEditResult r;
            Status edited = tiff::ApplyTagEdits(blocks[i], previewPlan, kMaxExifBytes, &r);
            if (!edited.ok() && r.tooLarge)
                return Status::Error("EXIF not written: " + which + " would pass the " +
                                     std::to_string(kMaxExifBytes) +
                                     " bytes one JPEG segment holds");
            if (!edited.ok()) return Status::Error(which + ": " + edited.message);
            if (!r.handled)
                return Status::Error("EXIF not written: " + which + " cannot take the edits (" +
                                     r.why + ")");
            // ExifBlocks cut the prefix off to reach the TIFF stream; the segment payload needs it
            // back.
            std::vector<std::uint8_t> payload(kExifPrefix.begin(), kExifPrefix.end());
            payload.insert(payload.end(), r.bytes.begin(), r.bytes.end());
            payloads.push_back(std::move(payload));
            out->preview.push_back(std::move(r.record));
        }
        Status set = jpeg.ReplaceSegments(jpegMarker::kApp1, kExifPrefix, std::move(payloads));
        if (!set.ok()) return Status::Error("EXIF not written: " + set.message);
        std::vector<std::uint8_t> jpegBytes;
        Status serialized = jpeg.Serialize(&jpegBytes);
        if (!serialized.ok()) return Status::Error("EXIF not written: " + serialized.message);
        // If the rebuilt JPEG equals the old one, the raw plan leaves the preview entry alone; the
        // records are kept all the same, so CompareRw2 still checks the blocks.
        if (!std::equal(jpegBytes.begin(), jpegBytes.end(), preview.bytes.begin(),
                        preview.bytes.end()))
            // Same length or shorter: in its place (the rest zeroed); longer: at the end of the
            // file, the old bytes zeroed. Only the entry's count and offset change.
            rawPlan.tags.push_back(
                {"Image", kRw2TagPreview, ipHostNs::Value::Bytes(std::move(jpegBytes)), 7, true});
    }

    tiff::TagEditResult r;
    Status edited = tiff::ApplyTagEdits(file, rawPlan, 0xFFFFFFFFull, &r);
    if (!edited.ok()) return edited;
    if (!r.handled) return Status::Error("EXIF not written: the raw IFD cannot take " + r.why);
    // bytes and raw are filled only on success, but preview may already hold records when a later
    // step fails, so the result counts only with an ok status.
    out->bytes = std::move(r.bytes);
    out->raw = std::move(r.record);
    return Status::Ok();
}

Status CompareRw2(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                  const Rw2EditResult& edit) {
    tiff::Structure a, b;
    if (!tiff::Parse(before, &a).ok() || !tiff::Parse(after, &b).ok())
        return Status::Error("the written file's raw IFD cannot be read");
    // The range comes from the old file alone, and the new one must hold the same bytes there.
    // RawData keeps it within the old file, so only the new size needs testing, and that before
    // the iterators are formed. A size of 0 skips the comparison.
    const auto [at, size] = RawData(before, a);
    if (size != 0 && (!RangeFits(at, size, after.size()) ||
                      !std::equal(before.begin() + static_cast<std::ptrdiff_t>(at),
                                  before.begin() + static_cast<std::ptrdiff_t>(at + size),
                                  after.begin() + static_cast<std::ptrdiff_t>(at))))
        return Status::Error("the written file changed the raw data");
    if (edit.preview.empty()) return Status::Ok();
    const Preview was = PreviewOf(before, a), now = PreviewOf(after, b);
    JpegFile x, y;
    if (!JpegFile::Parse(was.bytes, &x, JpegParseMode::Salvage).ok() ||
        !JpegFile::Parse(now.bytes, &y, JpegParseMode::Salvage).ok())
        return Status::Error("the written file's preview JPEG cannot be read");
    const auto blocksWere = ExifBlocks(x), blocksNow = ExifBlocks(y);
    // Both counts must agree before the loop, which uses i in all three lists.
    if (blocksNow.size() != blocksWere.size() || blocksWere.size() != edit.preview.size())
        return Status::Error("the written file's preview lost an EXIF block");
    for (std::size_t i = 0; i < blocksWere.size(); ++i) {
        Status same = tiff::CompareStructures(blocksWere[i], blocksNow[i], edit.preview[i]);
        if (!same.ok()) return Status::Error("the preview's EXIF: " + same.message);
    }
    return Status::Ok();
}

}  // namespace ipFilesNs
