/*
 * Finds the printer for an operation code across four tables and formats numbers and text for
 * printed records.
 */
#include "meridel_report/record_fields.h"

#include <cstdio>

#include "meridel_host/utf.h"

namespace ipReportNs {

RecordPrinter FindPrinter(std::uint32_t operation) {
    // The first match wins, so table order decides between duplicate codes.
    for (const auto table :
         {CapturePrinters(), DescriptivePrinters(), GeometryPrinters(), LocationPrinters()}) {
        for (const PrinterEntry& e : table)
            if (e.operation == operation) return e.printer;
    }
    return nullptr;
}

std::string Hex(std::uint64_t v, int digits) {
    char buf[24];
    // digits is a minimum width: 0x1F with 4 gives 0x001F.
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

std::string Utf8(const std::u16string& text) {
    return ipHostNs::Utf8FromUtf16(text);
}

std::u16string Utf16(const std::string& utf8) {
    return ipHostNs::Utf16FromUtf8(utf8, ipHostNs::Utf8Repair::Replacement);
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        // Backslashes are escaped too, so one ending the text cannot escape the closing quote.
        if (ch == '"' || ch == '\\') out.push_back('\\');
        out.push_back(ch);
    }
    out.push_back('"');
    return out;
}

}  // namespace ipReportNs
