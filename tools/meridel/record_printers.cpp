/*
 * Maps operation codes to printer functions and supplies text helpers for hex numbers, UTF-8
 * conversion and quoting. Constructing a PrinterRegistration fills the shared registry, and
 * FindPrinter reads it, so a printer is found only once its registration object has been
 * constructed.
 */
#include "record_printers.h"

#include <cstdio>
#include <map>

namespace meridel_tool {
namespace {

// The map is built on the first call, so registrations made during static initialisation work
// whatever order the source files are initialised in.
std::map<std::uint32_t, RecordPrinter>& Registry() {
    static std::map<std::uint32_t, RecordPrinter> registry;
    return registry;
}

}  // namespace

PrinterRegistration::PrinterRegistration(std::initializer_list<std::uint32_t> operations,
                                         RecordPrinter printer) {
    for (std::uint32_t op : operations)
        Registry()[op] = printer;
}

RecordPrinter FindPrinter(std::uint32_t operation) {
    auto it = Registry().find(operation);
    return it == Registry().end() ? nullptr : it->second;
}

// digits is a minimum width, padded with zeros: 0x34 with 3 digits gives "0x034", and 0 means no
// padding.
std::string Hex(std::uint64_t v, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Joins a surrogate pair, and ++i consumes its second half: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        // Only quotes and backslashes are escaped; line breaks and other control characters pass
        // through unchanged.
        if (ch == '"' || ch == '\\') out.push_back('\\');
        out.push_back(ch);
    }
    out.push_back('"');
    return out;
}

}  // namespace meridel_tool
