// The JPEG segment layer: a JPEG as its list of marker segments from SOI up to and including the
// first SOS header, plus everything after that (entropy-coded data, the markers of later scans,
// EOI and whatever follows it) as an opaque tail kept byte for byte.
//
// Every segment an edit does not touch is written back byte for byte and in its place, fill
// bytes included, so an unchanged file serialises to its original bytes. Edits replace or remove
// one block (EXIF, XMP, ICC profile, Photoshop resources, comment) or every segment of a marker;
// a new block goes where readers look for it without moving the others. When the segments before
// the multi-picture images change size, the MPF index offsets are moved with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

class SourceFile;

namespace jpegMarker {
inline constexpr std::uint8_t kSof0 = 0xC0;
inline constexpr std::uint8_t kDht = 0xC4;
inline constexpr std::uint8_t kDac = 0xCC;
inline constexpr std::uint8_t kRst0 = 0xD0;
inline constexpr std::uint8_t kRst7 = 0xD7;
inline constexpr std::uint8_t kSoi = 0xD8;
inline constexpr std::uint8_t kEoi = 0xD9;
inline constexpr std::uint8_t kSos = 0xDA;
inline constexpr std::uint8_t kDqt = 0xDB;
inline constexpr std::uint8_t kDnl = 0xDC;
inline constexpr std::uint8_t kDri = 0xDD;
inline constexpr std::uint8_t kApp0 = 0xE0;
inline constexpr std::uint8_t kApp1 = 0xE1;
inline constexpr std::uint8_t kApp2 = 0xE2;
inline constexpr std::uint8_t kApp13 = 0xED;
inline constexpr std::uint8_t kApp14 = 0xEE;
inline constexpr std::uint8_t kCom = 0xFE;
inline constexpr std::uint8_t kTem = 0x01;

// A marker with no length field after it (SOI, EOI, RSTn, TEM).
constexpr bool IsStandalone(std::uint8_t m) {
    return m == kSoi || m == kEoi || m == kTem || (m >= kRst0 && m <= kRst7);
}
// A start of frame: C0-C3, C5-C7, C9-CB, CD-CF (C4 is DHT, C8 reserved, CC is DAC).
constexpr bool IsSof(std::uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != kDht && m != 0xC8 && m != kDac;
}
}  // namespace jpegMarker

// "APP1", "SOF2", "DQT", ... for messages.
std::string JpegMarkerName(std::uint8_t marker);

// The largest payload one segment can hold (the 16-bit length counts itself).
inline constexpr std::size_t kMaxSegmentPayload = 65533;

// The identifying prefixes of the application segments the layer reads.
inline constexpr std::string_view kExifPrefix{"Exif\0\0", 6};
inline constexpr std::string_view kXmpPrefix{"http://ns.adobe.com/xap/1.0/\0", 29};
inline constexpr std::string_view kExtendedXmpPrefix{"http://ns.adobe.com/xmp/extension/\0", 35};
inline constexpr std::string_view kIccPrefix{"ICC_PROFILE\0", 12};
inline constexpr std::string_view kMpfPrefix{"MPF\0", 4};
inline constexpr std::string_view kPhotoshopPrefix{"Photoshop 3.0\0", 14};

// The largest EXIF (TIFF) block and standard XMP packet one segment can hold.
inline constexpr std::size_t kMaxExifBytes = kMaxSegmentPayload - kExifPrefix.size();
inline constexpr std::size_t kMaxStandardXmpBytes = kMaxSegmentPayload - kXmpPrefix.size();

struct JpegSegment {
    // Marks a segment an edit added (it has no place in the parsed bytes).
    static constexpr std::uint64_t kNew = ~std::uint64_t{0};

    std::uint8_t marker = 0;
    // The bytes after the two-byte length field; empty for a standalone marker.
    std::vector<std::uint8_t> payload;
    // Where the segment's 0xFF marker byte stood in the parsed bytes; kNew for an added one.
    std::uint64_t offset = kNew;
    // Bytes between the previous segment and this marker (0xFF fill bytes, and stray bytes some
    // writers leave), written back as they were.
    std::vector<std::uint8_t> lead;

