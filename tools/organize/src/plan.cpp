/*
 * Plans where files go, without moving any. GroupFiles gathers each file with the movie of the
 * same stem and the XMP sidecars found beside it; Place then gives every group that can be placed
 * one common new name. Between the two calls the groups' facts have to be filled in, since Place
 * takes the time and the field values from them. A group that cannot be placed keeps the reason in
 * left, which Place also takes as a sign to pass over it.
 */
#include "meridel_organize/plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

namespace ipOrganizeNs {
namespace {

namespace fs = std::filesystem;

// Past this many collisions of one name the group is left (a pattern without enough fields).
constexpr unsigned kMaxCounter = 9999;

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ".JPG" -> "jpg"
std::string ExtensionOf(const fs::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    return ext;
}

// A path's absolute, normal spelling, to compare paths by; the working folder read once.
class Keys {
  public:
    // With the error code the call does not throw. If the working folder cannot be read, cwd_
    // stays empty and relative paths are compared as they are given.
    Keys() {
        std::error_code ec;
        cwd_ = fs::current_path(ec);
    }
    std::string operator()(const fs::path& path) const {
        // Works on the spelling alone and does not resolve symbolic links: with the working folder
        // /w, "./a/../b.jpg" becomes "/w/b.jpg".
        return (path.is_absolute() || cwd_.empty() ? path : cwd_ / path)
            .lexically_normal()
            .string();
    }

  private:
    fs::path cwd_;
};

// The names in a folder, read once per folder.
class FolderNames {
  public:
    explicit FolderNames(const Keys& keys) : keyOf(keys) {}
    // The reference stays valid while further folders are added, because a std::map does not move
    // its entries. A folder that cannot be read gives an empty list, which is remembered too.
    const std::vector<std::string>& of(const fs::path& folder) {
        auto [it, added] = names_.try_emplace(keyOf(folder.empty() ? fs::path(".") : folder));
        if (added) {
            std::error_code ec;
            for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, ec), end;
                 !ec && entry != end; entry.increment(ec))
                it->second.push_back(entry->path().filename().string());
            // A folder listing has no fixed order. Sorting makes the choice the same in each run
            // when both "a.XMP" and "a.xmp" exist: the capitals come first.
            std::sort(it->second.begin(), it->second.end());
        }
        return it->second;
    }

  private:
    // Held by reference, so the Keys object has to outlive this one.
    const Keys& keyOf;
    std::map<std::string, std::vector<std::string>> names_;
};

// The folder's file named NAME + ".xmp" in any case of "xmp", if there is one.
std::optional<std::string> SidecarNamed(const std::vector<std::string>& names,
                                        const std::string& name) {
    for (const std::string& candidate : names)
        if (candidate.size() == name.size() + 4 && candidate.compare(0, name.size(), name) == 0 &&
            Lower(candidate.substr(name.size())) == ".xmp")
            return candidate;
    return std::nullopt;
}

// sidecarOf is the index, within the group, of the member whose full name the sidecar carries; -1
// marks a member that follows no other in this way.
Member MakeMember(const fs::path& path, const std::string& display, Role role, int sidecarOf = -1) {
    Member m;
    m.from = path;
    m.display = display;
    m.role = role;
    m.sidecarOf = sidecarOf;
    return m;
}

// SameFile means that the destination is already the file to be moved; Unusable means that trying
// another counter would not help.
enum class Free { Yes, Taken, SameFile, Unusable };

// Whether dest can be created; Unusable with *why when a folder on its way is a file or the
// path cannot be looked at.
Free CheckFree(const fs::path& dest, const fs::path& from, std::string* why) {
    struct stat d {};
    // lstat sees a symbolic link itself, so even a link that points nowhere counts as taken.
    if (::lstat(dest.c_str(), &d) != 0) {
        // A missing folder on the way gives ENOENT as well, so a destination in a folder not yet
        // made is free.
        if (errno == ENOENT) return Free::Yes;
        if (errno == ENOTDIR) {
            // ENOTDIR does not say which part of the path is in the way, so the parents are
            // searched from the deepest up to name it.
            for (fs::path p = dest.parent_path(); !p.empty() && p != p.parent_path();
                 p = p.parent_path())
                if (struct stat st{}; ::lstat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                    *why = p.string() + ": not a folder";
                    return Free::Unusable;
                }
        }
        *why = dest.string() + ": " + std::strerror(errno);
        return Free::Unusable;
    }
    struct stat f {};
    // Equal device and inode numbers mean one file, however the two paths are spelled.
    if (::lstat(from.c_str(), &f) == 0 && f.st_dev == d.st_dev && f.st_ino == d.st_ino)
        return Free::SameFile;
    return Free::Taken;
}

}  // namespace

