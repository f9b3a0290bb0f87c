/*
 * Compares two property snapshots by path and words the differences, and does the same for a whole
 * XMP packet, as one line of text each.
 */
#include "meridel_files/property_change.h"

#include "meridel_host/utf.h"

namespace ipFilesNs {

// Set and changed entries come first, in the order of after, then the removed ones. From {a=1,
// b=2} to {a=3, c=4} this gives changed a, set c, removed b.
std::vector<PropertyChange> CompareProperties(const PropertySnapshot& before,
                                              const PropertySnapshot& after) {
    using Kind = PropertyChange::Kind;
    std::vector<PropertyChange> changes;
    for (const auto& [path, value] : after) {
        const auto was = before.find(path);
        if (was == before.end())
            changes.push_back({Kind::Set, path, {}, value});
        else if (!(was->second == value))
            changes.push_back({Kind::Changed, path, was->second, value});
    }
    for (const auto& [path, value] : before)
        if (after.find(path) == after.end()) changes.push_back({Kind::Removed, path, value, {}});
    return changes;
}

// A removed property is named without its old value, which stays available in change.before.
std::string DescribeChange(const PropertyChange& change, const std::string& note) {
    const std::string path = ipHostNs::Utf8FromUtf16(change.path);
    std::string line;
    switch (change.kind) {
        case PropertyChange::Kind::Set:
            line = "set " + path + " = " + change.after.describe();
            break;
        case PropertyChange::Kind::Changed:
            line = "changed " + path + ": " + change.before.describe() + " -> " +
                   change.after.describe();
            break;
        case PropertyChange::Kind::Removed:
            line = "removed " + path;
            break;
    }
    if (!note.empty()) line += " (" + note + ")";
    return line;
}

std::string DescribePacketChange(const std::optional<std::string>& before,
                                 const std::optional<std::string>& after) {
    // Two absent packets are equal and give an empty text. An absent packet differs from an empty
    // one, so going from none to "" reads as set.
    if (before == after) return {};
    if (!after) return "removed the XMP packet";
    return before ? "replaced the XMP packet" : "set the XMP packet";
}

}  // namespace ipFilesNs
