// Operation names for people, from the library's own table of names.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "meridel/operations.h"
#include "meridel_report/record_fields.h"
#include "meridel_report/report.h"

namespace ipReportNs {

// An operation absent from the table is shown by its number in hex, so the result is never without
// a label.
std::string OperationName(std::uint32_t operation) {
    if (const cip::OperationInfo* info = cip::findOperation(operation))
        return std::string(info->name);
    return Hex(operation, 8);
}

std::optional<std::uint32_t> OperationByName(const std::string& nameOrNumber) {
    if (const cip::OperationInfo* info = cip::findOperation(std::string_view(nameOrNumber)))
        return cip::code(info->op);
    const std::string& text = nameOrNumber;
    // strtoull accepts a minus sign and returns the negated value as unsigned, so text starting
    // with one is rejected first.
    if (text.empty() || text[0] == '-') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // The whole text must be one number that fits 32 bits: "0x10" gives 16 and "010" gives 8,
    // while "12x" and "0x100000000" give no value.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

}  // namespace ipReportNs