const char* RoleName(Role role) {
    switch (role) {
        case Role::Pair:
            return "pair";
        case Role::Sidecar:
            return "sidecar";
        case Role::File:
            break;
    }
    return "file";
}

bool IsMovieName(const fs::path& path) {
    static const std::set<std::string> kMovies = {"mov", "mp4", "m4v", "3gp", "3g2"};
    return kMovies.count(Lower(ExtensionOf(path))) != 0;
}

bool IsSidecarName(const fs::path& path) {
    return Lower(ExtensionOf(path)) == "xmp";
}

// Works in three passes: stills, then movies, then sidecars. Each pass relies on the groups left
// by the one before, and the order of the input is restored at the end.
Grouping GroupFiles(const std::vector<SourceFile>& files) {
    Grouping out;
    const Keys keyOf;
    FolderNames folders(keyOf);
    std::vector<std::size_t> givenAt;  // per group: where its file is in files
    // (folder, stem) -> the group whose file owns NAME.xmp and takes a movie of that name.
    std::map<std::pair<std::string, std::string>, std::size_t> byStem;
    // Two files match when folder and stem agree: with the working folder /w, "a/x.jpg" and
    // "a/x.mov" both give ("/w/a", "x").
    auto stemKey = [&keyOf](const fs::path& p) {
        return std::make_pair(keyOf(p.parent_path().empty() ? fs::path(".") : p.parent_path()),
                              p.stem().string());
    };
    // Stills first, so that a movie finds its still whatever the order given.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SourceFile& f = files[i];
        if (IsSidecarName(f.path) || IsMovieName(f.path)) continue;
        givenAt.push_back(i);
        Group group;
        group.members.push_back(MakeMember(f.path, f.display, Role::File));
        // try_emplace keeps the first entry: with x.jpg given before x.png, both get a group, but
        // x.jpg owns the stem.
        byStem.try_emplace(stemKey(f.path), out.groups.size());
        out.groups.push_back(std::move(group));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SourceFile& f = files[i];
        if (!IsMovieName(f.path)) continue;
        auto owner = byStem.find(stemKey(f.path));
        // A movie whose still already has a pair starts a group of its own.
        if (owner != byStem.end() && !out.groups[owner->second].hasPair()) {
            Member pair = MakeMember(f.path, f.display, Role::Pair);
            auto& members = out.groups[owner->second].members;
            // The pair goes right behind the file at index 0. No sidecar has been added yet, so no
            // stored index shifts.
            members.insert(members.begin() + 1, pair);
            continue;
        }
        givenAt.push_back(i);
        Group group;
        group.members.push_back(MakeMember(f.path, f.display, Role::File));
        byStem.try_emplace(stemKey(f.path), out.groups.size());
        out.groups.push_back(std::move(group));
    }

    // Sidecars from the folders' listings, each joining one group only.
    std::set<std::string> claimed;
    for (std::size_t g = 0; g < out.groups.size(); ++g) {
        Group& group = out.groups[g];
        // Taken before sidecars are appended, so that the loop below does not look for sidecars of
        // sidecars.
        const std::size_t fileCount = group.members.size();
        auto add = [&](const fs::path& folder, const std::string& name, int sidecarOf,
                       const std::string& displayFolder) {
            const fs::path path = folder / name;
            // The first group to claim a path keeps it; a second attempt adds nothing.
            if (!claimed.insert(keyOf(path)).second) return;
            group.members.push_back(
                MakeMember(path, displayFolder.empty() ? name : displayFolder + "/" + name,
                           Role::Sidecar, sidecarOf));
        };
        for (std::size_t m = 0; m < fileCount; ++m) {
            // A copy: add() grows the members.
            const fs::path from = group.members[m].from;
            const fs::path folder = from.parent_path();
            const std::string displayFolder =
                fs::path(group.members[m].display).parent_path().string();
            const auto& names = folders.of(folder);
            // The full-name form, such as x.jpg.xmp, belongs to exactly this member, and its index
            // is recorded.
            if (auto name = SidecarNamed(names, from.filename().string()))
                add(folder, *name, static_cast<int>(m), displayFolder);
            // The short form x.xmp is looked up only for the group's first file, and only in the
            // group that owns the stem. With x.jpg and x.png it therefore goes to the first one
            // given.
            if (m == 0) {
                auto owner = byStem.find(stemKey(from));
                if (owner != byStem.end() && owner->second == g)
                    if (auto name = SidecarNamed(names, from.stem().string()))
                        add(folder, *name, -1, displayFolder);
            }
        }
    }
    // Back to the order given.
    std::vector<std::size_t> order(out.groups.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // givenAt runs parallel to out.groups. For the input a.mov, b.jpg the groups were made as b
    // (1), a (0), and sorting by these positions puts a first again.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return givenAt[a] < givenAt[b]; });
    std::vector<Group> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(out.groups[i]));
    out.groups = std::move(sorted);
    // A sidecar in the input does not form a group. If a group claimed it above, it is already a
    // member there; otherwise it is reported here.
    for (const SourceFile& f : files)
        if (IsSidecarName(f.path) && claimed.count(keyOf(f.path)) == 0)
            out.left.push_back({f.display, "a sidecar whose file is not given: it moves with it"});
    return out;
}

