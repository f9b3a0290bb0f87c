// Field-by-field printers for binary records, registered by operation code. Each subject adds a
// printers_<subject>.cpp with a static PrinterRegistration; the tool finds them here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace meridel_tool {

struct Field {
    std::string name;
    std::string value;
};

// data/size: the record's live storage (so address-based references inside it resolve).
using RecordPrinter = std::vector<Field> (*)(std::uint32_t operation, const std::uint8_t* data,
                                             std::size_t size);

struct PrinterRegistration {
    PrinterRegistration(std::initializer_list<std::uint32_t> operations, RecordPrinter printer);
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
std::string Quote(const std::string& text);

}  // namespace meridel_tool
