// Holders of a text converted between UTF-16 and the system's ANSI code page (Windows-1252),
// for the 8-bit text fields of binary records. A holder owns its buffers; its text pointer is
// valid while the holder lives and until its next conversion. Failure, an exhausted allocation
// included, shows as a null text pointer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ipValueNs {

class AnsiToWideText {
  public:
    AnsiToWideText() = default;
    AnsiToWideText(const AnsiToWideText&) = delete;
    AnsiToWideText& operator=(const AnsiToWideText&) = delete;

    // Converts count bytes. Returns the start of the buffer (the byte-order mark 0xFEFF, then
    // the text and a terminating 0), or null for a null or empty input. Callers use Text().
    const char16_t* Convert(const char* bytes, std::size_t count) noexcept;
    // The converted text after the mark, or null.
    const char16_t* Text() const noexcept { return text_; }

  private:
    const char16_t* text_ = nullptr;
    std::unique_ptr<char16_t[]> buffer_;
};

class WideToAnsiText {
  public:
    WideToAnsiText() = default;
    WideToAnsiText(const WideToAnsiText&) = delete;
    WideToAnsiText& operator=(const WideToAnsiText&) = delete;

    // Converts count 16-bit units. A leading 0xFEFF is dropped; a leading 0xFFFE marks text in
    // the other byte order, whose units are swapped first. Characters the code page lacks become
    // '?', a surrogate pair one '?'. Returns the bytes written including the terminating 0, or
    // 0 (and a null text) for a null input or one with no text after its mark.
    std::size_t Convert(const char16_t* text, std::size_t count) noexcept;
    const char* Text() const noexcept { return text_; }

  private:
    const char* text_ = nullptr;
    std::unique_ptr<char[]> bytes_;
    std::unique_ptr<char16_t[]> wide_;  // the normalised input: mark, text, terminating 0
};

// Conveniences for rule code; they throw std::bad_alloc like any string.
// Each byte as the same-numbered character: for ASCII texts such as query-path fragments.
std::u16string WidenAscii(std::string_view text);
// ANSI bytes to UTF-16.
std::u16string WidenAnsi(std::string_view bytes);
// UTF-16 text to ANSI bytes; a null text gives the empty string.
std::string AnsiFromWide(const char16_t* text);
std::string AnsiFromWide(std::u16string_view text);

}  // namespace ipValueNs
