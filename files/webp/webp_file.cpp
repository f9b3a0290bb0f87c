/*
 * Splits a WebP file into a list of RIFF chunks, lets the metadata chunks be read or replaced, and
 * writes the list back. Parse must succeed first: it guarantees that chunks_ is not empty and
 * starts with an image or VP8X chunk, which the methods calling front() rely on. SetExif and
 * SetXmp both go through Replace, which edits a copy and keeps the VP8X flags in step with the
 * chunks. Serialize recomputes the RIFF size and carries over pad bytes and any data after the
 * RIFF end.
 */
#include "webp/webp_file.h"

#include <algorithm>
#include <cstring>

#include "common/byte_cursor.h"
#include "common/checked.h"
#include "webp/bitstream_size.h"

namespace ipFilesNs {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The explicit length is needed because the text contains NULs; without it the view would end
// after the 4 letters.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::uint64_t kMaxRiffSize = 0xFFFFFFFFu;

bool StartsWith(std::span<const std::uint8_t> data, std::string_view prefix) {
    return data.size() >= prefix.size() &&
           std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

// A four-character code as a name in messages: bytes that are not printable shown as '?'.
std::string Printable(std::string_view code) {
    std::string out;
    for (char c : code)
        out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    return out;
}

std::string Where(std::string_view fourcc, std::uint64_t offset) {
    return "chunk '" + Printable(fourcc) + "' at offset " + std::to_string(offset);
}

// Three separate initializers fix the order of the reads. Calls combined in one expression could
// run in any order and mix up the bytes.
std::uint32_t U24LE(ByteCursor* c) {
    const std::uint32_t b0 = c->U8(), b1 = c->U8(), b2 = c->U8();
    return b0 | b1 << 8 | b2 << 16;
}

// Byte by byte: GCC 12 at -O3 warns falsely (array-bounds) on an initializer-list insert.
void PutLE(Bytes* out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU32LE(Bytes* out, std::uint32_t v) {
    PutLE(out, v, 4);
}

void PutU24LE(Bytes* out, std::uint32_t v) {
    PutLE(out, v, 3);
}

// Chunk header, payload and the pad byte that follows an odd payload: 5 bytes of payload take 8 +
// 5 + 1 = 14.
std::uint64_t StoredSize(const RiffChunk& chunk) {
    return 8 + chunk.payload.size() + (chunk.payload.size() & 1);
}

// The chunks of the image itself and those the extended format puts before it: metadata goes
// after the last of them.
bool IsImageOrHeader(std::string_view fourcc) {
    return fourcc == "VP8X" || fourcc == "ICCP" || fourcc == "ANIM" || fourcc == "ALPH" ||
           fourcc == "VP8 " || fourcc == "VP8L" || fourcc == "ANMF";
}

}  // namespace

Status WebpFile::Parse(std::span<const std::uint8_t> bytes, WebpFile* out) {
    *out = {};
    ByteCursor cursor(bytes);
    const auto riff = cursor.Text(4);
    const std::uint32_t riffSize = cursor.U32LE();
    const auto form = cursor.Text(4);
    if (cursor.Failed() || riff != "RIFF" || form != "WEBP")
        return Status::Error("not a WebP: no RIFF WEBP header");
    // The RIFF size counts everything after its own field, including the 4 bytes of the form type
    // already read, so a smaller value contradicts the header.
    if (riffSize < 4)
        return Status::Error("RIFF size " + std::to_string(riffSize) + " is too small");
    if (std::uint64_t{riffSize} + 8 > bytes.size())
        return Status::Error("RIFF size " + std::to_string(riffSize) +
                             " runs past the end of the file (" + std::to_string(bytes.size()) +
                             " bytes)");
    // The 8 bytes are the RIFF tag and the size field, which the size leaves out: a size of 100
    // ends at offset 108. The 64-bit sum cannot wrap for sizes near 4 GiB.
    const std::uint64_t end = std::uint64_t{riffSize} + 8;
    while (cursor.Position() < end) {
        const std::uint64_t offset = cursor.Position();
        if (end - offset < 8)
            return Status::Error("truncated chunk header at offset " + std::to_string(offset));
        RiffChunk chunk;
        chunk.fourcc = std::string(cursor.Text(4));
        const std::uint32_t size = cursor.U32LE();
        const std::uint64_t stored = std::uint64_t{size} + (size & 1);
        // The pad byte is part of the check, so an odd chunk that ends exactly at the RIFF end
        // without its pad is refused. This comes before the payload is read or copied.
        if (!RangeFits(cursor.Position(), stored, end))
            return Status::Error(Where(chunk.fourcc, offset) + ": size " + std::to_string(size) +
                                 " runs past the RIFF end (" + std::to_string(end) + " bytes)");
        const auto payload = cursor.Span(size);
        chunk.payload.assign(payload.begin(), payload.end());
        // Kept so that an untouched chunk is written back with the same pad byte, even if it is
        // not zero.
        if (size & 1) chunk.pad = cursor.U8();
        chunk.offset = offset;
        if (out->chunks_.empty() && chunk.fourcc != "VP8 " && chunk.fourcc != "VP8L" &&
            chunk.fourcc != "VP8X")
            return Status::Error(Where(chunk.fourcc, offset) +
                                 ": the first chunk is not VP8, VP8L or VP8X");
        // Flags reads byte 0 of this payload and Canvas reads up to byte 9, neither checking the
        // length again.
        if (chunk.fourcc == "VP8X" && size < kVp8xPayloadSize)
            return Status::Error(Where(chunk.fourcc, offset) + ": size " + std::to_string(size) +
                                 " is below 10");
        out->chunks_.push_back(std::move(chunk));
    }
    if (out->chunks_.empty()) return Status::Error("no image chunk: the RIFF holds no chunks");
    // Bytes after the RIFF end belong to no chunk. They are kept apart and appended again by
    // Serialize.
    const auto tail = bytes.subspan(static_cast<std::size_t>(end));
    out->tail_.assign(tail.begin(), tail.end());
    return Status::Ok();
}

// With duplicates the first chunk wins. The pointer leads into chunks_, so an edit that changes
// the list invalidates it.
const RiffChunk* WebpFile::Find(std::string_view fourcc) const {
    for (const auto& chunk : chunks_)
        if (chunk.fourcc == fourcc) return &chunk;
    return nullptr;
}

bool WebpFile::Extended() const {
    return chunks_.front().fourcc == "VP8X";
}

std::uint8_t WebpFile::Flags() const {
    return Extended() ? chunks_.front().payload[0] : 0;
}

// An extended file states its canvas in the VP8X chunk. A simple one has only the size in its
// bitstream header, and the result is empty when that cannot be read.
std::optional<WebpCanvas> WebpFile::Canvas() const {
    const auto& first = chunks_.front();
    if (first.fourcc == "VP8X") {
        ByteCursor c(first.payload);
        // Skips the flag byte and the three zero bytes after it; a stored width of 639 then means
        // 640.
        c.Skip(4);
        // Stored minus one.
        const std::uint32_t width = U24LE(&c) + 1;
        const std::uint32_t height = U24LE(&c) + 1;
        return WebpCanvas{width, height};
    }
    const auto size =
        first.fourcc == "VP8L" ? Vp8lBitstreamSize(first.payload) : Vp8BitstreamSize(first.payload);
    if (!size) return std::nullopt;
    return WebpCanvas{size->width, size->height};
}

std::optional<std::span<const std::uint8_t>> WebpFile::Exif() const {
    const auto* chunk = Find("EXIF");
    if (chunk == nullptr) return std::nullopt;
    std::span<const std::uint8_t> tiff = chunk->payload;
    // Some files put this prefix before the TIFF header. Removing it means callers see a TIFF
    // stream in either case.
    if (StartsWith(tiff, kExifHeader)) tiff = tiff.subspan(kExifHeader.size());
    return tiff;
}

std::optional<std::string_view> WebpFile::Xmp() const {
    const auto* chunk = Find("XMP ");
    if (chunk == nullptr) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(chunk->payload.data()),
                            chunk->payload.size());
}

std::optional<std::span<const std::uint8_t>> WebpFile::Icc() const {
    const auto* chunk = Find("ICCP");
    if (chunk == nullptr) return std::nullopt;
    return std::span<const std::uint8_t>(chunk->payload);
}

// Gives a simple file the VP8X chunk that metadata flags need. It fails before changing anything
// if the size is unreadable, and sets no metadata flag itself; Replace does that afterwards.
Status WebpFile::MakeExtended() {
    if (Extended()) return Status::Ok();
    const auto& first = chunks_.front();
    const auto size =
        first.fourcc == "VP8L" ? Vp8lBitstreamSize(first.payload) : Vp8BitstreamSize(first.payload);
    if (!size)
        return Status::Error(Where(first.fourcc, first.offset) +
                             ": no readable bitstream header, so no canvas for a VP8X chunk");
    RiffChunk vp8x;
    vp8x.fourcc = "VP8X";
    vp8x.payload = {static_cast<std::uint8_t>(size->alpha ? webpFlag::kAlpha : 0), 0, 0, 0};
    // Together with the 4 bytes above this makes the 10-byte payload. A width of 640 is stored as
    // 639, that is 7F 02 00.
    PutU24LE(&vp8x.payload, size->width - 1);
    PutU24LE(&vp8x.payload, size->height - 1);
    chunks_.insert(chunks_.begin(), std::move(vp8x));
    return Status::Ok();
}

// Places a new chunk so that the order is image, EXIF, XMP. With VP8X, VP8 and XMP present,
// afterImage and firstXmp are both 2, so EXIF goes in at 2 and pushes XMP to 3.
std::size_t WebpFile::InsertionIndex(std::string_view fourcc) const {
    std::size_t afterImage = 0;
    std::size_t afterExif = 0;
    std::size_t firstXmp = chunks_.size();
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        const auto& code = chunks_[i].fourcc;
        if (IsImageOrHeader(code)) afterImage = i + 1;
        if (code == "EXIF") afterExif = i + 1;
        if (code == "XMP " && firstXmp == chunks_.size()) firstXmp = i;
    }
    if (fourcc == "EXIF") return std::min(std::max(afterImage, std::size_t{1}), firstXmp);
    return std::max(afterImage, afterExif);
}

