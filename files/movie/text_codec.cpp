/*
 * Converts between UTF-16 strings and three byte encodings. UTF-8 goes through the host library's
 * converters, with FromUtf8 and ToUtf8 as byte wrappers around Utf16String and Utf8String.
 * UTF-16BE is joined and split here, and one table serves Mac Roman both ways: by index when
 * reading, by search when writing. The functions share no state and add no terminator, length or
 * byte-order mark, so framing the bytes is the caller's part.
 */
#include "movie/text_codec.h"

#include <algorithm>
#include <iterator>

#include "meridel_host/utf.h"

namespace ipFilesNs::movie {
namespace {

// Mac Roman 0x80-0xFF (0x00-0x7F is ASCII); 0xDB is the euro sign of the current mapping.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

}  // namespace

std::u16string FromUtf8(std::span<const std::uint8_t> b) {
    return Utf16String({reinterpret_cast<const char*>(b.data()), b.size()});
}

std::u16string FromUtf16BE(std::span<const std::uint8_t> b) {
    std::u16string out;
    // Stops before an unpaired last byte, so five bytes give two units. Surrogates pass through as
    // they are, and a byte-order mark would stay in the text as an ordinary unit.
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        out += static_cast<char16_t>((b[i] << 8) | b[i + 1]);
    return out;
}

std::u16string FromMacRoman(std::span<const std::uint8_t> b) {
    std::u16string out;
    out.reserve(b.size());
    for (std::uint8_t c : b)
        out += c < 0x80 ? static_cast<char16_t>(c) : kMacRomanHigh[c - 0x80];
    return out;
}

std::optional<std::vector<std::uint8_t>> ToMacRoman(std::u16string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    // Works on single UTF-16 units, so a surrogate pair or a combining accent, neither of which is
    // in the table, makes the whole text unencodable instead of losing a character.
    for (char16_t u : text) {
        if (u < 0x80) {
            out.push_back(static_cast<std::uint8_t>(u));
            continue;
        }
        const auto* end = std::end(kMacRomanHigh);
        const auto* at = std::find(std::begin(kMacRomanHigh), end, u);
        if (at == end) return std::nullopt;
        // The table position gives the byte: U+00C4 stands at index 0 and becomes 0x80, U+00C5 at
        // index 1 becomes 0x81.
        out.push_back(static_cast<std::uint8_t>(0x80 + (at - std::begin(kMacRomanHigh))));
    }
    return out;
}

std::vector<std::uint8_t> ToUtf8(std::u16string_view text) {
    std::string s = Utf8String(text);
    return {s.begin(), s.end()};
}

std::string Utf8String(std::u16string_view text) {
    return ipHostNs::Utf8FromUtf16(text);
}

std::u16string Utf16String(std::string_view text) {
    return ipHostNs::Utf16FromUtf8(text, ipHostNs::Utf8Repair::Latin1);
}

std::vector<std::uint8_t> ToUtf16BE(std::u16string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2);
    for (char16_t u : text) {
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u));
    }
    return out;
}

}  // namespace ipFilesNs::movie
