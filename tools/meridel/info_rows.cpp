/*
 * Flattens a JSON report into one line of text, either as a CSV row with fixed columns or through
 * a format string. kTopFields and kGroups decide the columns and their order; CsvColumns builds
 * the list from them once, and the header, the rows and the check on placeholder names all read
 * that list, so they can't drift apart. Values go through FieldText, which follows a dotted name
 * with Find and turns a miss into an empty text. LineFormat::parse has to succeed before line is
 * used: it splits the format into pieces that line then joins.
 */
#include "info_rows.h"

namespace meridel_tool {
namespace {

using ipReportNs::Json;

// The report's members that are objects of named values, and their members.
struct Group {
    const char* name;
    std::vector<const char*> members;
};
// A group only takes effect if its name is also in kTopFields: that table sets the place, this one
// what the name expands to. A member added here becomes a CSV column and a valid placeholder at
// once.
const Group kGroups[] = {
    {"gps", {"latitude", "longitude", "altitude", "time_utc", "direction"}},
    {"thumbnail", {"width", "height"}},
    {"exposure", {"time", "f_number", "iso", "focal_length", "bias", "flash"}},
};
// The order here is the order of the CSV columns, so inserting a name shifts the columns after it
// for whoever reads them by position.
constexpr const char* kTopFields[] = {"file",
                                      "ok",
                                      "error",
                                      "skipped",
                                      "format",
                                      "format_name",
                                      "gps",
                                      "capture_time",
                                      "capture_time_offset",
                                      "capture_time_utc",
                                      "capture_time_utc_source",
                                      "movie_times",
                                      "orientation",
                                      "rotation",
                                      "width",
                                      "height",
                                      "thumbnail",
                                      "rating",
                                      "keywords",
                                      "description",
                                      "regions",
                                      "make",
                                      "model",
                                      "serial",
                                      "owner",
                                      "exposure"};

// Quotes a cell only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// 5" disc becomes "5"" disc".
std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Walks down one key per dot and returns a pointer into report, valid only as long as the report
// is. A missing key gives nullptr, and so does a step into something that is no object:
// "gps.latitude" on a report whose gps is null ends there.
const Json* Find(const Json& report, const std::string& name) {
    const Json* at = &report;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string key = name.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!at->is_object()) return nullptr;
        const auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
        if (dot == std::string::npos) return at;
        start = dot + 1;
    }
}

// Names under "records." pass unchecked as long as something follows the eight characters of the
// prefix, since those fields vary by file; one that a file lacks prints as empty. A group's bare
// name, such as "gps", is refused because only its members are columns.
bool KnownField(const std::string& name) {
    if (name.starts_with("records.")) return name.size() > 8;
    for (const std::string& column : CsvColumns())
        if (column == name) return true;
    return name == "records";
}

}  // namespace

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<std::string>& CsvColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> out;
        for (const char* top : kTopFields) {
            bool grouped = false;
            for (const Group& g : kGroups) {
                // One side is made a std::string so that the texts are compared; two const char*
                // would compare addresses.
                if (std::string(g.name) != top) continue;
                grouped = true;
                for (const char* member : g.members)
                    out.push_back(std::string(top) + "." + member);
            }
            if (!grouped) out.push_back(top);
        }
        out.push_back("file_bytes");
        return out;
    }();
    return columns;
}

std::string FieldText(const Json& report, const std::string& name) {
    const Json* value = Find(report, name);
    if (value == nullptr || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    // The replace handler puts a substitute character where a text inside a list or object is not
    // valid UTF-8; the default handler would throw and lose the whole row.
    return value->dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string CsvHeader() {
    std::string line;
    for (const std::string& column : CsvColumns())
        line += (line.empty() ? "" : ",") + CsvCell(column);
    return line + "\r\n";
}

std::string CsvRow(const Json& report) {
    std::string line;
    // A flag, and not line.empty() as in CsvHeader, because a value can be empty: with an empty
    // first cell the line would still be empty at the second column, its comma would be dropped
    // and every later cell would move one column left.
    bool first = true;
    for (const std::string& column : CsvColumns()) {
        if (!first) line += ',';
        first = false;
        line += CsvCell(FieldText(report, column));
    }
    return line + "\r\n";
}

// Collects literal text until a placeholder interrupts it. "${file}: $$5" becomes two pieces, the
// field "file" and the literal ": $5". After a false return pieces_ may hold the part read so far,
// so the format must not be used.
bool LineFormat::parse(const std::string& format, std::string* error) {
    pieces_.clear();
    std::string literal;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '$') {
            literal += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '$') {
            literal += '$';
            ++i;
            continue;
        }
        if (i + 1 >= format.size() || format[i + 1] != '{') {
            *error = "a $ that starts no ${field} (write $$ for a dollar sign)";
            return false;
        }
        const std::size_t close = format.find('}', i + 2);
        if (close == std::string::npos) {
            *error = "${ without its closing }";
            return false;
        }
        const std::string name = format.substr(i + 2, close - i - 2);
        if (!KnownField(name)) {
            *error = "${" + name + "}: no such field (meridel help info lists them)";
            return false;
        }
        if (!literal.empty()) pieces_.push_back({false, std::move(literal)});
        // A moved-from string has no guaranteed content, so it is emptied before the next literal
        // is collected.
        literal.clear();
        pieces_.push_back({true, name});
        // Leaves i on the closing brace; the loop's ++i then steps past it.
        i = close;
    }
    if (!literal.empty()) pieces_.push_back({false, std::move(literal)});
    return true;
}

// Values go in as they are, with no CSV quoting, so a text with line breaks spreads over several
// lines.
std::string LineFormat::line(const Json& report) const {
    std::string out;
    for (const Piece& p : pieces_)
        out += p.field ? FieldText(report, p.text) : p.text;
    return out + "\n";
}

}  // namespace meridel_tool
