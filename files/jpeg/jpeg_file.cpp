/*
 * Splits a JPEG into an ordered list of header segments plus a raw tail, lets callers read and
 * replace metadata blocks in that list, and writes it back. Parse copies the whole input;
 * ParseHeaderOf reads just the head and leaves the tail pending until AttachTail supplies it, and
 * Serialize refuses to run before that. The setters go through ReplaceSegments or RemoveSegments,
 * which set changed_ when the list really differs. Segments keep their old offsets and the bytes
 * found before them, so an unedited file serializes to the same bytes, and an edited one can have
 * its MPF index corrected for the pictures that moved.
 */
#include "jpeg/jpeg_file.h"

#include <algorithm>
#include <cstring>

#include "common/byte_cursor.h"
#include "common/checked.h"
#include "common/source_file.h"

namespace ipFilesNs {

// The ranges are tested before the switch, so the switch names just the markers outside them: 0xC2
// gives "SOF2", 0xE1 gives "APP1", and a code with no name here, such as 0x01, gives "marker
// 0xFF01".
std::string JpegMarkerName(std::uint8_t m) {
    static constexpr const char* kHex = "0123456789ABCDEF";
    // The braces make a string of two characters; with parentheses the same arguments would mean a
    // repeat count and a character.
    auto hex = [](std::uint8_t v) { return std::string{kHex[v >> 4], kHex[v & 15]}; };
    if (jpegMarker::IsSof(m)) return "SOF" + std::to_string(m - 0xC0);
    if (m >= jpegMarker::kApp0 && m <= 0xEF) return "APP" + std::to_string(m - jpegMarker::kApp0);
    if (m >= jpegMarker::kRst0 && m <= jpegMarker::kRst7) return "RST" + std::to_string(m - 0xD0);
    switch (m) {
        case jpegMarker::kDht:
            return "DHT";
        case jpegMarker::kDac:
            return "DAC";
        case jpegMarker::kSoi:
            return "SOI";
        case jpegMarker::kEoi:
            return "EOI";
        case jpegMarker::kSos:
            return "SOS";
        case jpegMarker::kDqt:
            return "DQT";
        case jpegMarker::kDnl:
            return "DNL";
        case jpegMarker::kDri:
            return "DRI";
        case jpegMarker::kCom:
            return "COM";
        default:
            return "marker 0xFF" + hex(m);
    }
}

namespace {

using Bytes = std::vector<std::uint8_t>;

bool StartsWith(std::span<const std::uint8_t> data, std::string_view prefix) {
    if (prefix.empty()) return true;  // memcmp must not see a null pointer, even for 0 bytes
    // The size test must come first, since memcmp would otherwise read past the end of a payload
    // shorter than the prefix.
    return data.size() >= prefix.size() &&
           std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

Bytes WithPrefix(std::string_view prefix, std::span<const std::uint8_t> data) {
    Bytes out(prefix.begin(), prefix.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Splits data into segment payloads of at most kMaxSegmentPayload bytes, each starting with the
// prefix and the per-chunk header made by chunkHeader(index, count).
template <typename ChunkHeader>
std::vector<Bytes> Chunk(std::string_view prefix, std::size_t headerSize,
                         std::span<const std::uint8_t> data, ChunkHeader chunkHeader) {
    // The bytes of data that fit one segment. headerSize must equal what chunkHeader appends, or a
    // full chunk would exceed kMaxSegmentPayload.
    const std::size_t room = kMaxSegmentPayload - prefix.size() - headerSize;
    // Rounds up: with room for 10 bytes, 25 bytes of data give (25 + 9) / 10 = 3 chunks of 10, 10
    // and 5. Empty data still gives one chunk, so the block exists in the file with its prefix and
    // no content.
    const std::size_t count = data.empty() ? 1 : (data.size() + room - 1) / room;
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < count; ++i) {
        Bytes payload(prefix.begin(), prefix.end());
        chunkHeader(i, count, &payload);
        auto part = data.subspan(i * room, std::min(room, data.size() - i * room));
        payload.insert(payload.end(), part.begin(), part.end());
        out.push_back(std::move(payload));
    }
    return out;
}

// Where a new block goes among the application segments: JFIF/JFXX first, then EXIF, XMP,
// extended XMP, ICC, Photoshop resources. Unranked segments give no position.
constexpr int kUnranked = -1;
// InsertionIndex compares these numbers, so their order is the order of blocks in the file. It
// passes the bare prefix as the payload for a block not yet written, which works because a prefix
// starts with itself. An APP0 segment ranks 0 whatever its payload holds.
int Rank(std::uint8_t marker, std::span<const std::uint8_t> payload) {
    if (marker == jpegMarker::kApp0) return 0;
    if (marker == jpegMarker::kApp1 && StartsWith(payload, kExifPrefix)) return 1;
    if (marker == jpegMarker::kApp1 && StartsWith(payload, kXmpPrefix)) return 2;
    if (marker == jpegMarker::kApp1 && StartsWith(payload, kExtendedXmpPrefix)) return 3;
    if (marker == jpegMarker::kApp2 && StartsWith(payload, kIccPrefix)) return 4;
    if (marker == jpegMarker::kApp13 && StartsWith(payload, kPhotoshopPrefix)) return 5;
    return kUnranked;
}

bool IsApplicationOrComment(std::uint8_t m) {
    return (m >= jpegMarker::kApp0 && m <= 0xEF) || m == jpegMarker::kCom;
}

}  // namespace

bool JpegSegment::HasPrefix(std::string_view prefix) const {
    return StartsWith(payload, prefix);
}

// The result is a view into the payload, valid until this segment is changed or destroyed. It is
// empty both when the prefix is missing and when nothing follows it; HasPrefix tells the two
// apart.
std::span<const std::uint8_t> JpegSegment::AfterPrefix(std::string_view prefix) const {
    if (!HasPrefix(prefix)) return {};
    return std::span<const std::uint8_t>(payload).subspan(prefix.size());
}

// Reads a SOF payload: precision, height, width (height comes first) and a component count, 6
// bytes in all, then 3 bytes per component. Three components thus need 15 bytes. Sizes are passed
// on as read, so a height or width of 0 reaches the caller.
std::optional<JpegFrame> ParseFrame(std::uint8_t marker, std::span<const std::uint8_t> payload) {
    ByteCursor c(payload);
    JpegFrame frame;
    frame.marker = marker;
    frame.precision = c.U8();
    frame.height = c.U16BE();
    frame.width = c.U16BE();
    const std::uint8_t count = c.U8();
    // One check covers all the fixed fields read above, and the room for every component is
    // settled here, so the loop needs no checks of its own.
    if (c.Failed() || !CountFits(count, 3, c.Remaining())) return std::nullopt;
    for (std::uint8_t i = 0; i < count; ++i) {
        JpegFrame::Component component;
        component.id = c.U8();
        const std::uint8_t sampling = c.U8();
        // One byte holds both factors: 0x21 means 2 horizontally and 1 vertically.
        component.horizontal = sampling >> 4;
        component.vertical = sampling & 0x0F;
        component.quantTable = c.U8();
        frame.components.push_back(component);
    }
    return frame;
}

// Walks the markers from SOI to the first SOS, an EOI, damage or the end of the input; what lies
// beyond goes unparsed into the tail. Strict mode turns damage into an error, while the other mode
// records it in truncation_ and keeps the segments before it. The result is built in a local
// object, so *out is untouched on failure.
Status JpegFile::Parse(std::span<const std::uint8_t> bytes, JpegFile* out, JpegParseMode mode) {
    JpegFile file;
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != jpegMarker::kSoi)
        return Status::Error("not a JPEG: the file does not start with the SOI marker");
    file.segments_.push_back(JpegSegment{jpegMarker::kSoi, {}, 0, {}});

    std::size_t pos = 2;
    std::size_t tailStart = bytes.size();
    while (pos < bytes.size()) {
        // The bytes up to the next marker: 0xFF fill bytes and any stray bytes a writer left.
        const std::size_t leadStart = pos;
        std::size_t markerAt = bytes.size();
        while (pos + 1 < bytes.size()) {
            // 0xFF followed by 0xFF is fill, and 0xFF 0x00 is an escaped data byte, so neither
            // starts a marker. In FF FF E1 the marker is at the second byte and the first one
            // becomes the segment's lead.
            if (bytes[pos] == 0xFF && bytes[pos + 1] != 0xFF && bytes[pos + 1] != 0x00) {
                markerAt = pos;
                break;
            }
            ++pos;
        }
        if (markerAt == bytes.size()) {
            // No marker follows: the bytes left over are kept as the tail.
            tailStart = leadStart;
            break;
        }
        const std::uint8_t marker = bytes[markerAt + 1];
        JpegSegment segment;
        segment.marker = marker;
        segment.offset = markerAt;
        segment.lead.assign(bytes.begin() + static_cast<std::ptrdiff_t>(leadStart),
                            bytes.begin() + static_cast<std::ptrdiff_t>(markerAt));
        // Standalone markers have no length field, so the next search starts right after their two
        // bytes.
        if (jpegMarker::IsStandalone(marker)) {
            pos = markerAt + 2;
            file.segments_.push_back(std::move(segment));
            if (marker == jpegMarker::kEoi) {
                // EOI is stored as a segment of its own, so the tail here is just what follows it,
                // possibly nothing.
                tailStart = pos;
                break;
            }
            continue;
        }
        std::string damage;
        if (bytes.size() - markerAt < 4) {
            damage = "the file ends inside the length of the " + JpegMarkerName(marker) +
                     " segment at offset " + std::to_string(markerAt);
        } else {
            // The length counts its own 2 bytes but not the marker. A value of 16 means 14 bytes
            // of payload, and the next marker is looked for 18 bytes after this one.
            const std::size_t length =
                (std::size_t{bytes[markerAt + 2]} << 8) | bytes[markerAt + 3];
            if (length < 2) {
                damage = "the " + JpegMarkerName(marker) + " segment at offset " +
                         std::to_string(markerAt) + " has length " + std::to_string(length) +
                         " (below the 2 bytes of the length itself)";
            } else if (!RangeFits(markerAt + 2, length, bytes.size())) {
                damage = "the " + JpegMarkerName(marker) + " segment at offset " +
                         std::to_string(markerAt) + " claims " + std::to_string(length) +
                         " bytes but only " + std::to_string(bytes.size() - markerAt - 2) +
                         " remain (truncated file)";
            } else {
                auto payload = bytes.subspan(markerAt + 4, length - 2);
                segment.payload.assign(payload.begin(), payload.end());
                pos = markerAt + 2 + length;
            }
        }
        if (!damage.empty()) {
            if (mode == JpegParseMode::Strict) return Status::Error("JPEG: " + damage);
            file.truncation_ = damage;
            // The tail starts at the lead, not at the damaged marker, because this segment is not
            // added to the list; Serialize then writes the lead, the marker and the rest back as
            // they were.
            tailStart = leadStart;
            break;
        }
        file.segments_.push_back(std::move(segment));
        if (marker == jpegMarker::kSos) {
            // Entropy-coded image data follows the SOS header and has no segment structure to
            // walk, so it is carried along whole, with any later scans and pictures.
            tailStart = pos;
            break;
        }
    }
    if (tailStart > bytes.size()) tailStart = bytes.size();
    file.tailOffset_ = tailStart;
    file.tail_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(tailStart), bytes.end());
    *out = std::move(file);
    return Status::Ok();
}

namespace {

// The header is read in pieces of this size; most files' metadata fits the first.
constexpr std::size_t kHeaderChunk = 64 * 1024;
// How much of the file's end is searched for its EOI before the whole tail is needed.
constexpr std::size_t kEndChunk = 64 * 1024;

// Searched from the end: a file normally ends with its EOI.
bool HasEndOfImage(std::span<const std::uint8_t> bytes) {
    // Counting i as one past the pair keeps i - 2 from wrapping below zero; fewer than two bytes
    // give false.
    for (std::size_t i = bytes.size(); i >= 2; --i)
        if (bytes[i - 2] == 0xFF && bytes[i - 1] == jpegMarker::kEoi) return true;
    return false;
}

// Where the header segments end (just after the first SOS segment) when they are sound and
// image data follows them, reading the file's head into *head as far as that needs; nullopt
// for anything else (damage, an EOI or the end of the file before SOS, a read failure).
// The walk is Parse's own.
std::optional<std::size_t> SoundHeaderEnd(const SourceFile& source,
                                          std::vector<std::uint8_t>* head) {
    const std::uint64_t size = source.Size();
    std::vector<std::uint8_t> piece;
    // Makes head hold at least the first n bytes; false past the end or on a failed read.
    auto have = [&](std::size_t n) {
        // Comparing with the file size first lets the caller tell a segment that runs past the end
        // from one that merely has not been loaded yet.
        if (n > size) return false;
        if (head->size() >= n) return true;
        // Reads at least kHeaderChunk bytes more, as far as the file goes, so that stepping byte
        // by byte does not cost a read per byte. The first request, for 2 bytes, loads 64 KiB or
        // the whole file if it is smaller.
        const std::uint64_t to =
            std::min<std::uint64_t>(size, std::max(n, head->size() + kHeaderChunk));
        if (!source.Read(head->size(), to - head->size(), &piece).ok()) return false;
        head->insert(head->end(), piece.begin(), piece.end());
        return true;
    };
    // A reference to the vector, not a pointer to its data: have() may reallocate the buffer, and
    // indexing through h stays valid across that.
    const auto& h = *head;
    if (!have(2) || h[0] != 0xFF || h[1] != jpegMarker::kSoi) return std::nullopt;
    std::size_t pos = 2;
    for (;;) {
        while (true) {
            if (!have(pos + 2)) return std::nullopt;
            if (h[pos] == 0xFF && h[pos + 1] != 0xFF && h[pos + 1] != 0x00) break;
            ++pos;
        }
        const std::size_t markerAt = pos;
        const std::uint8_t marker = h[markerAt + 1];
        if (jpegMarker::IsStandalone(marker)) {
            if (marker == jpegMarker::kEoi) return std::nullopt;
            pos = markerAt + 2;
            continue;
        }
        if (!have(markerAt + 4)) return std::nullopt;
        const std::size_t length = (std::size_t{h[markerAt + 2]} << 8) | h[markerAt + 3];
        if (length < 2 || !have(markerAt + 2 + length)) return std::nullopt;
        pos = markerAt + 2 + length;
        if (marker == jpegMarker::kSos) {
            // SOS with nothing after it counts as unsound. A caller that gets a position can
            // therefore rely on at least one byte of tail.
            if (pos >= size) return std::nullopt;
            return pos;
        }
    }
}

}  // namespace

// Gives the same segments as Parse without loading the image data. False is not a verdict on the
// file: it means this shortcut does not apply and the whole file has to be read and parsed, which
// also yields the error text. *out is written only on success.
bool JpegFile::ParseHeaderOf(const SourceFile& source, JpegFile* out) {
    // A file too large to load is refused by the whole read, as before.
    if (source.Size() > kMaxAllocationFromFile) return false;
    std::vector<std::uint8_t> head;
    const auto end = SoundHeaderEnd(source, &head);
    if (!end) return false;
    // Reading in pieces usually loads some image data too. It is cut off so that Parse stops
    // exactly at the end of the input, with an empty tail.
    head.resize(*end);
    JpegFile file;
    // Parse must agree with the walk above on where the header ends, because tailOffset_ is later
    // used by AttachTail to find the tail in the whole file.
    if (!Parse(head, &file, JpegParseMode::Salvage).ok() || !file.truncation_.empty() ||
        file.tailOffset_ != *end || !file.tail_.empty())
        return false;
    const std::uint64_t tailSize = source.Size() - *end;
    // For a tail of 10 KiB this is all of it, and a missing EOI is then certain. For a tail of 5
    // MiB just the last 64 KiB are searched, and finding nothing there proves nothing.
    const auto last = static_cast<std::size_t>(std::min<std::uint64_t>(tailSize, kEndChunk));
    std::vector<std::uint8_t> back;
    if (!source.Read(source.Size() - last, last, &back).ok()) return false;
    const bool eoi = HasEndOfImage(back);
    // No EOI near the end: only the whole tail can say whether there is one.
    if (!eoi && last < tailSize) return false;
    // From here tail_ is empty because it was not read, not because the file has none; the EOI
    // answer is remembered for TailHasEndOfImage.
    file.tailPending_ = true;
    file.tailHasEoi_ = eoi;
    *out = std::move(file);
    return true;
}

// Completes an object made by ParseHeaderOf. The argument must be all the bytes of the same file
// from its start, since the tail is cut at the remembered offset. Input shorter than that offset
// leaves the tail pending, and a second call, or one on a fully parsed object, does nothing. Edits
// made to the segments meanwhile are unaffected.
void JpegFile::AttachTail(std::span<const std::uint8_t> whole) const {
    if (!tailPending_ || whole.size() < tailOffset_) return;
    tail_.assign(whole.begin() + static_cast<std::ptrdiff_t>(tailOffset_), whole.end());
    tailPending_ = false;
}

bool JpegFile::TailHasEndOfImage() const {
    return tailPending_ ? tailHasEoi_ : HasEndOfImage(tail_);
}

// Gives matches in file order; an empty prefix matches every segment with the marker. The pointers
// lead into segments_, so a replacement or removal may invalidate them, as it may the views
// returned by Exif, Xmp, Mpf, Comment, App0 and App14.
std::vector<const JpegSegment*> JpegFile::Find(std::uint8_t marker, std::string_view prefix) const {
    std::vector<const JpegSegment*> out;
    for (const auto& s : segments_)
        if (s.marker == marker && s.HasPrefix(prefix)) out.push_back(&s);
    return out;
}

// Returns npos when nothing matches. The accessors for a single block use it, so where a file has
// duplicates the first one counts.
std::size_t JpegFile::IndexOf(std::uint8_t marker, std::string_view prefix) const {
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i].marker == marker && segments_[i].HasPrefix(prefix)) return i;
    return std::string::npos;
}