void Place(std::vector<Group>* groups, const Pattern& pattern, const PlaceOptions& options) {
    const Keys keyOf;
    // Names handed out so far in this call. Nothing has been moved yet, so the disk cannot show
    // them.
    std::set<std::string> claimed;
    for (Group& group : *groups) {
        if (!group.left.empty()) continue;
        if (!group.facts.error.empty()) {
            group.left = group.facts.error;
            continue;
        }
        // The file's own capture time wins over that of its paired movie; the modification time is
        // used only when the option allows it.
        std::optional<ClockReading> clock;
        if (group.facts.capture) {
            clock = group.facts.capture;
            group.timeSource = "capture time";
        } else if (group.pairFacts && group.pairFacts->capture) {
            clock = group.pairFacts->capture;
            group.timeSource = "movie capture time";
        } else if (options.fallbackModified && group.facts.modified) {
            clock = group.facts.modified;
            group.timeSource = "modification time";
        }
        if (!clock) {
            group.left = options.fallbackModified
                             ? "no capture time and no modification time"
                             : "no capture time (--fallback mtime takes the file's modification "
                               "time)";
            continue;
        }
        const Member& file = group.members[0];
        NameSource source;
        source.clock = *clock;
        source.extension = ExtensionOf(file.from);
        source.baseName = file.from.stem().string();
        const FileFacts& facts = group.facts;
        // Refers to the group's facts, which outlive source in this loop. For nullopt, Expand
        // writes "unknown".
        source.field = [&facts](const std::string& name) -> std::optional<std::string> {
            auto it = facts.fields.find(name);
            return it == facts.fields.end() ? std::nullopt : it->second;
        };

        // dests and same run parallel to the members and are copied into them only when the whole
        // group has found its place.
        std::vector<fs::path> dests(group.members.size());
        std::vector<bool> same(group.members.size());
        bool placed = false;
        // All members have to be free under the same counter. If x.jpg is free but its movie's
        // x.mov is taken, the whole group goes on to x-1, so that the names still belong together.
        for (unsigned counter = 0; counter <= kMaxCounter && group.left.empty(); ++counter) {
            std::string error;
            std::optional<fs::path> dest = pattern.Expand(source, counter, &error);
            if (!dest) {
                group.left = error;
                break;
            }
            const fs::path folder = dest->parent_path();
            const std::string stem = dest->stem().string();
            bool free = true;
            for (std::size_t m = 0; m < group.members.size() && free; ++m) {
                const Member& member = group.members[m];
                switch (member.role) {
                    case Role::File:
                        dests[m] = *dest;
                        break;
                    case Role::Pair:
                        dests[m] = folder / (stem + member.from.extension().string());
                        break;
                    case Role::Sidecar:
                        // dests[sidecarOf] is already set, because the file and its pair stand
                        // before the sidecars. For the destination x.jpg, a sidecar with -1
                        // becomes x.xmp, and one that follows member 0 becomes x.jpg.xmp.
                        dests[m] = member.sidecarOf < 0
                                       ? folder / (stem + member.from.extension().string())
                                       : folder / (dests[member.sidecarOf].filename().string() +
                                                   member.from.extension().string());
                        break;
                }
                // A name this run gave away needs no look at the disk.
                if (claimed.count(keyOf(dests[m])) != 0) {
                    free = false;
                    break;
                }
                std::string why;
                const Free state = CheckFree(dests[m], member.from, &why);
                if (state == Free::Unusable) {
                    // Filling left also ends the counter loop, since the same folder would be in
                    // the way for the next number.
                    group.left = why;
                    group.leftFails = true;
                    free = false;
                    break;
                }
                same[m] = state == Free::SameFile;
                // A member that already has the wanted name counts as free, so it is not pushed on
                // to a counter by itself.
                free = state != Free::Taken;
            }
            if (free) {
                placed = true;
                break;
            }
        }
        if (!group.left.empty()) continue;
        if (!placed) {
            group.left = "every name up to counter " + std::to_string(kMaxCounter) + " is taken";
            // Set here and for an unusable path, but not for a missing time or a name the pattern
            // cannot make.
            group.leftFails = true;
            continue;
        }
        for (std::size_t m = 0; m < group.members.size(); ++m) {
            group.members[m].to = dests[m];
            group.members[m].inPlace = same[m];
            // Claimed only after the group is settled, so names from tries that were given up stay
            // open to later groups.
            claimed.insert(keyOf(dests[m]));
        }
    }
}

}  // namespace ipOrganizeNs