    bool Standalone() const { return jpegMarker::IsStandalone(marker); }
    // Whether the payload starts with an identifying prefix ("Exif\0\0", "ICC_PROFILE\0", ...).
    bool HasPrefix(std::string_view prefix) const;
    // The payload after a prefix (empty when the payload does not start with it).
    std::span<const std::uint8_t> AfterPrefix(std::string_view prefix) const;
};

// The frame header (any SOF marker).
struct JpegFrame {
    struct Component {
        std::uint8_t id = 0;
        std::uint8_t horizontal = 0;  // sampling factors, 1 to 4
        std::uint8_t vertical = 0;
        std::uint8_t quantTable = 0;
    };
    std::uint8_t marker = 0;
    std::uint8_t precision = 0;
    std::uint16_t height = 0;
    std::uint16_t width = 0;
    std::vector<Component> components;
};

// Reads a frame header from a SOF payload; nullopt when it is too short for its component count.
std::optional<JpegFrame> ParseFrame(std::uint8_t marker, std::span<const std::uint8_t> payload);

enum class JpegParseMode {
    // Any damage in the header segments fails the parse.
    Strict,
    // A damaged segment (one that runs past the end of a truncated file, or whose length is
    // below 2) ends the header: it and what follows become the opaque tail, and Truncation()
    // says what was wrong. Everything read before it stays available; serialising gives the
    // original bytes back. For reading a damaged file; its writer may refuse it.
    Salvage,
};

class JpegFile {
  public:
    // Parses bytes that start with SOI. Fails, naming the problem and its offset, on a missing
    // SOI and (unless salvaging) on a segment length below 2, a segment longer than the
    // remaining bytes or bytes that end inside a length field. Fill bytes before a marker are
    // kept with it, as are stray bytes a writer left between segments. Bytes that end before
    // SOS (a header-only file) parse, with their rest as the tail.
    static Status Parse(std::span<const std::uint8_t> bytes, JpegFile* out,
                        JpegParseMode mode = JpegParseMode::Strict);

    // Reads only the header of a file on disk (the segments up to the first SOS, and the last
    // bytes of the file for whether it holds an EOI), leaving the entropy-coded data and what
    // follows it on disk until AttachTail. A reader of the metadata needs nothing more. False
    // (out untouched) whenever the file is not a plain one for that (damage, no SOS, an EOI not
    // near the end): the caller then reads it whole.
    static bool ParseHeaderOf(const SourceFile& source, JpegFile* out);
    // Whether the tail still lies on disk only (a header-only parse); Serialize refuses then.
    bool TailPending() const { return tailPending_; }
    // Gives a header-only parse its tail from the whole file (the same file, unchanged since).
    // Logically const: the object describes the same bytes before and after.
    void AttachTail(std::span<const std::uint8_t> whole) const;
    // Whether an EOI marker stands anywhere in the tail.
    bool TailHasEndOfImage() const;

    // Segments in file order, SOI first, ending with the SOS (or EOI) that ended the header.
    const std::vector<JpegSegment>& Segments() const { return segments_; }
    // Everything after the header segments, byte for byte (empty while TailPending()).
    std::span<const std::uint8_t> Tail() const { return tail_; }
    // Where the tail began in the parsed bytes.
    std::uint64_t TailOffset() const { return tailOffset_; }
    // Empty unless a salvaging parse met a damaged segment; then what was wrong with it.
    const std::string& Truncation() const { return truncation_; }

    // The segments of one marker, optionally only those whose payload starts with prefix.
    std::vector<const JpegSegment*> Find(std::uint8_t marker, std::string_view prefix = {}) const;

