/*
 * Takes PNG text payloads apart, builds uncompressed iTXt payloads and turns hexadecimal profile
 * texts back into bytes. DecodePngText walks a payload with one position: UntilNul cuts off each
 * NUL-ended field, and what remains is the text, sent through InflateZlib when compressed. A
 * legacy profile takes two more steps: RawProfileName recognises the keyword, and DecodeRawProfile
 * reads the decoded text. No state is kept between calls, but PngTextKeyword and RawProfileName
 * return views into the bytes they were given, which must outlive the result.
 */
#include "png/png_text.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/checked.h"

namespace ipFilesNs {

namespace {

// A keyword is 1 to 79 bytes, then a NUL.
constexpr std::size_t kMaxKeyword = 79;
constexpr std::string_view kRawProfilePrefix = "Raw profile type ";

std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The bytes up to the next NUL from *pos, moving *pos past it; nullopt without a NUL.
std::optional<std::string_view> UntilNul(std::string_view text, std::size_t* pos) {
    const auto nul = text.find('\0', *pos);
    // *pos stays where it was on failure; on success it is at most text.size(), which the
    // subtraction and subspan in DecodePngText rely on.
    if (nul == std::string_view::npos) return std::nullopt;
    auto field = text.substr(*pos, nul - *pos);
    *pos = nul + 1;
    return field;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace

bool IsPngTextChunk(std::string_view type) {
    return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

std::string_view PngTextKeyword(std::span<const std::uint8_t> payload) {
    // One byte more than the longest keyword, so that the NUL behind a keyword of exactly 79 bytes
    // is still found, at index 79.
    const auto text = AsText(payload.first(std::min(payload.size(), kMaxKeyword + 1)));
    const auto nul = text.find('\0');
    if (nul == std::string_view::npos) return {};
    return text.substr(0, nul);
}

Status InflateZlib(std::span<const std::uint8_t> compressed, std::size_t limit,
                   std::vector<std::uint8_t>* out) {
    out->clear();
    // Zeroed because inflateInit reads the allocator fields, where null selects zlib's own
    // allocator, and the input fields.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return Status::Error("zlib: cannot start inflating");
    // zlib's input pointer is not const in its API; it does not write through it.
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), UINT32_MAX));
    std::uint8_t buffer[16384];
    int rc = Z_OK;
    // Z_OK means there may be more to come, so each round refills the buffer; Z_STREAM_END or an
    // error ends the loop after the bytes of that round are kept.
    while (rc == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof buffer - stream.avail_out;
        // Tested before appending, so out never grows past limit. With a limit of 20000, a first
        // round of 16384 bytes is kept, and a second of 5000 would make 21384 and is refused.
        if (out->size() + produced > limit) {
            inflateEnd(&stream);
            out->clear();
            return Status::Error("zlib: the text inflates to more than " + std::to_string(limit) +
                                 " bytes");
        }
        out->insert(out->end(), buffer, buffer + produced);
    }
    inflateEnd(&stream);
    // Only Z_STREAM_END proves the stream complete, its checksum included. Input that runs out
    // early ends in Z_BUF_ERROR, as inflate can make no more progress; partial output is dropped.
    if (rc != Z_STREAM_END) {
        out->clear();
        return Status::Error(rc == Z_OK || rc == Z_BUF_ERROR ? "zlib: the stream is truncated"
                                                             : "zlib: the stream is damaged");
    }
    return Status::Ok();
}

Status DecodePngText(std::string_view type, std::span<const std::uint8_t> payload, PngText* out) {
    *out = {};
    const auto text = AsText(payload);
    std::size_t pos = 0;
    const auto keyword = UntilNul(text, &pos);
    if (!keyword || keyword->empty() || keyword->size() > kMaxKeyword)
        return Status::Error(std::string(type) + ": no keyword");
    // Set before the rest is checked, so a later failure still leaves the keyword in out.
    out->keyword = std::string(*keyword);
    bool compressed = false;
    if (type == "zTXt") {
        compressed = true;
        if (pos >= text.size() || text[pos] != 0)
            return Status::Error("zTXt: unknown compression method");
        ++pos;
    } else if (type == "iTXt") {
        // The compression flag and the method byte. The method is only checked when the flag is
        // set, as it has no bearing on plain text.
        if (text.size() - pos < 2) return Status::Error("iTXt: truncated after the keyword");
        compressed = text[pos] != 0;
        if (compressed && text[pos + 1] != 0)
            return Status::Error("iTXt: unknown compression method");
        pos += 2;
        const auto language = UntilNul(text, &pos);
        // Searched for only once the language tag has ended, so a single test below covers either
        // NUL being absent.
        const auto translated = language ? UntilNul(text, &pos) : std::nullopt;
        if (!translated) return Status::Error("iTXt: no language tag or translated keyword");
        out->language = std::string(*language);
        out->translatedKeyword = std::string(*translated);
    } else if (type != "tEXt") {
        return Status::Error(std::string(type) + ": not a text chunk");
    }
    // May be empty: an uncompressed chunk that ends right after its header fields gives an empty
    // text, not an error.
    const auto body = payload.subspan(pos);
    if (!compressed) {
        out->text = std::string(AsText(body));
        return Status::Ok();
    }
    std::vector<std::uint8_t> inflated;
    if (auto s = InflateZlib(body, kMaxAllocationFromFile, &inflated); !s.ok())
        return Status::Error(std::string(type) + " '" + out->keyword + "': " + s.message);
    out->text = std::string(AsText(inflated));
    return Status::Ok();
}

// The keyword is copied unchecked, so the caller must keep it to 1 to 79 bytes without a NUL. For
// "XML:com.adobe.xmp", 17 bytes, the text starts at byte 22.
std::vector<std::uint8_t> EncodePngItxt(std::string_view keyword, std::string_view text) {
    std::vector<std::uint8_t> out(keyword.begin(), keyword.end());
    // NUL after the keyword, no compression, method 0, empty language and translated keyword.
    out.insert(out.end(), {0, 0, 0, 0, 0});
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

std::optional<std::string_view> RawProfileName(std::string_view keyword) {
    // A keyword that is the bare prefix is refused too, so a returned name is never empty.
    if (keyword.size() <= kRawProfilePrefix.size()) return std::nullopt;
    // The prefix matches in any letter case, while the name keeps its own: "raw profile TYPE Exif"
    // gives "Exif".
    for (std::size_t i = 0; i < kRawProfilePrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(keyword[i])) !=
            std::tolower(static_cast<unsigned char>(kRawProfilePrefix[i])))
            return std::nullopt;
    return keyword.substr(kRawProfilePrefix.size());
}

Status DecodeRawProfile(std::string_view text, std::vector<std::uint8_t>* out) {
    out->clear();
    std::size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    // The name line.
    while (pos < text.size() && text[pos] != '\n')
        ++pos;
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    std::uint64_t length = 0;
    std::size_t digits = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
        length = length * 10 + static_cast<unsigned>(text[pos] - '0');
        // Checked after every digit, so a long run of digits is refused long before the 64-bit sum
        // could overflow.
        if (length > kMaxAllocationFromFile)
            return Status::Error("raw profile: length past " +
                                 std::to_string(kMaxAllocationFromFile) + " bytes");
    }
    if (digits == 0) return Status::Error("raw profile: no length");
    // Two digits per byte at least: a claim the text cannot hold is refused before allocating.
    if (length > (text.size() - pos) / 2)
        return Status::Error("raw profile: length " + std::to_string(length) +
                             " is more than the text holds");
    out->reserve(static_cast<std::size_t>(length));
    int high = -1;
    // Stops once length bytes are complete, so whatever follows them is not examined. A length of
    // 0 succeeds with an empty result.
    for (; pos < text.size() && out->size() < length; ++pos) {
        if (IsSpace(text[pos])) continue;
        const int v = HexValue(text[pos]);
        if (v < 0) {
            out->clear();
            return Status::Error("raw profile: a character that is not a hexadecimal digit");
        }
        // Digits pair up across white space and line breaks: "4", a newline and "9" give 4 << 4 |
        // 9 = 0x49.
        if (high < 0) {
            high = v;
        } else {
            out->push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (out->size() != length) {
        out->clear();
        return Status::Error("raw profile: fewer bytes than its length " + std::to_string(length));
    }
    return Status::Ok();
}

}  // namespace ipFilesNs
