// Text forms of movie boxes: UTF-8, big-endian UTF-16 and Mac Roman to and from the UTF-16
// strings of the metadata object. Malformed input never fails: a byte that is not UTF-8 is read as
// Latin-1, so a value is always reported.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ipFilesNs::movie {

std::u16string FromUtf8(std::span<const std::uint8_t> bytes);
std::u16string FromUtf16BE(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> ToUtf8(std::u16string_view text);
std::vector<std::uint8_t> ToUtf16BE(std::u16string_view text);
// Mac Roman, the text of QuickTime user-data entries with a Macintosh language code. Every byte
// has a character; nullopt when the text holds one Mac Roman has not.
std::u16string FromMacRoman(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> ToMacRoman(std::u16string_view text);
std::string Utf8String(std::u16string_view text);
std::u16string Utf16String(std::string_view text);

}  // namespace ipFilesNs::movie
