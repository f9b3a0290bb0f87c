#include "common/result_check.h"

#include <algorithm>
#include <vector>

#include "common/hosted_file.h"
#include "common/source_file.h"
#include "jpeg/jpeg_file.h"
#include "still/still_format.h"

namespace ipFilesNs {
namespace {

constexpr std::size_t kSniffBytes = 64;

bool IsJpegStructured(std::span<const std::uint8_t> head) {
    return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

Status Refused(const File& original, const std::string& why) {
    return Status::Of(ErrorCode::WouldLoseData, original.Name(), "not written, the result " + why);
}

// TIFF-structured formats tell themselves apart by tags (DNGVersion), which a metadata copy
// may bring along; the structure is what must stay.
bool TiffStructured(std::uint32_t format) {
    return format == stillFormat::kTiff || format == stillFormat::kDng ||
           format == stillFormat::kRaw;
}

// The reopened result must be the format the original was.
Status SameFormat(const File& original, const std::unique_ptr<File>& again, const Status& error) {
    // The reader's message names the temporary or in-memory result; only its reason is told.
    if (!again) return Refused(original, "does not open again (" + error.reason + ")");
    if (again->Format() != original.Format() &&
        !(TiffStructured(again->Format()) && TiffStructured(original.Format())))
        return Refused(original, "opens as " + std::string(again->FormatName()) + ", not as " +
                                     std::string(original.FormatName()));
    return Status::Ok();
}

// Whether the original itself lacks them (read again from its file when it has one).
bool OriginalLacksImage(const File& original) {
    auto path = original.SourcePath();
    if (!path) return true;
    SourceFile source;
    std::vector<std::uint8_t> bytes;
    if (!source.Open(*path).ok() || !source.ReadAll(&bytes).ok()) return true;
    return !JpegHasFrameAndScan(bytes);
}

Status StillChecks(const File& original, std::span<const std::uint8_t> bytes) {
    const bool jpeg = original.Format() == stillFormat::kJpeg || IsJpegStructured(bytes);
    if (!jpeg || JpegHasFrameAndScan(bytes)) return Status::Ok();
    if (OriginalLacksImage(original))
        return Status::Of(ErrorCode::Damaged, original.Name(),
                          "damaged, a JPEG without a frame and scan (no image data); it is not "
                          "written");
    return Refused(original, "lost the image's frame or scan");
}

}  // namespace

bool JpegHasFrameAndScan(std::span<const std::uint8_t> bytes) {
    // The marker segments from SOI to the first SOS; fill bytes (0xFF) may precede a marker.
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != jpegMarker::kSoi) return false;
    bool frame = false;
    std::size_t at = 2;
    while (at < bytes.size()) {
        while (at < bytes.size() && bytes[at] != 0xFF)
            ++at;  // stray bytes some writers leave between segments
        while (at < bytes.size() && bytes[at] == 0xFF)
            ++at;
        if (at >= bytes.size()) return false;
        const std::uint8_t marker = bytes[at++];
        if (jpegMarker::IsStandalone(marker)) {
            if (marker == jpegMarker::kEoi) return false;
            continue;
        }
        // A scan counts from its marker on: a file cut inside it is as whole as its original.
        if (marker == jpegMarker::kSos) return frame;
        if (at + 2 > bytes.size()) return false;
        const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
        if (length < 2 || at + length > bytes.size()) return false;
        if (jpegMarker::IsSof(marker)) frame = true;
        at += length;
    }
    return false;
}

Status CheckResultBytes(const File& original, std::span<const std::uint8_t> bytes) {
    if (dynamic_cast<const HostedFile*>(&original) == nullptr) return Status::Ok();
    if (Status still = StillChecks(original, bytes); !still.ok()) return still;
    Status error;
    auto again = OpenMemory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), original.Name(),
                            {}, &error);
    return SameFormat(original, again, error);
}

Status CheckResultFile(const File& original, const std::filesystem::path& written,
                       std::unique_ptr<File>* again) {
    again->reset();
    if (dynamic_cast<const HostedFile*>(&original) == nullptr) return Status::Ok();
    SourceFile source;
    if (Status opened = source.Open(written); !opened.ok()) return opened;
    std::vector<std::uint8_t> head;
    if (Status read = source.Read(0, std::min<std::uint64_t>(kSniffBytes, source.Size()), &head);
        !read.ok())
        return read;
    // The temporary's name says nothing of its type: a still is opened from its bytes under the
    // original's name (as a sidecar needs); a movie, which tells itself by its bytes, from disk.
    Status error;
    if (SniffFamily(original.Name(), head.data(), head.size()) == FileFamily::Movie) {
        *again = Open(written, {}, &error);
    } else {
        std::vector<std::uint8_t> bytes;
        if (Status all = source.ReadAll(&bytes, true); !all.ok()) return all;
        if (Status still = StillChecks(original, bytes); !still.ok()) return still;
        *again = OpenMemory(std::move(bytes), original.Name(), {}, &error);
    }
    Status same = SameFormat(original, *again, error);
    if (!same.ok()) again->reset();
    return same;
}

}  // namespace ipFilesNs
