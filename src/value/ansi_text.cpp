/*
 * Converts text both ways between 16-bit units and single code-page bytes. Each holder class
 * clears its previous result, allocates without throwing and sets text_ only once its buffer is
 * complete, so a null text_ marks every failed or empty conversion. The ANSI string functions run
 * a temporary holder, copy its text out and raise std::bad_alloc when convertible input came back
 * null.
 */
#include "value/ansi_text.h"

#include <limits>
#include <new>

#include "value/code_page_1252.h"

namespace ipValueNs {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kSwappedByteOrderMark = 0xFFFE;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Longest input whose buffer (mark, text, terminating 0) still has a representable size.
constexpr std::size_t kMaxUnits = std::numeric_limits<std::size_t>::max() / sizeof(char16_t) - 2;

}  // namespace

const char16_t* AnsiToWideText::Convert(const char* bytes, std::size_t count) noexcept {
    text_ = nullptr;
    buffer_.reset();
    if (bytes == nullptr || count == 0) return nullptr;
    if (count > kMaxUnits) return nullptr;  // the mark and the 0 would not fit the count
    buffer_.reset(new (std::nothrow) char16_t[count + 2]);
    if (!buffer_) return nullptr;
    buffer_[0] = kByteOrderMark;
    for (std::size_t i = 0; i < count; ++i) {
        buffer_[i + 1] = AnsiByteToWide(static_cast<std::uint8_t>(bytes[i]));
    }
    buffer_[count + 1] = 0;
    text_ = buffer_.get() + 1;
    return buffer_.get();
}

// Works in two passes: wide_ first receives the input in native order with a mark in slot 0, then
// the units from slot 1 on are encoded. For 0x0041, 0xD83D, 0xDE00 without a mark, length is 4,
// the bytes are 'A', '?', 0, and the result is 3.
std::size_t WideToAnsiText::Convert(const char16_t* text, std::size_t count) noexcept {
    text_ = nullptr;
    bytes_.reset();
    wide_.reset();
    if (text == nullptr || count == 0) return 0;
    if (count > kMaxUnits) return 0;

    wide_.reset(new (std::nothrow) char16_t[count + 2]);
    if (!wide_) return 0;
    std::size_t length = 0;  // units in wide_, mark included
    if (text[0] == kSwappedByteOrderMark) {
        for (std::size_t i = 0; i < count; ++i) {
            // The swap also turns the leading 0xFFFE into 0xFEFF, so slot 0 holds a normal mark;
            // 0x4100 becomes 0x0041.
            wide_[i] = static_cast<char16_t>((text[i] << 8) | (text[i] >> 8));
        }
        length = count;
    } else {
        std::size_t from = 0;
        if (text[0] != kByteOrderMark) wide_[from++] = kByteOrderMark;
        for (std::size_t i = 0; i < count; ++i)
            wide_[from + i] = text[i];
        length = from + count;
    }
    wide_[length] = 0;
    if (length == 1) return 0;  // only the mark: nothing to convert

    // The length - 1 units after the mark give at most one byte each, which leaves room for the
    // terminating 0.
    bytes_.reset(new (std::nothrow) char[length]);
    if (!bytes_) return 0;
    std::size_t written = 0;
    for (std::size_t i = 1; i < length; ++i) {
        const char16_t unit = wide_[i];
        if (unit == 0) break;  // the text ends at its first 0 unit
        if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(wide_[i + 1])) {
            bytes_[written++] = '?';  // one character outside the code page
            ++i;
        } else {
            bytes_[written++] = static_cast<char>(WideToAnsiByte(unit));
        }
    }
    bytes_[written++] = 0;
    text_ = bytes_.get();
    return written;
}

std::u16string WidenAscii(std::string_view text) {
    std::u16string wide(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Going through unsigned char stops sign extension where char is signed: byte 0xE9 must
        // become 0x00E9, not 0xFFE9.
        wide[i] = static_cast<unsigned char>(text[i]);
    }
    return wide;
}

std::u16string WidenAnsi(std::string_view bytes) {
    AnsiToWideText holder;
    holder.Convert(bytes.data(), bytes.size());
    if (holder.Text() == nullptr) {
        if (!bytes.empty()) throw std::bad_alloc();
        return {};
    }
    // The explicit size keeps 0 bytes inside the text, whereas AnsiFromWide stops at the first 0
    // unit.
    return std::u16string(holder.Text(), bytes.size());
}

std::string AnsiFromWide(std::u16string_view text) {
    WideToAnsiText holder;
    const std::size_t written = holder.Convert(text.data(), text.size());
    if (holder.Text() == nullptr) {
        // Only an exhausted allocation fails a text with something after its mark.
        const bool onlyMark = text.size() == 1 && (text[0] == 0xFEFF || text[0] == 0xFFFE);
        if (!text.empty() && !onlyMark) throw std::bad_alloc();
        return {};
    }
    // The count includes the terminating 0, so a text starting with a 0 unit has written == 1 and
    // gives an empty string.
    return std::string(holder.Text(), written - 1);
}

std::string AnsiFromWide(const char16_t* text) {
    if (text == nullptr) return {};
    return AnsiFromWide(std::u16string_view(text));
}

}  // namespace ipValueNs
