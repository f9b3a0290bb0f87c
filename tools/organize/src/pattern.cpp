/*
 * Turns a naming pattern into a destination path. Pattern::Parse splits the text once into pieces
 * (literal text, slashes, date fields, file values, a counter) and works out the fixed root
 * folder; Pattern::Expand then walks the pieces for one file and one counter value, building the
 * path component by component. Values go through SanitizeComponentText, so that a slash inside one
 * cannot add a folder level, and a component holding a file's value is refused if it comes out
 * empty, "." or "..". Both report failure by nullopt with a text in error.
 */
#include "meridel_organize/pattern.h"

#include <cstdio>
#include <ctime>

namespace ipOrganizeNs {
namespace {

// The strftime conversions a clock reading without a zone can answer. %e, %f and %c are this
// tool's own; %z, %Z and %s would need a zone the reading does not have.
constexpr std::string_view kTimeConversions = "aAbBCdFgGhHIjmMpSTuUVwWyY";

// The reading as a struct tm with its weekday and day of the year filled in.
std::tm ToTm(const ClockReading& c) {
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0: year 2024 becomes 124 and month 3
    // becomes 2.
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // timegm fills tm_wday and tm_yday; the reading is taken as it is, no zone applied.
    std::tm copy = tm;
    // timegm also rewrites dates that do not exist, such as day 30 of month 2. It works on a copy,
    // and only the two derived fields are taken over, so the date is printed as it was read.
    timegm(&copy);
    tm.tm_wday = copy.tm_wday;
    tm.tm_yday = copy.tm_yday;
    return tm;
}

// As a path component, ".." would climb out of the folder, while "." and an empty text name no
// file.
bool Unusable(const std::string& component) {
    return component.empty() || component == "." || component == "..";
}

}  // namespace

// Trims blanks and tabs at both ends first, then replaces each slash and control character by '_',
// so " a/b" with a newline at its end becomes "a_b_". The result can still be empty or "..", which
// Expand checks for the whole component.
std::string SanitizeComponentText(std::string_view value) {
    std::size_t begin = 0, end = value.size();
    while (begin < end && (value[begin] == ' ' || value[begin] == '\t'))
        ++begin;
    while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t'))
        --end;
    std::string out(value.substr(begin, end - begin));
    for (char& ch : out) {
        // Without the cast, bytes from 0x80 up could be negative and pass for control characters;
        // with it, UTF-8 text stays whole.
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '/' || u < 0x20 || u == 0x7f) ch = '_';
    }
    return out;
}

std::optional<Pattern> Pattern::Parse(std::string_view text, std::string* error) {
    Pattern p;
    std::string literal;
    // Ends the run of literal text before another kind of piece. An empty run adds nothing, so no
    // Text piece is empty.
    auto flush = [&] {
        if (!literal.empty()) p.pieces_.push_back({Kind::Text, literal});
        literal.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '/') {
            flush();
            p.pieces_.push_back({Kind::Slash, {}});
        } else if (ch == '%') {
            if (i + 1 >= text.size()) {
                *error = "a '%' ends the pattern (write %% for a percent sign)";
                return std::nullopt;
            }
            const char spec = text[++i];
            if (spec == '%') {
                // A percent sign joins the running literal without a flush: "a%%b" is the single
                // piece "a%b".
                literal += '%';
                continue;
            }
            flush();
            if (spec == 'e') {
                p.pieces_.push_back({Kind::Extension, {}});
            } else if (spec == 'f') {
                p.pieces_.push_back({Kind::BaseName, {}});
            } else if (spec == 'c') {
                p.pieces_.push_back({Kind::Counter, {}});
                p.hasCounter_ = true;
            } else if (kTimeConversions.find(spec) != std::string_view::npos) {
                // Kept with its percent sign, ready to be the format string for strftime.
                p.pieces_.push_back({Kind::Time, std::string{'%', spec}});
            } else {
                *error = std::string("unknown field %") + spec +
                         " (strftime's date fields, %e, %f, %c, ${name} and %%)";
                return std::nullopt;
            }
        } else if (ch == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            // The first '}' closes the name, so a name cannot contain one. In "${a}b" close is 3,
            // the name is "a", and the scan goes on at 'b'. A '$' without '{' is plain text.
            const std::size_t close = text.find('}', i + 2);
            if (close == std::string_view::npos) {
                *error = "a '${' without its '}'";
                return std::nullopt;
            }
            std::string name(text.substr(i + 2, close - i - 2));
            if (name.empty()) {
                *error = "an empty ${}";
                return std::nullopt;
            }
            flush();
            p.pieces_.push_back({Kind::Field, name});
            // The name is moved only after the piece has its copy. A field used twice is listed
            // twice.
            p.fields_.push_back(std::move(name));
            i = close;
        } else {
            literal += ch;
        }
    }
    flush();
    if (p.pieces_.empty() || p.pieces_.back().kind == Kind::Slash) {
        *error = "the pattern names no file (it is empty or ends in '/')";
        return std::nullopt;
    }
    // The root: the text before the first field, up to its last slash.
    std::string prefix;
    // Only text up to a slash counts: "/photos/out/img%Y" gives "/photos/out", and "%Y/a" gives
    // ".".
    std::string root;
    for (const Piece& piece : p.pieces_) {
        if (piece.kind == Kind::Text)
            prefix += piece.text;
        else if (piece.kind == Kind::Slash) {
            prefix += '/';
            root = prefix;
        } else
            break;
    }
    // The size test keeps the lone slash of an absolute pattern such as "/%Y".
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root.empty()) root = ".";
    p.root_ = std::filesystem::path(root).lexically_normal();
    if (p.root_.empty()) p.root_ = ".";
    return p;
}

