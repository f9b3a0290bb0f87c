// UTF-8 and UTF-16 conversions for paths, fixture texts and readable value descriptions.
#pragma once

#include <string>
#include <string_view>

namespace ipHostNs {

// Strict: false for malformed UTF-8 (overlong forms, surrogates, truncated sequences).
bool Utf16FromUtf8(std::string_view text, std::u16string& out);

// What a byte that starts no well-formed sequence becomes where text is never refused.
enum class Utf8Repair {
    Latin1,       // its Latin-1 character: old cameras write such bytes in ASCII tags
    Replacement,  // U+FFFD
};

// Lenient: every well-formed sequence as the strict form reads it, every other byte repaired.
std::u16string Utf16FromUtf8(std::string_view text, Utf8Repair repair);

// A lone surrogate becomes U+FFFD; use where the text is only shown.
std::string Utf8FromUtf16(std::u16string_view text);

// True when every surrogate of the text is part of a pair.
bool IsWellFormedUtf16(std::u16string_view text);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace ipHostNs
