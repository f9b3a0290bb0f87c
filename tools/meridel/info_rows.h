// The info report as one row per file: CSV (RFC 4180) with the report's fields flattened into
// columns, and lines made from a format with ${field} placeholders.
#pragma once

#include <string>
#include <vector>

#include "meridel_report/report.h"

namespace meridel_tool {

// The CSV columns, in the report's order: nested objects flattened with dots ("gps.latitude"),
// lists as their JSON text; the records (their fields vary by file) are left to --json.
const std::vector<std::string>& CsvColumns();
// A field's value as a cell: texts as they are, numbers and lists as JSON, null or absent empty.
// name is a column or any dotted path into the report ("records.gps-block.latitude").
std::string FieldText(const ipReportNs::Json& report, const std::string& name);

std::string CsvHeader();
std::string CsvRow(const ipReportNs::Json& report);

// A format for -p: literal text with ${field} placeholders and $$ for a dollar sign.
class LineFormat {
  public:
    // False with *error on a placeholder that is not closed or names no field of the report.
    bool parse(const std::string& format, std::string* error);
    std::string line(const ipReportNs::Json& report) const;

  private:
    struct Piece {
        bool field;
        std::string text;  // the literal text, or the field's name
    };
    std::vector<Piece> pieces_;
};

}  // namespace meridel_tool
