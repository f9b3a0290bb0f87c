/*
 * Appends UTF-16 text to a UTF-8 string as one quoted JSON string. AppendJsonString escapes what
 * JSON forbids in raw form and what UTF-8 cannot express; the rest goes out as UTF-8.
 */
#include "json_writer.h"

#include "meridel_host/utf.h"

namespace ipHostNs {

namespace {

void AppendEscape(std::string& out, char16_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(unit >> shift) & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::u16string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        switch (unit) {
            case u'"':
                out += "\\\"";
                continue;
            case u'\\':
                out += "\\\\";
                continue;
            case u'\n':
                out += "\\n";
                continue;
            case u'\r':
                out += "\\r";
                continue;
            case u'\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (unit < 0x20) {
            AppendEscape(out, unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                   text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins the pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            // The low half has been written with the high one.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendEscape(out, unit);  // a lone surrogate has no UTF-8 form
        } else {
            AppendUtf8(out, unit);
        }
    }
    out += '"';
}

}  // namespace ipHostNs
