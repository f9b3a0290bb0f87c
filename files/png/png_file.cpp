/*
 * Splits a PNG byte stream into chunks, finds the ones that carry EXIF, XMP, an ICC profile or a
 * creation time, and writes the stream back with the EXIF or XMP replaced. Parsing comes first: it
 * guarantees a 13-byte IHDR at the front and an IEND at the back of the chunk list, which the size
 * getters and the replacement code rely on. Readers and writers both classify chunks through one
 * role function, so what is read as a block is also what a write removes. Untouched chunks keep
 * their stored data and CRC, and bytes after IEND are carried along, so an unchanged file
 * serializes to the same bytes.
 */
#include "png/png_file.h"

#include <zlib.h>

#include <cstring>

#include "common/byte_cursor.h"
#include "common/checked.h"
#include "png/png_text.h"

namespace ipFilesNs {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length is given explicitly because the prefix contains NULs; a view built from the bare
// literal would stop at the first one and lose two bytes.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::string_view kXmpApp1Header{"http://ns.adobe.com/xap/1.0/\0", 29};

bool StartsWith(std::span<const std::uint8_t> data, std::string_view prefix) {
    return data.size() >= prefix.size() &&
           std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

bool IsLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Where(std::string_view type, std::uint64_t offset) {
    return "chunk " + std::string(type) + " at offset " + std::to_string(offset);
}

void PutU32(Bytes* out, std::uint32_t v) {
    out->insert(out->end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// The CRC is computed before data is moved into the chunk, since data is empty afterwards. The
// offset stays at its default, as a new chunk has no place in the parsed file.
PngChunk NewChunk(std::string_view type, Bytes data) {
    PngChunk chunk;
    chunk.type = std::string(type);
    chunk.crc = PngChunkCrc(type, data);
    chunk.data = std::move(data);
    return chunk;
}

// The returned view points into *buffer, so the caller must keep the buffer alive and unmodified
// while using it.
std::string_view LowerAscii(std::string_view in, std::string* buffer) {
    buffer->assign(in);
    for (auto& c : *buffer)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return *buffer;
}

}  // namespace

// The CRC covers the type and the data but not the length field, so it has to be fed in two steps,
// type first.
std::uint32_t PngChunkCrc(std::string_view type, std::span<const std::uint8_t> data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
    // Chunks are at most 2^31-1 bytes, within uInt. A null buffer would make crc32 return its
    // initial value, so an empty chunk is not passed on.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    return static_cast<std::uint32_t>(crc);
}

// Structural damage (bad signature, truncation, a malformed type, no leading IHDR) is an error,
// while a wrong CRC or an undecodable profile only adds a warning and the chunk is kept. On an
// error *out may hold the chunks read so far.
Status PngFile::Parse(std::span<const std::uint8_t> bytes, PngFile* out) {
    *out = {};
    if (!StartsWith(bytes, kPngSignature)) return Status::Error("not a PNG: no PNG signature");
    ByteCursor cursor(bytes);
    cursor.Skip(kPngSignature.size());
    bool ended = false;
    while (!ended) {
        // Offset of the length field, where the chunk starts; the first chunk is therefore at 8,
        // right after the signature.
        const std::uint64_t offset = cursor.Position();
        if (cursor.AtEnd()) return Status::Error("no IEND chunk: the file is truncated");
        const std::uint32_t length = cursor.U32BE();
        const auto typeBytes = cursor.Span(4);
        if (cursor.Failed())
            return Status::Error("truncated chunk header at offset " + std::to_string(offset));
        for (auto c : typeBytes)
            if (!IsLetter(c))
                return Status::Error("chunk at offset " + std::to_string(offset) +
                                     ": the type is not four letters");
        const std::string type(typeBytes.begin(), typeBytes.end());
        if (length > kMaxPngChunkLength)
            return Status::Error(Where(type, offset) + ": length " + std::to_string(length) +
                                 " is past the PNG limit");
        // The 4 extra bytes are the CRC: a 13-byte IHDR needs 17 bytes after its type. Checking
        // here, before the data is copied, keeps a false length from causing a large allocation.
        if (!RangeFits(cursor.Position(), std::uint64_t{length} + 4, bytes.size()))
            return Status::Error(Where(type, offset) + ": length " + std::to_string(length) +
                                 " runs past the end of the file (" + std::to_string(bytes.size()) +
                                 " bytes)");
        PngChunk chunk;
        chunk.type = type;
        const auto data = cursor.Span(length);
        chunk.data.assign(data.begin(), data.end());
        // The stored CRC is kept even when it is wrong, so that writing the file back does not
        // make damaged data look intact.
        chunk.crc = cursor.U32BE();
        chunk.offset = offset;
        chunk.crcMatches = chunk.crc == PngChunkCrc(type, chunk.data);
        if (!chunk.crcMatches) out->warnings_.push_back(Where(type, offset) + ": CRC mismatch");
        if (out->chunks_.empty() && (type != "IHDR" || length != 13))
            return Status::Error(Where(type, offset) + ": the first chunk is not a 13-byte IHDR");
        ended = type == "IEND";
        out->chunks_.push_back(std::move(chunk));
    }
    const auto tail = bytes.subspan(cursor.Position());
    out->tail_.assign(tail.begin(), tail.end());
    // A trial decode made only for its warnings; the results are dropped, and the readers decode
    // again on demand. The readers themselves report no reason when a profile fails.
    for (const auto& chunk : out->chunks_) {
        if (!IsPngTextChunk(chunk.type)) continue;
        const auto keyword = PngTextKeyword(chunk.data);
        if (keyword != kPngXmpKeyword && !RawProfileName(keyword)) continue;
        PngText text;
        auto status = DecodePngText(chunk.type, chunk.data, &text);
        Bytes profile;
        if (status.ok() && RawProfileName(keyword)) status = DecodeRawProfile(text.text, &profile);
        if (!status.ok())
            out->warnings_.push_back(Where(chunk.type, chunk.offset) + ": " + status.message);
    }
    return Status::Ok();
}

// Needs a successful parse: the front chunk is then IHDR, whose data begins with width and height,
// 4 bytes each.
std::uint32_t PngFile::Width() const {
    ByteCursor c(chunks_.front().data);
    return c.U32BE();
}

std::uint32_t PngFile::Height() const {
    ByteCursor c(chunks_.front().data);
    c.Skip(4);
    return c.U32BE();
}

std::optional<Bytes> PngFile::LegacyProfile(const PngChunk& chunk) const {
    if (!IsPngTextChunk(chunk.type) || !RawProfileName(PngTextKeyword(chunk.data)))
        return std::nullopt;
    PngText text;
    Bytes profile;
    if (!DecodePngText(chunk.type, chunk.data, &text).ok() ||
        !DecodeRawProfile(text.text, &profile).ok())
        return std::nullopt;
    return profile;
}

// Text chunks are told apart by keyword, and raw profiles by the name within it, compared without
// regard to case. An "app1" profile must be decoded to be classified, so one that fails to decode
// counts as Other, and a replacement leaves it in place.
PngChunkRole PngFile::RoleOf(const PngChunk& chunk) const {
    if (chunk.type == "eXIf") return PngChunkRole::Exif;
    if (!IsPngTextChunk(chunk.type)) return PngChunkRole::Other;
    const auto keyword = PngTextKeyword(chunk.data);
    if (chunk.type == "iTXt" && keyword == kPngXmpKeyword) return PngChunkRole::Xmp;
    const auto name = RawProfileName(keyword);
    if (!name) return PngChunkRole::Other;
    std::string lower;
    const auto kind = LowerAscii(*name, &lower);
    if (kind == "exif") return PngChunkRole::LegacyExif;
    if (kind == "xmp") return PngChunkRole::LegacyXmp;
    if (kind != "app1") return PngChunkRole::Other;
    // An APP1 profile is whichever block its payload starts with.
    const auto profile = LegacyProfile(chunk);
    if (profile && StartsWith(*profile, kExifHeader)) return PngChunkRole::LegacyExif;
    if (profile && StartsWith(*profile, kXmpApp1Header)) return PngChunkRole::LegacyXmp;
    return PngChunkRole::Other;
}

// An eXIf chunk wins wherever it stands, so the loop runs to the end before falling back to the
// first legacy profile. The result is bare TIFF data: a leading 6-byte JPEG prefix is cut off in
// both cases.
std::optional<Bytes> PngFile::Exif() const {
    const PngChunk* legacy = nullptr;
    for (const auto& chunk : chunks_) {
        const auto role = RoleOf(chunk);
        if (role == PngChunkRole::Exif) {
            std::span<const std::uint8_t> tiff = chunk.data;
            // Some writers keep the JPEG segment's prefix in eXIf.
            if (StartsWith(tiff, kExifHeader)) tiff = tiff.subspan(kExifHeader.size());
            return Bytes(tiff.begin(), tiff.end());
        }
        if (role == PngChunkRole::LegacyExif && legacy == nullptr) legacy = &chunk;
    }
    if (legacy == nullptr) return std::nullopt;
    auto profile = LegacyProfile(*legacy);
    if (!profile) return std::nullopt;
    if (StartsWith(*profile, kExifHeader)) profile->erase(profile->begin(), profile->begin() + 6);
    return profile;
}

std::optional<std::string> PngFile::Xmp() const {
    const PngChunk* legacy = nullptr;
    for (const auto& chunk : chunks_) {
        const auto role = RoleOf(chunk);
        if (role == PngChunkRole::Xmp) {
            PngText text;
            // An undecodable iTXt does not end the search; a later one or a legacy profile may
            // still answer.
            if (!DecodePngText(chunk.type, chunk.data, &text).ok()) continue;
            // A member of a local is not moved implicitly on return, so without std::move the
            // whole packet would be copied.
            return std::move(text.text);
        }
        if (role == PngChunkRole::LegacyXmp && legacy == nullptr) legacy = &chunk;
    }
    if (legacy == nullptr) return std::nullopt;
    auto profile = LegacyProfile(*legacy);
    if (!profile) return std::nullopt;
    std::span<const std::uint8_t> packet = *profile;
    if (StartsWith(packet, kXmpApp1Header)) packet = packet.subspan(kXmpApp1Header.size());
    return std::string(packet.begin(), packet.end());
}

std::optional<Bytes> PngFile::Icc() const {
    for (const auto& chunk : chunks_) {
        if (chunk.type != "iCCP") continue;
        // A profile name, NUL, compression method 0, then the zlib stream.
        const auto name = PngTextKeyword(chunk.data);
        // For a 3-byte name the NUL is at index 3, the method at 4 and the stream at 5, so at
        // least 5 bytes are required before index 4 is read.
        if (name.empty() || chunk.data.size() < name.size() + 2 || chunk.data[name.size() + 1] != 0)
            return std::nullopt;
        Bytes profile;
        // A small zlib stream can expand enormously, hence the limit passed along.
        if (!InflateZlib(std::span(chunk.data).subspan(name.size() + 2), kMaxAllocationFromFile,
                         &profile)
                 .ok())
            return std::nullopt;
        return profile;
    }
    return std::nullopt;
}

std::optional<std::string> PngFile::CreationTime() const {
    for (const auto& chunk : chunks_) {
        if (!IsPngTextChunk(chunk.type) || PngTextKeyword(chunk.data) != kPngCreationTimeKeyword)
            continue;
        PngText text;
        if (DecodePngText(chunk.type, chunk.data, &text).ok()) return std::move(text.text);
    }
    return std::nullopt;
}

// True only when legacy chunks are the sole EXIF carriers; one eXIf anywhere settles it as false,
// matching the precedence in Exif().
bool PngFile::ExifIsLegacy() const {
    bool legacy = false;
    for (const auto& chunk : chunks_) {
        const auto role = RoleOf(chunk);
        if (role == PngChunkRole::Exif) return false;
        legacy = legacy || role == PngChunkRole::LegacyExif;
    }
    return legacy;
}

bool PngFile::XmpIsLegacy() const {
    bool legacy = false;
    for (const auto& chunk : chunks_) {
        const auto role = RoleOf(chunk);
        if (role == PngChunkRole::Xmp) return false;
        legacy = legacy || role == PngChunkRole::LegacyXmp;
    }
    return legacy;
}

// Removes every carrier of the block, modern and legacy, and puts the new chunk, if any, in one
// place, so no stale duplicate is left to be read. Without a chunk it only removes. All errors are
// returned before the chunk list is touched.
Status PngFile::Replace(PngChunkRole role, PngChunkRole legacy, std::string_view what,
                        std::optional<PngChunk> chunk) {
    if (chunk && chunk->data.size() > kMaxPngChunkLength)
        return Status::Error(std::string(what) + " is longer than a PNG chunk may be");
    std::vector<std::size_t> carriers;
    // The first IDAT, or an animation's first frame control (it must stay right before the
    // image data it describes); IEND when there is neither.
    std::size_t firstImageData = chunks_.size() - 1;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        if ((chunks_[i].type == "IDAT" || chunks_[i].type == "fcTL") &&
            firstImageData == chunks_.size() - 1)
            firstImageData = i;
        const auto r = RoleOf(chunks_[i]);
        if (r != role && r != legacy) continue;
        if (!chunks_[i].crcMatches)
            return Status::Error(Where(chunks_[i].type, chunks_[i].offset) +
                                 ": CRC mismatch; the damaged " + std::string(what) +
                                 " chunk is not replaced");
        carriers.push_back(i);
    }
    if (carriers.empty() && !chunk) return Status::Ok();
    std::size_t at = firstImageData;
    // The new chunk takes the first carrier's place unless that lies after the image data starts.
    // With IHDR, IDAT, eXIf, IEND the carrier is at 2 and the image data at 1, so the result is
    // IHDR, eXIf, IDAT, IEND.
    if (!carriers.empty() && carriers.front() < firstImageData) at = carriers.front();
    std::vector<PngChunk> rebuilt;
    rebuilt.reserve(chunks_.size() + 1);
    std::size_t next = 0;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        // Insertion comes before the carrier test because position at may itself be a carrier,
        // which is then skipped.
        if (i == at && chunk) rebuilt.push_back(std::move(*chunk));
        // The carriers were collected in ascending order, so a single running index is enough to
        // match them.
        if (next < carriers.size() && carriers[next] == i) {
            ++next;
            continue;
        }
        rebuilt.push_back(std::move(chunks_[i]));
    }
    chunks_ = std::move(rebuilt);
    changed_ = true;
    return Status::Ok();
}

// An empty optional removes the EXIF, legacy profiles included; an empty span is different and
// stores an eXIf chunk with no data.
Status PngFile::SetExif(std::optional<std::span<const std::uint8_t>> tiff) {
    std::optional<PngChunk> chunk;
    if (tiff) chunk = NewChunk("eXIf", Bytes(tiff->begin(), tiff->end()));
    return Replace(PngChunkRole::Exif, PngChunkRole::LegacyExif, "EXIF", std::move(chunk));
}

Status PngFile::SetXmp(std::optional<std::string_view> packet) {
    std::optional<PngChunk> chunk;
    if (packet) chunk = NewChunk("iTXt", EncodePngItxt(kPngXmpKeyword, *packet));
    return Replace(PngChunkRole::Xmp, PngChunkRole::LegacyXmp, "XMP", std::move(chunk));
}

// Lengths are derived from the data, but each CRC is written as stored, so code that changes a
// chunk's data must also renew its CRC. On an error *out is left partly filled.
Status PngFile::Serialize(Bytes* out) const {
    out->assign(kPngSignature.begin(), kPngSignature.end());
    for (const auto& chunk : chunks_) {
        if (chunk.data.size() > kMaxPngChunkLength)
            return Status::Error("chunk " + chunk.type + " is longer than a PNG chunk may be");
        PutU32(out, static_cast<std::uint32_t>(chunk.data.size()));
        out->insert(out->end(), chunk.type.begin(), chunk.type.end());
        out->insert(out->end(), chunk.data.begin(), chunk.data.end());
        PutU32(out, chunk.crc);
    }
    out->insert(out->end(), tail_.begin(), tail_.end());
    return Status::Ok();
}

}  // namespace ipFilesNs
