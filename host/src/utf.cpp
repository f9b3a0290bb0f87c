/*
 * Converts text between UTF-8 and UTF-16 and checks UTF-16 for unpaired surrogates. Both
 * Utf16FromUtf8 overloads walk the input with DecodeUtf8At and append through AppendUtf16; at a
 * length of 0 one gives up, while the other substitutes a character and goes on. Utf8FromUtf16
 * joins surrogate pairs itself and appends through AppendUtf8.
 */
#include "meridel_host/utf.h"

#include <cstdint>

namespace ipHostNs {

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        // U+1F600 leaves 0xF600 here, whose upper bits 0x3D and lower ten bits 0x200 give the pair
        // D83D DE00.
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

// The length of the well-formed sequence at text[i] and its code point; 0 where none starts
// there (a stray or truncated sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t DecodeUtf8At(std::string_view text, std::size_t i, char32_t* codePoint) {
    // Where char is signed, a byte from 0x80 up would otherwise be negative and pass as ASCII
    // below.
    const auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // Subtracting cannot wrap, as callers keep i below the size.
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *codePoint = cp;
    return length;
}

}  // namespace

// Does not check cp, so callers must pass a code point that is no surrogate and at most U+10FFFF.
// U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// On failure out keeps the text decoded before the bad sequence.
bool Utf16FromUtf8(std::string_view text, std::u16string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8At(text, i, &cp);
        if (length == 0) return false;
        AppendUtf16(out, cp);
        i += length;
    }
    return true;
}

std::u16string Utf16FromUtf8(std::string_view text, Utf8Repair repair) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t length = DecodeUtf8At(text, i, &cp);
        if (length == 0) {
            cp = repair == Utf8Repair::Latin1 ? static_cast<std::uint8_t>(text[i]) : 0xFFFD;
            // Only one byte is consumed, so the next is tried as a lead: E2 82 41 gives two
            // substitutes, then "A".
            length = 1;
        }
        AppendUtf16(out, cp);
        i += length;
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            // Skips the low half, which would otherwise be replaced as a stray.
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

// Uses the pairing test of Utf8FromUtf16, so true means that conversion replaces nothing; empty
// text passes.
bool IsWellFormedUtf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace ipHostNs