std::optional<std::filesystem::path> Pattern::Expand(const NameSource& source, unsigned counter,
                                                     std::string* error) const {
    const std::tm tm = ToTm(source.clock);
    // Counter 0 is the first try and adds nothing; 2 adds "-2".
    const std::string counterText = counter == 0 ? "" : "-" + std::to_string(counter);
    std::vector<std::string> components;
    std::string current;
    bool fromFile = false;  // the current component holds a value taken from the file
    // Remembered here because endComponent drops empty components, and the one before a leading
    // slash is empty.
    bool absolute = !pieces_.empty() && pieces_.front().kind == Kind::Slash;
    auto endComponent = [&]() -> bool {
        // Emptiness is an error only when a file's value is involved. From the pattern's own text
        // it is dropped, so "a//b" gives the components a and b.
        if (fromFile && Unusable(current)) {
            *error = "the name '" + current + "' made from the file's values is not usable";
            return false;
        }
        if (!current.empty()) components.push_back(current);
        current.clear();
        fromFile = false;
        return true;
    };
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& piece = pieces_[i];
        switch (piece.kind) {
            case Kind::Slash:
                if (!endComponent()) return std::nullopt;
                break;
            case Kind::Text:
                current += piece.text;
                break;
            case Kind::Time: {
                char text[64];
                // strftime returns 0 when the result is empty or does not fit; the field then adds
                // nothing.
                const std::size_t n = std::strftime(text, sizeof text, piece.text.c_str(), &tm);
                current += SanitizeComponentText(std::string_view(text, n));
                break;
            }
            case Kind::Extension:
                // "NAME.%e" of a file without an extension: no dot left hanging.
                if (source.extension.empty() && !current.empty() && current.back() == '.')
                    current.pop_back();
                current += SanitizeComponentText(source.extension);
                fromFile = true;
                break;
            case Kind::BaseName:
                current += SanitizeComponentText(source.baseName);
                fromFile = true;
                break;
            case Kind::Counter:
                current += counterText;
                break;
            case Kind::Field: {
                std::optional<std::string> value =
                    source.field ? source.field(piece.text) : std::nullopt;
                std::string clean = value ? SanitizeComponentText(*value) : std::string();
                // A field that is missing or blank after cleaning still gives a name. The
                // component is marked as from the file all the same, since the value could be
                // "..".
                current += clean.empty() ? "unknown" : clean;
                fromFile = true;
                break;
            }
        }
    }
    // The last component has no slash after it, so it gets the same check here.
    if (fromFile && Unusable(current)) {
        *error = "the name '" + current + "' made from the file's values is not usable";
        return std::nullopt;
    }
    // This can happen with a pattern such as "%c" alone, whose counter text is empty at 0.
    if (current.empty()) {
        *error = "the pattern gives an empty file name";
        return std::nullopt;
    }
    // Without %c the pattern has no place for the counter, so it goes before the last dot: "a.jpg"
    // with 2 becomes "a-2.jpg". A name with no dot, or only a leading one, gets it at the end:
    // ".env" becomes ".env-2".
    if (!hasCounter_ && counter != 0) {
        const std::size_t dot = current.rfind('.');
        if (dot == std::string::npos || dot == 0)
            current += counterText;
        else
            current.insert(dot, counterText);
    }
    components.push_back(current);
    // Appending an absolute path would discard what came before. No component can be one, as
    // slashes were split off by Parse or replaced in the values.
    std::filesystem::path out = absolute ? std::filesystem::path("/") : std::filesystem::path();
    for (const std::string& c : components)
        out /= c;
    return out;
}

}  // namespace ipOrganizeNs
