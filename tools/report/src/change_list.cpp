// An edit's change list: the hosts describe each change as a line on their paths; the list
// gives each as structured fields with the property named as people know it.
#include <set>

#include "edit_support.h"
#include "meridel_report/report.h"

namespace ipReportNs {
namespace {

// "set P = V", "changed P: A -> B", "removed P" (meridel_files/property_change.h). A note the
// still host adds in brackets stays with its change.
struct Verb {
    std::string_view word;
    const char* kind;
};
constexpr Verb kVerbs[] = {{"set ", "set"}, {"changed ", "changed"}, {"removed ", "removed"}};

// Splits off a trailing "(remark)" that starts at `open`.
void TakeNote(std::string* text, std::size_t open, std::string* note) {
    if (open == std::string::npos || text->empty() || text->back() != ')') return;
    *note = text->substr(open + 2, text->size() - open - 3);
    text->erase(open);
}

}  // namespace

Change ParseChangeLine(const std::string& line) {
    Change c;
    for (const Verb& v : kVerbs) {
        if (!line.starts_with(v.word)) continue;
        std::string rest = line.substr(v.word.size());
        if (rest.empty() || rest[0] != '/') break;  // "removed the XMP packet"
        c.kind = v.kind;
        if (c.kind == "set") {
            const std::size_t eq = rest.find(" = ");
            if (eq == std::string::npos) break;
            c.path = rest.substr(0, eq);
            c.after = rest.substr(eq + 3);
            TakeNote(&c.after, c.after.rfind(" (not written"), &c.note);
        } else if (c.kind == "changed") {
            const std::size_t colon = rest.find(": ");
            const std::size_t arrow = rest.find(" -> ", colon == std::string::npos ? 0 : colon);
            if (colon == std::string::npos || arrow == std::string::npos) break;
            c.path = rest.substr(0, colon);
            c.before = rest.substr(colon + 2, arrow - colon - 2);
            c.after = rest.substr(arrow + 4);
            TakeNote(&c.after, c.after.rfind(" (not written"), &c.note);
        } else {
            // A path holds no " (": the first one opens the remark.
            TakeNote(&rest, rest.find(" ("), &c.note);
            if (c.note.starts_with("was ")) {
                c.before = c.note.substr(4);
                c.note.clear();
            }
            c.path = rest;
        }
        c.property = PropertyName(c.path);
        return c;
    }
    Change note;
    note.kind = "note";
    note.note = line;
    return note;
}

std::string ChangeLine(const Change& c, bool withPath) {
    if (c.kind == "note") return c.note;
    std::string line = c.kind + " " + c.property;
    if (withPath && c.path != c.property) line += " [" + c.path + "]";
    if (c.kind == "set") line += " = " + c.after;
    if (c.kind == "changed") line += ": " + c.before + " -> " + c.after;
    if (c.kind == "removed" && !c.before.empty()) line += " (was " + c.before + ")";
    if (!c.note.empty()) line += " (" + c.note + ")";
    return line;
}

Json ToJson(const Change& c) {
    auto text = [](const std::string& s) { return s.empty() ? Json() : Json(s); };
    Json j = Json::object();
    j["change"] = c.kind;
    j["property"] = text(c.property);
    j["path"] = text(c.path);
    j["before"] = text(c.before);
    j["after"] = text(c.after);
    j["note"] = text(c.note);
    return j;
}

void ListChanges(EditResult* result, const std::vector<std::string>& hostLines, bool withPaths) {
    result->details.clear();
    result->changes.clear();
    for (const std::string& line : hostLines)
        result->details.push_back(ParseChangeLine(line));
    // An XMP array's line shows its items: their own lines are left out of the text.
    std::set<std::string> arrays;
    for (const Change& c : result->details) {
        const bool listed = c.kind == "removed" || c.after.find('[') != std::string::npos;
        if (c.property.starts_with("XMP ") && listed) arrays.insert(c.property + "[");
    }
    auto itemOfListed = [&](const Change& c) {
        const std::size_t open = c.property.find('[');
        return open != std::string::npos && arrays.count(c.property.substr(0, open + 1)) != 0;
    };
    for (const Change& c : result->details) {
        if (!withPaths && c.kind != "note" && itemOfListed(c)) continue;
        result->changes.push_back(ChangeLine(c, withPaths));
    }
}

}  // namespace ipReportNs
