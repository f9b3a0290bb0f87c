// The plan of `meridel organize`: which files move together (a file, its XMP sidecars and a
// live-photo pair's movie), and where each goes, without overwriting anything.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "meridel_organize/pattern.h"

namespace ipOrganizeNs {

// What the planner needs to know of a file that gives a group its destination.
struct FileFacts {
    std::string error;                     // the file could not be read: the group is left
    std::optional<ClockReading> capture;   // the capture time as `info` reports it
    std::optional<ClockReading> modified;  // the file's modification time, local clock
    // The ${name} fields of the pattern: a value, or nullopt when the file has none.
    std::map<std::string, std::optional<std::string>> fields;
};

enum class Role {
    File,     // the file the destination is made for
    Pair,     // a live-photo pair's movie: the file's destination with its own extension
    Sidecar,  // NAME.xmp or NAME.EXT.xmp beside the file
};
const char* RoleName(Role role);

struct Member {
    std::filesystem::path from;
    std::string display;  // as given, or as found below a folder given
    Role role = Role::File;
    // A sidecar: the index of the member whose whole name it extends (NAME.EXT.xmp), or -1
    // for NAME.xmp, which takes the group's destination name.
    int sidecarOf = -1;
    std::filesystem::path to;  // set by Place
    bool inPlace = false;      // already at its destination: nothing to do
};

struct Group {
    std::vector<Member> members;         // members[0] is the file; a pair's movie comes next if any
    FileFacts facts;                     // of members[0]
    std::optional<FileFacts> pairFacts;  // of the pair's movie, when there is one
    std::string left;                    // why the group stays where it is; empty when placed
    bool leftFails = false;  // left for a reason that fails the run (the destination is unusable)
    std::string timeSource;  // "capture time", "movie capture time", "modification time"
    bool hasPair() const { return members.size() > 1 && members[1].role == Role::Pair; }
};

struct SourceFile {
    std::filesystem::path path;
    std::string display;
};

// A file given that moves only with another ("a sidecar: it moves with its file").
struct LeftFile {
    std::string display;
    std::string why;
};

struct Grouping {
    std::vector<Group> groups;
    std::vector<LeftFile> left;
};

// Movies by extension (mov, mp4, m4v, 3gp, 3g2), any case.
bool IsMovieName(const std::filesystem::path& path);
bool IsSidecarName(const std::filesystem::path& path);

// Groups the files given: each file's sidecars (NAME.EXT.xmp, and NAME.xmp for the first file of
// that name) and, for a still, a movie of the same name in the same folder that is also given,
// join it. Sidecars are looked for in the file's folder whether given or not; a sidecar given
// whose file is not given is left.
Grouping GroupFiles(const std::vector<SourceFile>& files);

struct PlaceOptions {
    bool fallbackModified = false;  // a group with no capture time takes its file's mtime
};

// Gives each group with a time its destinations (or a reason in left). A destination never
// names an existing file (unless it is that very file: in place) nor one another group was
// given; the counter goes up until every member's destination is free.
void Place(std::vector<Group>* groups, const Pattern& pattern, const PlaceOptions& options);

}  // namespace ipOrganizeNs
