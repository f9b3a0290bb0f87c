// Text conversions between the files' bytes and the UTF-16 values of the metadata object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "meridel_host/utf.h"

namespace ipFilesNs {

// UTF-8 to UTF-16; a byte that does not start a well-formed sequence is taken as Latin-1 (old
// cameras write such bytes in ASCII tags), so no text is refused.
inline std::u16string WideFromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    auto cont = [&](std::size_t k) {
        return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
    };
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = c, len = 1;
        } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF) cp = c, len = 1;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
inline std::string Utf8FromWide(std::u16string_view s) {
    return ipHostNs::Utf8FromUtf16(s);
}

inline std::u16string WideFromAscii(std::string_view s) {
    return {s.begin(), s.end()};
}

// The canonical tag or item selector: "{uint=0x" and at least four lower-case digits.
inline std::u16string TagSelector(std::uint32_t number) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "{uint=0x%04x}", number);
    return WideFromAscii(buf);
}

}  // namespace ipFilesNs
