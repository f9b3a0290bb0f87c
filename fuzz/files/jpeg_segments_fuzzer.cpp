// The JPEG segment layer: parse (strict, then salvaging), serialise and compare with the input;
// the segment nodes and the Photoshop resources; then a few edits chosen by the last input
// byte, whose result must parse again, show the edit and serialise to itself. The input, and
// each APP6 GPMF block, also goes through the GPMF walker.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "jpeg/jpeg_file.h"
#include "jpeg/photoshop_irb.h"
#include "jpeg/segment_nodes.h"
#include "meridel_files/gpmf.h"
#include "meridel_host/reference_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Aborting makes the fuzzing engine keep the input as a crash, and the message tells which rule
// was broken.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "jpeg_segments_fuzzer: %s\n", what);
    std::abort();
}

// Unlike assert, this still checks when NDEBUG is defined.
void Require(bool condition, const char* what) {
    if (!condition) Fail(what);
}

Bytes Serialized(const ipFilesNs::JpegFile& file) {
    Bytes out;
    Require(file.Serialize(&out).ok(), "an unchanged file does not serialise");
    return out;
}

void CheckNodes(const ipFilesNs::JpegFile& file, std::span<const std::uint8_t> bytes) {
    // The object is held by a raw pointer, so the Release at the end must be reached on each path
    // that returns after this point; a failed Require aborts instead.
    ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(0x203);
    if (metadata == nullptr) return;
    Require(ipFilesNs::LoadSegmentNodes(file, metadata).ok(), "segment nodes do not load");
    (void)ipFilesNs::LoadEmbeddedSegmentNodes(bytes, metadata, u"/app1/[1]ifd/image");
    // Taken before the erasures below, this copy is the "before" state for both calls of
    // ApplySegmentNodeChanges.
    const auto properties = metadata->Properties();
    ipFilesNs::JpegFile copy = file;
    Require(
        ipFilesNs::ApplySegmentNodeChanges(properties, properties, &copy).ok() && !copy.Changed(),
        "unchanged nodes change the file");
    // Removing what the privacy removal removes must always be possible.
    for (const char16_t* path : {u"/app0", u"/com", u"/app14", u"/app13", u"/app2/mpf"})
        metadata->Erase(path);
    // The difference between the two property maps is what tells the call which nodes were
    // removed.
    const auto status =
        ipFilesNs::ApplySegmentNodeChanges(properties, metadata->Properties(), &copy);
    Require(status.ok(), "removing application segment nodes fails");
    // These are the markers of APP0, APP14 and COM. The removals of /app13 and /app2/mpf are
    // checked only through the status above.
    for (std::uint8_t m : {0xE0, 0xEE, 0xFE})
        Require(copy.Find(m).empty(), "a removed node left its segments");
    metadata->Release();
}

// A file without a Photoshop block, or with one that does not parse, passes. One that parses must
// rebuild byte for byte before it is edited.
void CheckIrb(const ipFilesNs::JpegFile& file) {
    const auto block = file.PhotoshopIrb();
    if (!block) return;
    ipFilesNs::PhotoshopIrb irb;
    if (!ipFilesNs::PhotoshopIrb::Parse(*block, &irb).ok()) return;
    Require(irb.Serialize() == *block, "Photoshop resources do not rebuild to their bytes");
    irb.SetIptc(Bytes{0x1C, 0x02, 0x78, 0x00, 0x00});
    ipFilesNs::PhotoshopIrb reread;
    // Setting the IPTC data must leave a digest resource in the block, and it has to survive a
    // round trip through bytes.
    Require(ipFilesNs::PhotoshopIrb::Parse(irb.Serialize(), &reread).ok() &&
                reread.Find(ipFilesNs::kIptcDigestResource) != nullptr,
            "an edited resource block does not parse again");
}