// An empty payload removes every chunk with this code; otherwise one new chunk takes the place of
// all of them. Each error returns before the object is altered.
Status WebpFile::Replace(std::string_view fourcc, std::uint8_t flag, std::optional<Bytes> payload) {
    const bool present = Find(fourcc) != nullptr;
    if (!present && !payload) {
        // A flag announcing a block the file does not hold goes with the removal too.
        if (Extended() && (Flags() & flag) != 0) {
            chunks_.front().payload[0] &= static_cast<std::uint8_t>(~flag);
            changed_ = true;
        }
        return Status::Ok();
    }
    if (payload) {
        // An upper bound on the new RIFF size: form type, chunk header, payload with a possible
        // pad byte, and a VP8X chunk that may have to be added. It can refuse a file a few bytes
        // under the limit but never lets one over it through.
        std::uint64_t total = 4 + 8 + payload->size() + 1 + 8 + kVp8xPayloadSize;
        for (const auto& chunk : chunks_)
            if (chunk.fourcc != fourcc) total += StoredSize(chunk);
        if (total > kMaxRiffSize)
            return Status::Error("the " + std::string(fourcc) +
                                 " chunk would make the file pass 4 GiB");
    }
    // MakeExtended can still fail, so the work is done on a copy that replaces this object only at
    // the end.
    WebpFile edited = *this;
    if (payload) {
        if (auto s = edited.MakeExtended(); !s.ok()) return s;
    }
    auto& chunks = edited.chunks_;
    // The list size stands for "none found yet". The VP8X chunk has to be in place before this, or
    // the positions would be off by one.
    std::size_t at = chunks.size();
    for (std::size_t i = 0; i < chunks.size();) {
        if (chunks[i].fourcc != fourcc) {
            ++i;
            continue;
        }
        // Remembers where the first match stood, so a replacement keeps its place among the other
        // chunks. The index i does not advance after an erase, since the next chunk has moved into
        // it.
        if (at == chunks.size()) at = i;
        chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (payload) {
        if (!present) at = edited.InsertionIndex(fourcc);
        RiffChunk chunk;
        chunk.fourcc = std::string(fourcc);
        chunk.payload = std::move(*payload);
        chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(at), std::move(chunk));
    }
    // A removal from a simple file gets here without a VP8X chunk, and its first payload byte is
    // then image data that must not be altered.
    if (edited.Extended()) {
        auto& flags = chunks.front().payload[0];
        flags = payload ? (flags | flag) : (flags & ~flag);
    }
    edited.changed_ = true;
    *this = std::move(edited);
    return Status::Ok();
}