    // The TIFF bytes of the first APP1 "Exif\0\0" segment.
    std::optional<std::span<const std::uint8_t>> Exif() const;
    // The standard XMP packet (the first APP1 XMP segment, after its prefix).
    std::optional<std::string_view> Xmp() const;
    // The extended XMP segments' payloads after the prefix (GUID, full length, offset, part), in
    // file order, untouched.
    std::vector<std::span<const std::uint8_t>> ExtendedXmp() const;
    // The ICC profile: every APP2 "ICC_PROFILE\0" chunk joined in sequence-number order (chunks
    // of equal number in file order).
    std::optional<std::vector<std::uint8_t>> Icc() const;
    // The Photoshop image resource block: every APP13 "Photoshop 3.0\0" payload joined in file
    // order.
    std::optional<std::vector<std::uint8_t>> PhotoshopIrb() const;
    // The text of the first COM segment.
    std::optional<std::string_view> Comment() const;
    // The MPF block after "MPF\0" (a TIFF-structured index of the multi-picture images).
    std::optional<std::span<const std::uint8_t>> Mpf() const;
    // The first APP0 and APP14 segments, whole (JFIF, JFXX, Adobe).
    const JpegSegment* App0() const;
    const JpegSegment* App14() const;
    // The first SOF segment's frame header.
    std::optional<JpegFrame> Frame() const;

    // Edits: nullopt removes the block; a value replaces it in place or adds it where readers
    // look. Each fails, leaving the file as it was, when the block cannot be stored whole.
    // EXIF must fit one segment (kMaxExifBytes): a larger block would lose tags.
    Status SetExif(std::optional<std::span<const std::uint8_t>> tiff);
    // The standard packet must fit one segment (kMaxStandardXmpBytes). Removing the packet
    // removes the extended XMP segments too (they mean nothing without it); replacing it keeps
    // them.
    Status SetXmp(std::optional<std::string_view> packet);
    // Split over as many chunks as it needs (at most 255).
    Status SetIcc(std::optional<std::span<const std::uint8_t>> profile);
    // Split over consecutive APP13 segments as it needs.
    Status SetPhotoshopIrb(std::optional<std::span<const std::uint8_t>> irb);
    // Replaces every COM segment with one (or removes them all); the text must fit one segment.
    Status SetComment(std::optional<std::string_view> text);
    // Removes every segment of a marker (optionally only those with a prefix); SOI, SOS and EOI
    // are never removed. Returns how many were removed.
    std::size_t RemoveSegments(std::uint8_t marker, std::string_view prefix = {});
    // Replaces the segments of a marker (those whose payload starts with prefix) by segments
    // with these payloads, in order: at the first one's place, or where readers look for a new
    // block of that kind. An empty list removes them. Fails, changing nothing, when a payload
    // does not fit one segment or the marker is not one with a payload.
    Status ReplaceSegments(std::uint8_t marker, std::string_view prefix,
                           std::vector<std::vector<std::uint8_t>> payloads);
    // Replaces the payload of the first segment of a marker in its place, keeping the marker's
    // other segments; adds one where there is none. Fails as ReplaceSegments does.
    Status ReplaceFirstSegment(std::uint8_t marker, std::vector<std::uint8_t> payload);

    // Whether an edit changed anything since parsing.
    bool Changed() const { return changed_; }

    // The whole file: segments (with their lead bytes), then the tail. When the header changed
    // size, the MPF index of this file (when it came from the parsed bytes) is updated: the
    // first picture's size, and the offsets of the pictures in the tail. Fails when they cannot
    // be (a value would leave the 32-bit range) or a segment was made too large.
    Status Serialize(std::vector<std::uint8_t>* out) const;

  private:
    // Index of the first segment of marker/prefix, or npos.
    std::size_t IndexOf(std::uint8_t marker, std::string_view prefix) const;
    std::size_t InsertionIndex(std::uint8_t marker, std::string_view prefix) const;
    // grown: how much the header grew; moved: how far the later pictures moved relative to
    // the MPF header.
    Status UpdateMpf(std::vector<std::uint8_t>* out, std::size_t mpfPayloadStart,
                     std::uint64_t mpfHeaderWasAt, std::int64_t grown, std::int64_t moved) const;

    std::vector<JpegSegment> segments_;
    mutable std::vector<std::uint8_t> tail_;
    mutable bool tailPending_ = false;
    bool tailHasEoi_ = false;  // for a pending tail
    std::uint64_t tailOffset_ = 0;
    std::string truncation_;
    bool changed_ = false;
};

}  // namespace ipFilesNs