// Makes one edit on a copy, writes it, reads it back and looks for the edit. The selector picks
// the edit in the first switch and the matching check in the second, so the cases of both must
// stay aligned.
void CheckEdit(const ipFilesNs::JpegFile& original, std::uint8_t selector) {
    ipFilesNs::JpegFile file = original;
    const Bytes small{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    // At 70000 to 70255 bytes this exceeds what one JPEG segment can hold, since its length field
    // has 16 bits. The ICC and Photoshop edits therefore have to split it and join it again on
    // reading.
    const Bytes large(70000 + selector, selector);
    bool ok = true;
    switch (selector % 6) {
        case 0:
            ok = file.SetExif(small).ok();
            break;
        case 1:
            // This case is reached only with selectors 1, 7, 13 and so on up to 253, so the
            // comment is never empty and its length identifies it afterwards.
            ok = file.SetComment(std::string(selector, 'c')).ok();
            break;
        case 2:
            ok = file.SetIcc(large).ok();
            break;
        case 3:
            ok = file.SetPhotoshopIrb(large).ok();
            break;
        case 4:
            ok = file.SetXmp("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>").ok();
            break;
        case 5:
            file.RemoveSegments(0xE1);
            file.RemoveSegments(0xE2);
            break;
    }
    Require(ok, "an edit that fits was refused");
    Bytes out;
    if (!file.Serialize(&out).ok()) return;  // an MPF index that cannot follow: refused whole
    ipFilesNs::JpegFile reread;
    Require(ipFilesNs::JpegFile::Parse(out, &reread, ipFilesNs::JpegParseMode::Salvage).ok(),
            "an edited file does not parse again");
    // Bytes the layer wrote itself must be stable: parsing and serialising them again may not
    // alter anything.
    Require(Serialized(reread) == out, "an edited file does not serialise to itself");
    for (const auto& s : reread.Segments())
        Require(s.payload.size() <= ipFilesNs::kMaxSegmentPayload, "a payload is too large");
    switch (selector % 6) {
        case 0:
            Require(reread.Exif() && reread.Exif()->size() == small.size(), "EXIF lost");
            break;
        case 1:
            Require(reread.Comment() && reread.Comment()->size() == selector, "comment lost");
            break;
        case 2:
            Require(reread.Icc() == large, "ICC profile lost");
            break;
        case 3:
            Require(reread.PhotoshopIrb() == large, "Photoshop resources lost");
            break;
        // The XMP edit and the segment removal have no content check; for them the parse, the
        // round trip and the payload limit above are the test.
        default:
            break;
    }
}

// A block the walker takes apart comes back no longer, and walking the copy again changes
// nothing (nothing of those keys is left, the rebuilt sizes read back).
void CheckGpmf(std::span<const std::uint8_t> block) {
    static constexpr std::string_view kKeys[] = {"CASN", "MUID"};
    const auto out = ipFilesNs::GpmfWithoutKeys(block, kKeys);
    if (!out) return;
    Require(out->size() <= block.size(), "a GPMF block grew");
    // A second walk that returned nothing would fail here as well, because out holds a block at
    // this point.
    Require(ipFilesNs::GpmfWithoutKeys(*out, kKeys) == out, "a walked GPMF block changes again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // Runs on the raw input before any JPEG parsing, so the walker is also exercised by inputs
    // that are not JPEG files.
    CheckGpmf(bytes);
    ipFilesNs::JpegFile file;
    const bool strict = ipFilesNs::JpegFile::Parse(bytes, &file).ok();
    // Salvage is tried only after the strict parse has failed, and an input that both refuse ends
    // the run normally.
    if (!strict &&
        !ipFilesNs::JpegFile::Parse(bytes, &file, ipFilesNs::JpegParseMode::Salvage).ok())
        return 0;
    // This holds for salvaged files too: damaged parts must be carried through unchanged.
    Require(Serialized(file) == Bytes(bytes.begin(), bytes.end()),
            "an unchanged file does not serialise to its bytes");
    Require(strict || !file.Truncation().empty(), "salvage without a reason");
    // A JPEG frame header stores its component count in one byte, so 255 is the most a correct
    // reading can give.
    if (auto frame = file.Frame()) Require(frame->components.size() < 256, "frame misread");
    for (const auto* segment : file.Find(0xE6, ipFilesNs::kGpmfSegmentPrefix))
        CheckGpmf(std::span(segment->payload).subspan(ipFilesNs::kGpmfSegmentPrefix.size()));
    CheckNodes(file, bytes);
    CheckIrb(file);
    // The last byte doubles as selector and file content, which leaves the start of the input free
    // to be a valid JPEG header. Empty input would select 0.
    CheckEdit(file, size ? data[size - 1] : 0);
    return 0;
}
