// Destination patterns of `meridel organize`: 'DEST/%Y/%m/%Y%m%d-%H%M%S.%e'. strftime fields
// take the capture clock's reading; %e is the file's extension, %f its base name, %c the
// collision counter, ${name} a field of the file's info report. A value taken from the file can
// never change the folder structure: '/' and NUL become '_', and a folder or file name that comes
// out empty, "." or ".." is refused.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meridel_track/clock_fields.h"

namespace ipOrganizeNs {

// A clock reading, as the camera wrote it (no zone).
using ClockReading = ipTrackNs::ClockFields;

// What one file gives the pattern.
struct NameSource {
    ClockReading clock;
    std::string extension;  // without the dot, as the file's name spells it
    std::string baseName;   // the name without its last extension
    // ${name}: the value, or nullopt when the file has none (then "unknown").
    std::function<std::optional<std::string>(const std::string& name)> field;
};

class Pattern {
  public:
    // nullopt with *error on an unknown %-field, an unclosed ${, an empty ${} or a pattern that
    // names no file (ends in '/').
    static std::optional<Pattern> Parse(std::string_view text, std::string* error);

    // The folder every destination lies in: the leading folders without a field ("." if none).
    const std::filesystem::path& root() const { return root_; }
    bool hasCounter() const { return hasCounter_; }
    // The ${name} fields, in the order they appear.
    const std::vector<std::string>& fields() const { return fields_; }

    // The destination for a file; counter 0 is the first choice (%c empty), 1, 2, ... after a
    // collision. Without %c in the pattern a counter above 0 goes before the name's extension
    // as "-N". nullopt with *error when a name made from the file's values is unusable.
    std::optional<std::filesystem::path> Expand(const NameSource& source, unsigned counter,
                                                std::string* error) const;

  private:
    enum class Kind { Text, Time, Extension, BaseName, Counter, Field, Slash };
    struct Piece {
        Kind kind;
        std::string text;  // Text: the text; Time: the strftime spec; Field: the name
    };
    std::vector<Piece> pieces_;
    std::filesystem::path root_;
    bool hasCounter_ = false;
    std::vector<std::string> fields_;
};

// A value from a file made safe for one path component: '/', NUL and control characters become
// '_', blanks around it are dropped.
std::string SanitizeComponentText(std::string_view value);

}  // namespace ipOrganizeNs
