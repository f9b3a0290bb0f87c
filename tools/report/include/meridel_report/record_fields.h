// Field-by-field readings of binary records, by operation code: each subject's printers (in
// src/printers_<subject>.cpp) give a table of operations and the printer that reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ipReportNs {

struct Field {
    std::string name;
    std::string value;
};

// data/size: the record's live storage (so address-based references inside it resolve).
using RecordPrinter = std::vector<Field> (*)(std::uint32_t operation, const std::uint8_t* data,
                                             std::size_t size);

struct PrinterEntry {
    std::uint32_t operation;
    RecordPrinter printer;
};

// The printer for an operation, or nullptr.
RecordPrinter FindPrinter(std::uint32_t operation);

// Writes the image bytes (thumbnail, preview or packet) of an encoded record to outPath. True
// when nothing was asked (empty path) or the bytes were written; false with a message otherwise.
bool WriteImageBytesIfAsked(std::uint32_t operation, const std::uint8_t* data, std::size_t size,
                            const std::string& outPath, std::string* error);

// Small formatting helpers shared by printers.
std::string Hex(std::uint64_t v, int digits = 0);
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& utf8);
std::string Quote(const std::string& text);

// The printer tables of each subject.
std::span<const PrinterEntry> CapturePrinters();
std::span<const PrinterEntry> DescriptivePrinters();
std::span<const PrinterEntry> GeometryPrinters();
std::span<const PrinterEntry> LocationPrinters();

}  // namespace ipReportNs