std::optional<std::span<const std::uint8_t>> JpegFile::Exif() const {
    const auto i = IndexOf(jpegMarker::kApp1, kExifPrefix);
    if (i == std::string::npos) return std::nullopt;
    return segments_[i].AfterPrefix(kExifPrefix);
}

std::optional<std::string_view> JpegFile::Xmp() const {
    const auto i = IndexOf(jpegMarker::kApp1, kXmpPrefix);
    if (i == std::string::npos) return std::nullopt;
    auto data = segments_[i].AfterPrefix(kXmpPrefix);
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

std::vector<std::span<const std::uint8_t>> JpegFile::ExtendedXmp() const {
    std::vector<std::span<const std::uint8_t>> out;
    for (const auto* s : Find(jpegMarker::kApp1, kExtendedXmpPrefix))
        out.push_back(s->AfterPrefix(kExtendedXmpPrefix));
    return out;
}

std::optional<std::vector<std::uint8_t>> JpegFile::Icc() const {
    // Each chunk: prefix, sequence number (from 1), chunk count, data.
    std::vector<std::pair<std::uint8_t, std::span<const std::uint8_t>>> chunks;
    for (const auto* s : Find(jpegMarker::kApp2, kIccPrefix)) {
        auto data = s->AfterPrefix(kIccPrefix);
        // A chunk too short for its sequence number and count carries no profile data and is
        // passed over.
        if (data.size() < 2) continue;
        chunks.emplace_back(data[0], data.subspan(2));
    }
    if (chunks.empty()) return std::nullopt;
    // Chunks may stand in any order in the file, so 2, 1, 3 is joined as 1, 2, 3. The stable sort
    // keeps chunks with equal numbers in file order.
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Bytes out;
    for (const auto& [sequence, data] : chunks)
        out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Joins the segments in file order with nothing between them. One resource may run across a
// segment border, so the parts are readable only once joined; SetPhotoshopIrb splits without
// regard to such borders.
std::optional<std::vector<std::uint8_t>> JpegFile::PhotoshopIrb() const {
    auto parts = Find(jpegMarker::kApp13, kPhotoshopPrefix);
    if (parts.empty()) return std::nullopt;
    Bytes out;
    for (const auto* s : parts) {
        auto data = s->AfterPrefix(kPhotoshopPrefix);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

std::optional<std::string_view> JpegFile::Comment() const {
    const auto i = IndexOf(jpegMarker::kCom, {});
    if (i == std::string::npos) return std::nullopt;
    const auto& p = segments_[i].payload;
    return std::string_view(reinterpret_cast<const char*>(p.data()), p.size());
}

std::optional<std::span<const std::uint8_t>> JpegFile::Mpf() const {
    const auto i = IndexOf(jpegMarker::kApp2, kMpfPrefix);
    if (i == std::string::npos) return std::nullopt;
    return segments_[i].AfterPrefix(kMpfPrefix);
}

const JpegSegment* JpegFile::App0() const {
    const auto i = IndexOf(jpegMarker::kApp0, {});
    return i == std::string::npos ? nullptr : &segments_[i];
}

const JpegSegment* JpegFile::App14() const {
    const auto i = IndexOf(jpegMarker::kApp14, {});
    return i == std::string::npos ? nullptr : &segments_[i];
}

std::optional<JpegFrame> JpegFile::Frame() const {
    for (const auto& s : segments_)
        if (jpegMarker::IsSof(s.marker)) return ParseFrame(s.marker, s.payload);
    return std::nullopt;
}

// Finds the place for a block that has no segment yet. With SOI, APP0, EXIF, ICC, DQT, a new XMP
// block (rank 2) moves past APP0 to 2 and past EXIF to 3, and stays there because ICC ranks 4. A
// block without a rank, such as a comment, goes to 4, before DQT.
std::size_t JpegFile::InsertionIndex(std::uint8_t marker, std::string_view prefix) const {
    // The application segments run from after SOI to the first frame or table segment.
    std::size_t end = 1;
    while (end < segments_.size() && IsApplicationOrComment(segments_[end].marker))
        ++end;
    const int rank = Rank(marker, AsBytes(prefix));
    if (rank == kUnranked) return end;
    std::size_t at = 1;
    for (std::size_t i = 1; i < end; ++i) {
        const int r = Rank(segments_[i].marker, segments_[i].payload);
        // Equal ranks also move the position, so a block lands after others of its kind. Unranked
        // segments are stepped over without moving it.
        if (r != kUnranked && r <= rank) at = i + 1;
    }
    return at;
}

// Makes the segments with this marker and prefix exactly the given payloads, side by side where
// the first match stood, or at InsertionIndex when there was none. An empty list removes the
// matches. Refusals come before any edit, so a failure leaves the segments and changed_ as they
// were.
Status JpegFile::ReplaceSegments(std::uint8_t marker, std::string_view prefix,
                                 std::vector<std::vector<std::uint8_t>> payloads) {
    // Standalone markers carry no payload, SOS is bound to the image data after it, and 0xFF and
    // 0x00 after 0xFF are fill and escape rather than markers.
    if (jpegMarker::IsStandalone(marker) || marker == jpegMarker::kSos || marker == 0xFF ||
        marker == 0x00)
        return Status::Error("the " + JpegMarkerName(marker) + " marker cannot be replaced");
    for (const auto& p : payloads)
        if (p.size() > kMaxSegmentPayload)
            return Status::Error("a " + JpegMarkerName(marker) + " payload of " +
                                 std::to_string(p.size()) + " bytes does not fit one segment (" +
                                 std::to_string(kMaxSegmentPayload) + " at most)");
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i].marker == marker && segments_[i].HasPrefix(prefix)) found.push_back(i);
    // Writing back what is already there must not count as a change. This also covers an empty
    // list with no matches.
    if (found.size() == payloads.size()) {
        bool same = true;
        for (std::size_t k = 0; k < found.size() && same; ++k)
            same = segments_[found[k]].payload == payloads[k];
        if (same) return Status::Ok();
    }
    changed_ = true;
    std::size_t at = found.empty() ? InsertionIndex(marker, prefix) : found.front();
    std::vector<std::uint8_t> lead;
    // The fill or stray bytes before the first match are kept for the first new segment; those
    // before the other matches go with them.
    if (!found.empty()) lead = segments_[found.front()].lead;
    // Erasing from the back keeps the remaining indexes in found valid, and also at, since nothing
    // before the first match is erased.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(*it));
    for (std::size_t k = 0; k < payloads.size(); ++k) {
        JpegSegment segment;
        segment.marker = marker;
        segment.payload = std::move(payloads[k]);
        if (k == 0) segment.lead = std::move(lead);
        segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(at + k),
                         std::move(segment));
    }
    return Status::Ok();
}

// Swaps the payload of the first segment with the marker, whatever its prefix, and leaves later
// ones with the same marker alone, unlike ReplaceSegments. The segment keeps its offset and lead.
// Without such a segment a new one is inserted.
Status JpegFile::ReplaceFirstSegment(std::uint8_t marker, std::vector<std::uint8_t> payload) {
    for (JpegSegment& segment : segments_) {
        if (segment.marker != marker) continue;
        if (segment.payload == payload) return Status::Ok();
        // ReplaceSegments checks sizes before it edits, so an oversized payload fails there
        // without touching the other segments of this marker.
        if (payload.size() > kMaxSegmentPayload) break;  // ReplaceSegments names the fault
        segment.payload = std::move(payload);
        changed_ = true;
        return Status::Ok();
    }
    return ReplaceSegments(marker, {}, {std::move(payload)});
}

// No value removes the block, whereas an empty one writes a segment with the prefix alone. Several
// EXIF segments become one, since ReplaceSegments puts a single payload in place of every match.
Status JpegFile::SetExif(std::optional<std::span<const std::uint8_t>> tiff) {
    if (!tiff) {
        RemoveSegments(jpegMarker::kApp1, kExifPrefix);
        return Status::Ok();
    }
    if (tiff->size() > kMaxExifBytes)
        return Status::Error("the EXIF block is " + std::to_string(tiff->size()) +
                             " bytes; one JPEG APP1 segment holds at most " +
                             std::to_string(kMaxExifBytes) +
                             ", so writing it would lose EXIF tags (and the thumbnail)");
    return ReplaceSegments(jpegMarker::kApp1, kExifPrefix, {WithPrefix(kExifPrefix, *tiff)});
}

// Removing the packet also removes the extended XMP, which is only reachable through the standard
// packet. Setting a packet leaves extended segments in place, so a caller that wants them gone has
// to remove them itself.
Status JpegFile::SetXmp(std::optional<std::string_view> packet) {
    if (!packet) {
        RemoveSegments(jpegMarker::kApp1, kXmpPrefix);
        RemoveSegments(jpegMarker::kApp1, kExtendedXmpPrefix);
        return Status::Ok();
    }
    if (packet->size() > kMaxStandardXmpBytes)
        return Status::Error("the XMP packet is " + std::to_string(packet->size()) +
                             " bytes; one JPEG APP1 segment holds at most " +
                             std::to_string(kMaxStandardXmpBytes) +
                             ", so writing it would lose XMP properties");
    return ReplaceSegments(jpegMarker::kApp1, kXmpPrefix,
                           {WithPrefix(kXmpPrefix, AsBytes(*packet))});
}

Status JpegFile::SetIcc(std::optional<std::span<const std::uint8_t>> profile) {
    if (!profile) {
        RemoveSegments(jpegMarker::kApp2, kIccPrefix);
        return Status::Ok();
    }
    // The 2 bytes are the chunk's sequence number and the chunk count. Each is a single byte,
    // hence the limit of 255 chunks, which also keeps i + 1 from overflowing below.
    constexpr std::size_t room = kMaxSegmentPayload - kIccPrefix.size() - 2;
    if (profile->empty() || profile->size() > room * 255)
        return Status::Error("the ICC profile is " + std::to_string(profile->size()) +
                             " bytes; a JPEG holds 1 to " + std::to_string(room * 255) +
                             " bytes of profile in its 255 chunks, so the profile would be lost");
    auto chunks = Chunk(kIccPrefix, 2, *profile, [](std::size_t i, std::size_t count, Bytes* p) {
        p->push_back(static_cast<std::uint8_t>(i + 1));
        p->push_back(static_cast<std::uint8_t>(count));
    });
    return ReplaceSegments(jpegMarker::kApp2, kIccPrefix, std::move(chunks));
}

// Unlike EXIF and XMP, this block has no size limit here, because it may be spread over as many
// segments as it needs.
Status JpegFile::SetPhotoshopIrb(std::optional<std::span<const std::uint8_t>> irb) {
    if (!irb) {
        RemoveSegments(jpegMarker::kApp13, kPhotoshopPrefix);
        return Status::Ok();
    }
    return ReplaceSegments(
        jpegMarker::kApp13, kPhotoshopPrefix,
        Chunk(kPhotoshopPrefix, 0, *irb, [](std::size_t, std::size_t, Bytes*) {}));
}

Status JpegFile::SetComment(std::optional<std::string_view> text) {
    if (!text) {
        RemoveSegments(jpegMarker::kCom);
        return Status::Ok();
    }
    if (text->size() > kMaxSegmentPayload)
        return Status::Error("the comment is " + std::to_string(text->size()) +
                             " bytes; one JPEG COM segment holds at most " +
                             std::to_string(kMaxSegmentPayload) +
                             ", so writing it would cut the comment");
    auto bytes = AsBytes(*text);
    return ReplaceSegments(jpegMarker::kCom, {}, {Bytes(bytes.begin(), bytes.end())});
}

// Returns how many segments went; their lead bytes go with them. SOI, SOS and EOI frame the image
// and are never removed, so asking for them gives 0. changed_ is set only when something was
// really removed.
std::size_t JpegFile::RemoveSegments(std::uint8_t marker, std::string_view prefix) {
    if (marker == jpegMarker::kSoi || marker == jpegMarker::kSos || marker == jpegMarker::kEoi)
        return 0;
    const auto before = segments_.size();
    std::erase_if(segments_,
                  [&](const JpegSegment& s) { return s.marker == marker && s.HasPrefix(prefix); });
    const auto removed = before - segments_.size();
    if (removed) changed_ = true;
    return removed;
}

// Writes lead, marker, length and payload for each segment, then the tail, and last corrects the
// MPF index for what moved. On an error out may hold part of a file and must not be used.
Status JpegFile::Serialize(std::vector<std::uint8_t>* out) const {
    out->clear();
    if (tailPending_) return Status::Error("the JPEG's image data was not read");
    std::size_t mpfAt = std::string::npos;  // where the MPF payload landed in out
    std::uint64_t mpfWasAt = 0;             // where its TIFF header was in the parsed bytes
    for (const auto& s : segments_) {
        if (s.payload.size() > kMaxSegmentPayload)
            return Status::Error("a " + JpegMarkerName(s.marker) + " segment of " +
                                 std::to_string(s.payload.size()) +
                                 " bytes does not fit a JPEG segment");
        // Stray bytes that a removal moved up to SOI would hide the marker readers identify a
        // JPEG by; they are dropped there (stray bytes the file had after SOI are kept).
        const bool movedUp = s.offset == JpegSegment::kNew || s.offset != 2 + s.lead.size();
        // Size 2 means only SOI has been written so far. A lead that begins with 0xFF is kept,
        // since the third byte of the file is then still 0xFF.
        const bool strayAfterSoi =
            out->size() == 2 && !s.lead.empty() && s.lead[0] != 0xFF && movedUp;
        if (!strayAfterSoi) out->insert(out->end(), s.lead.begin(), s.lead.end());
        out->push_back(0xFF);
        out->push_back(s.marker);
        if (s.Standalone()) continue;
        const std::size_t length = s.payload.size() + 2;
        out->push_back(static_cast<std::uint8_t>(length >> 8));
        out->push_back(static_cast<std::uint8_t>(length & 0xFF));
        // Only the first MPF segment that has a place in the parsed bytes is tracked: the
        // correction needs its old position, which a new segment lacks.
        if (mpfAt == std::string::npos && s.offset != JpegSegment::kNew &&
            s.marker == jpegMarker::kApp2 && s.HasPrefix(kMpfPrefix)) {
            mpfAt = out->size();
            // The marker and the length take 4 bytes, and the MPF header, from which the index
            // counts its offsets, starts after the prefix.
            mpfWasAt = s.offset + 4 + kMpfPrefix.size();
        }
        out->insert(out->end(), s.payload.begin(), s.payload.end());
    }
    // The same for a (damaged) tail that the removals moved up to SOI: its stray bytes up to
    // the next marker go.
    std::size_t skip = 0;
    if (out->size() == 2 && tailOffset_ != 2) {
        while (skip < tail_.size() && tail_[skip] != 0xFF)
            ++skip;
        if (skip != 0 && skip == tail_.size())
            return Status::Error("only stray bytes would follow the start of the image");
    }
    // Must be taken before the tail is appended. Subtracting skip gives the place where the tail's
    // first byte would have landed, so that it compares directly with tailOffset_.
    const std::int64_t tailAt =
        static_cast<std::int64_t>(out->size()) - static_cast<std::int64_t>(skip);
    out->insert(out->end(), tail_.begin() + static_cast<std::ptrdiff_t>(skip), tail_.end());
    if (mpfAt == std::string::npos) return Status::Ok();
    // The first picture (this file) grows with its header. The later pictures lie in the tail;
    // their offsets count from the MPF header, so they move by how much the tail moved less
    // how much the MPF header moved.
    const std::int64_t grown =
        static_cast<std::int64_t>(tailAt) - static_cast<std::int64_t>(tailOffset_);
    // If EXIF before the MPF segment grows by 100 bytes, tail and MPF header both move by 100:
    // grown is 100 and moved is 0. If 100 bytes are added after the MPF segment, only the tail
    // moves and both values are 100.
    const std::int64_t moved = grown - (static_cast<std::int64_t>(mpfAt + kMpfPrefix.size()) -
                                        static_cast<std::int64_t>(mpfWasAt));
    if (grown == 0 && moved == 0) return Status::Ok();
    return UpdateMpf(out, mpfAt, mpfWasAt, grown, moved);
}

// Patches the index in place inside the finished output, so the block keeps its size and nothing
// shifts again. The view points into out, which must not be resized while it is in use.
Status JpegFile::UpdateMpf(std::vector<std::uint8_t>* out, std::size_t mpfPayloadStart,
                           std::uint64_t mpfHeaderWasAt, std::int64_t grown,
                           std::int64_t moved) const {
    // Reads back the length Serialize wrote just before the payload. It counts its own 2 bytes, so
    // those and the prefix are taken off to get the size of the TIFF-like block.
    const std::size_t length =
        (std::size_t{(*out)[mpfPayloadStart - 2]} << 8) | (*out)[mpfPayloadStart - 1];
    std::span<std::uint8_t> block(out->data() + mpfPayloadStart + kMpfPrefix.size(),
                                  length - 2 - kMpfPrefix.size());
    // An index this layer cannot read is left as it was: it pointed nowhere readable before.
    ByteCursor c(block);
    // The byte order mark reads the same in either order: 0x4949 is "II", little-endian, and
    // 0x4D4D is "MM", big-endian.
    const auto order = c.U16BE();
    const bool little = order == 0x4949;
    if (!little && order != 0x4D4D) return Status::Ok();
    auto u16 = [&](ByteCursor& r) { return little ? r.U16LE() : r.U16BE(); };
    auto u32 = [&](ByteCursor& r) { return little ? r.U32LE() : r.U32BE(); };
    auto get = [&](const std::uint8_t* p) {
        std::uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v |= std::uint32_t{p[b]} << (little ? 8 * b : 8 * (3 - b));
        return v;
    };
    auto put = [&](std::uint8_t* p, std::uint32_t v) {
        for (int b = 0; b < 4; ++b)
            p[b] = static_cast<std::uint8_t>(v >> (little ? 8 * b : 8 * (3 - b)));
    };
    // Computes in 64 bits with a sign, because a shift may be negative. Zero is refused along with
    // values above 32 bits, since an offset of 0 marks the first picture.
    auto shifted = [](std::uint32_t v, std::int64_t by) -> std::optional<std::uint32_t> {
        const std::int64_t result = static_cast<std::int64_t>(v) + by;
        if (result <= 0 || result > 0xFFFFFFFFll) return std::nullopt;
        return static_cast<std::uint32_t>(result);
    };
    (void)u16(c);
    // Skips the number after the byte order mark, then jumps to the directory, whose offset counts
    // from the start of the block.
    c.Seek(u32(c));
    const std::uint16_t entries = u16(c);
    if (c.Failed() || !CountFits(entries, 12, c.Remaining())) return Status::Ok();
    for (std::uint16_t e = 0; e < entries; ++e) {
        // All four fields are read before any entry is skipped, which keeps the cursor on the
        // 12-byte steps between entries.
        const std::uint16_t tag = u16(c);
        const std::uint16_t type = u16(c);
        const std::uint32_t count = u32(c);
        const std::uint32_t valueOffset = u32(c);
        // MP entries: attribute, size, offset, two dependent-image numbers (16 bytes each).
        if (tag != 0xB002 || type != 7 || count % 16 != 0 || count <= 4) continue;
        if (!RangeFits(valueOffset, count, block.size())) return Status::Ok();
        for (std::uint32_t k = 0; k < count / 16; ++k) {
            std::uint8_t* entry = block.data() + valueOffset + k * 16;
            const std::uint32_t size = get(entry + 4);
            const std::uint32_t offset = get(entry + 8);
            std::optional<std::uint32_t> updated;
            // Offset 0 stands for the first picture, the file's own image. It does not move, but
            // its size changes with the header: 5000 bytes with grown at 100 become 5100.
            if (offset == 0) {
                if (size == 0 || grown == 0) continue;
                updated = shifted(size, grown);
                if (updated) put(entry + 4, *updated);
            } else {
                // Only pictures that lay in the tail move.
                if (mpfHeaderWasAt + offset < tailOffset_ || moved == 0) continue;
                updated = shifted(offset, moved);
                if (updated) put(entry + 8, *updated);
            }
            if (!updated)
                return Status::Error(
                    "the MPF index cannot describe the pictures after the change (a size or "
                    "offset leaves the 32-bit range); the other pictures would be lost");
        }
    }
    return Status::Ok();
}

}  // namespace ipFilesNs