Status WebpFile::SetExif(std::optional<std::span<const std::uint8_t>> tiff) {
    std::optional<Bytes> payload;
    // The bytes are copied before Replace runs, so a view obtained from Exif() on this same object
    // may be passed in. They are stored without the prefix that Exif() strips.
    if (tiff) payload = Bytes(tiff->begin(), tiff->end());
    return Replace("EXIF", webpFlag::kExif, std::move(payload));
}

Status WebpFile::SetXmp(std::optional<std::string_view> packet) {
    std::optional<Bytes> payload;
    if (packet) payload = Bytes(packet->begin(), packet->end());
    return Replace("XMP ", webpFlag::kXmp, std::move(payload));
}

Status WebpFile::Serialize(Bytes* out) const {
    // Starts with the form type. The tail is not counted, since it lies outside the RIFF.
    std::uint64_t size = 4;
    for (const auto& chunk : chunks_)
        size += StoredSize(chunk);
    // Tested before out is cleared, so a failure leaves the caller's buffer as it was.
    if (size > kMaxRiffSize) return Status::Error("the RIFF would pass 4 GiB");
    out->clear();
    out->reserve(static_cast<std::size_t>(size) + 8 + tail_.size());
    out->insert(out->end(), {'R', 'I', 'F', 'F'});
    PutU32LE(out, static_cast<std::uint32_t>(size));
    out->insert(out->end(), {'W', 'E', 'B', 'P'});
    for (const auto& chunk : chunks_) {
        out->insert(out->end(), chunk.fourcc.begin(), chunk.fourcc.end());
        PutU32LE(out, static_cast<std::uint32_t>(chunk.payload.size()));
        out->insert(out->end(), chunk.payload.begin(), chunk.payload.end());
        // The chunk size written above excludes this byte, though the RIFF size includes it
        // through StoredSize.
        if (chunk.payload.size() & 1) out->push_back(chunk.pad);
    }
    out->insert(out->end(), tail_.begin(), tail_.end());
    return Status::Ok();
}

}  // namespace ipFilesNs
