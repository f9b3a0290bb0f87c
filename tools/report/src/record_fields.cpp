/*
 * Finds the printer for an operation code and supplies the text conversions that printers and
 * setters share. The lookup walks four tables in a fixed order and the first match wins. Text
 * going out passes through Utf8 and usually Quote, while text coming in passes through Utf16,
 * which replaces broken sequences with U+FFFD instead of failing.
 */
#include "meridel_report/record_fields.h"

#include <cstdio>

#include "meridel_host/utf.h"

namespace ipReportNs {

RecordPrinter FindPrinter(std::uint32_t operation) {
    for (const auto table :
         {CapturePrinters(), DescriptivePrinters(), GeometryPrinters(), LocationPrinters()}) {
        for (const PrinterEntry& e : table)
            if (e.operation == operation) return e.printer;
    }
    return nullptr;
}

// The digits argument is a minimum width without the prefix: 0x1F with 4 digits gives "0x001F",
// and a wider value is not cut.
std::string Hex(std::uint64_t v, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

std::string Utf8(const std::u16string& text) {
    return ipHostNs::Utf8FromUtf16(text);
}

std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::uint32_t c = b;
        std::size_t extra = 0;
        if (b >= 0xF0 && b < 0xF8) {
            c = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if (b >= 0x80) {
            c = 0xFFFD;  // a stray continuation byte
        }
        ++i;
        // On a bad byte the loop stops without stepping past it, so that byte is decoded next: C3
        // 41 gives U+FFFD and then "A".
        for (std::size_t k = 0; k < extra; ++k, ++i) {
            if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        // Values above 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which splits into
        // D83D and DE00.
        if (c >= 0x10000 && c < 0x110000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c < 0x110000 ? c : 0xFFFD));
        }
    }
    return out;
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\') out.push_back('\\');
        out.push_back(ch);
    }
    out.push_back('"');
    return out;
}

}  // namespace ipReportNs
