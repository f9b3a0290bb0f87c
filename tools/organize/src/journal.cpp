/*
 * Turns the steps of an organize run into JSON Lines, reads them back and reverses them. On the
 * way out, JournalWriter::Append formats an entry with JournalLine and returns once it is flushed,
 * so a caller must append before it performs the step. On the way back, ReadJournal splits the
 * text into lines, ParseJournalLine rebuilds the entries, and Undo takes them in file order and
 * walks them from the end. Undo compares each entry with what is on disk now, since the last step
 * recorded may not have been carried out. PutPath and GetPath are a pair: a change to how one
 * spells a path must be made in the other.
 */
#include "meridel_organize/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

namespace ipOrganizeNs {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The lead byte gives the sequence length n, and 0 marks a byte that cannot start one, such as
// 0x80. For "caf" followed by the single byte 0xE9, 0xE9 >> 4 is 14, so n is 3; only one byte is
// left and the name is refused.
bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        // The length is checked before the continuation bytes are read, so the loop below stays
        // inside the string.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// JSON strings hold Unicode text, while a POSIX file name may be any bytes. A name that fails
// ValidUtf8 therefore goes under KEY_hex, two digits a byte: "caf" plus 0xE9 under "from" becomes
// "from_hex": "636166e9".
void PutPath(Json& line, const char* key, const fs::path& path) {
    const std::string text = path.string();
    if (ValidUtf8(text)) {
        line[key] = text;
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so that bytes from 0x80 up give an index of 0 to 15 after the shift rather than a
    // negative one.
    for (unsigned char c : text) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    line[std::string(key) + "_hex"] = hex;
}

// The plain key wins over KEY_hex when both are present. Hex must have an even length and
// lower-case digits, as PutPath writes it; anything else gives nullopt, which the caller reports
// as a missing path.
std::optional<fs::path> GetPath(const Json& line, const std::string& key) {
    if (auto it = line.find(key); it != line.end() && it->is_string())
        return fs::path(it->get<std::string>());
    auto it = line.find(key + "_hex");
    if (it == line.end() || !it->is_string()) return std::nullopt;
    const std::string hex = it->get<std::string>();
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int v = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const char h = hex[k];
            const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
            if (d < 0) return std::nullopt;
            // For "e9" v goes from 0 to 14, then to 14 * 16 + 9 = 233, the byte 0xE9.
            v = v * 16 + d;
        }
        bytes += static_cast<char>(v);
    }
    return fs::path(bytes);
}

// Undo may be run from another working directory, so a relative path in the journal would point
// elsewhere. If the absolute path cannot be formed, the path as given is normalised instead.
fs::path Absolute(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::absolute(path, ec);
    return (ec ? path : out).lexically_normal();
}

// lstat looks at the name itself, so a symbolic link counts as present even when its target is
// gone.
bool Exists(const fs::path& path, struct stat* st) {
    return ::lstat(path.c_str(), st) == 0;
}

}  // namespace

std::string JournalLine(const JournalEntry& entry) {
    Json line = Json::object();
    if (entry.kind == JournalEntry::Kind::Folder) {
        line["op"] = "mkdir";
        PutPath(line, "path", Absolute(entry.from));
    } else {
        line["op"] = entry.kind == JournalEntry::Kind::Copy ? "copy" : "move";
        PutPath(line, "from", Absolute(entry.from));
        PutPath(line, "to", Absolute(entry.to));
        line["size"] = entry.digest.size;
        line["sha256"] = entry.digest.sha256;
    }
    // dump() without an indent stays on one line and escapes a newline inside a file name, so the
    // only raw newline is the one that ends the entry. ReadJournal splits on it.
    return line.dump() + "\n";
}

std::optional<JournalEntry> ParseJournalLine(const std::string& text, std::string* error) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the check below.
    const Json line = Json::parse(text, nullptr, false);
    if (!line.is_object() || !line.contains("op") || !line["op"].is_string()) {
        *error = "not a journal line";
        return std::nullopt;
    }
    const std::string op = line["op"].get<std::string>();
    JournalEntry entry;
    if (op == "mkdir") {
        entry.kind = JournalEntry::Kind::Folder;
        std::optional<fs::path> path = GetPath(line, "path");
        if (!path) {
            *error = "a mkdir line without its path";
            return std::nullopt;
        }
        entry.from = *path;
        return entry;
    }
    if (op != "move" && op != "copy") {
        *error = "unknown op '" + op + "'";
        return std::nullopt;
    }
    entry.kind = op == "copy" ? JournalEntry::Kind::Copy : JournalEntry::Kind::Move;
    std::optional<fs::path> from = GetPath(line, "from"), to = GetPath(line, "to");
    // Presence and type are tested before any value is fetched: operator[] on a const object needs
    // an existing key, and get would throw on a wrong type. A negative or fractional size is
    // refused here.
    if (!from || !to || !line.contains("size") || !line["size"].is_number_unsigned() ||
        !line.contains("sha256") || !line["sha256"].is_string()) {
        *error = "a " + op + " line without from, to, size and sha256";
        return std::nullopt;
    }
    entry.from = *from;
    entry.to = *to;
    entry.digest.size = line["size"].get<std::uint64_t>();
    entry.digest.sha256 = line["sha256"].get<std::string>();
    return entry;
}

// The name has a resolution of one second, so two runs started within the same second get the same
// path; pickFree in Create separates them.
fs::path DefaultJournalPath(const fs::path& root, std::time_t started) {
    std::tm tm{};
    localtime_r(&started, &tm);
    char name[64];
    std::strftime(name, sizeof name, ".meridel-organize-%Y%m%d-%H%M%S.jsonl", &tm);
    return root / name;
}

// O_EXCL makes the test for an existing file and the creation one step, so two runs cannot both
// get the same name. With pickFree, "run.jsonl" is followed by "run-2.jsonl", "run-3.jsonl" and so
// on up to "-1000"; an error other than EEXIST ends the search at once.
std::unique_ptr<JournalWriter> JournalWriter::Create(const fs::path& path, bool pickFree,
                                                     std::string* error) {
    fs::path candidate = path;
    for (int n = 2;; ++n) {
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) return std::unique_ptr<JournalWriter>(new JournalWriter(fd, candidate));
        if (errno != EEXIST || !pickFree || n > 1000) {
            *error = candidate.string() + ": cannot create the journal: " + std::strerror(errno);
            return nullptr;
        }
        candidate = path.parent_path() /
                    (path.stem().string() + "-" + std::to_string(n) + path.extension().string());
    }
}

JournalWriter::~JournalWriter() {
    ::close(fd_);
}

bool JournalWriter::Append(const JournalEntry& entry, std::string* error) {
    const std::string line = JournalLine(entry);
    // write may take only part of the line or be interrupted by a signal, so the loop continues
    // from the bytes already accepted.
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = path_.string() + ": cannot write the journal: " + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Until this succeeds the line may exist only in the page cache, and a power cut could lose
    // the record of a step already done.
    if (::fdatasync(fd_) != 0) {
        *error = path_.string() + ": cannot flush the journal: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Entries are appended to *entries, which is not cleared first; on failure those read before the
// bad line remain in it. Empty lines are skipped but still counted, so the number in the message
// matches an editor's.
bool ReadJournal(const fs::path& path, std::vector<JournalEntry>* entries, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path.string() + ": cannot read the journal";
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = path.string() + ": cannot read the journal";
        return false;
    }
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const bool complete = end != std::string::npos;
        const std::string line = text.substr(at, complete ? end - at : std::string::npos);
        at = complete ? end + 1 : text.size();
        ++number;
        if (line.empty()) continue;
        std::string why;
        // A last line without its newline is still parsed and kept if it is whole; only one that
        // does not parse is dropped.
        std::optional<JournalEntry> entry = ParseJournalLine(line, &why);
        if (!entry) {
            if (!complete) break;  // cut short while it was written: its step never began
            *error = path.string() + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        entries->push_back(std::move(*entry));
    }
    return true;
}

void Undo(const std::vector<JournalEntry>& entries,
          const std::function<void(const UndoStep&)>& report) {
    // Going backwards empties a folder of the files moved into it before its own mkdir entry is
    // reached, and inner folders go before outer ones.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const JournalEntry& e = *it;
        UndoStep step;
        // Points into the caller's vector, so a step kept after report returns is usable only
        // while entries lives unchanged.
        step.entry = &e;
        auto done = [&](UndoStep::Outcome outcome, std::string message) {
            step.outcome = outcome;
            step.message = std::move(message);
            report(step);
        };
        struct stat to {
        }, from{};
        // rmdir itself refuses a folder with anything in it, so no separate check is needed that
        // could be outdated by the time of the removal.
        if (e.kind == JournalEntry::Kind::Folder) {
            if (::rmdir(e.from.c_str()) == 0)
                done(UndoStep::Outcome::Removed, "");
            else if (errno == ENOENT)
                done(UndoStep::Outcome::Nothing, "already gone");
            else if (errno == ENOTEMPTY || errno == EEXIST)
                done(UndoStep::Outcome::Left, "not empty: kept");
            else
                done(UndoStep::Outcome::Left, std::strerror(errno));
            continue;
        }
        const bool hasTo = Exists(e.to, &to);
        const bool hasFrom = Exists(e.from, &from);
        std::string error;
        // A file that cannot be read counts as not holding the original, so it is kept.
        auto holdsOriginal = [&](const fs::path& p) {
            std::string ignored;
            const std::optional<FileDigest> d = DigestFile(p, &ignored);
            return d && *d == e.digest;
        };
        if (e.kind == JournalEntry::Kind::Copy) {
            if (!hasTo)
                done(UndoStep::Outcome::Nothing, "the copy is not there");
            else if (!holdsOriginal(e.to))
                done(UndoStep::Outcome::Left, "the copy changed since: kept");
            else if (::unlink(e.to.c_str()) != 0)
                done(UndoStep::Outcome::Left, std::strerror(errno));
            else
                done(UndoStep::Outcome::Removed, "");
            continue;
        }
        // The four combinations of old and new name tell how far the move got. Only the old name:
        // the step was recorded but not carried out, or is already undone, so a second undo is
        // harmless here.
        if (!hasTo && hasFrom) {
            done(UndoStep::Outcome::Nothing, "never moved");
        } else if (!hasTo) {
            done(UndoStep::Outcome::Left, "the file is at neither path");
        } else if (hasFrom) {
            // Stopped between placing the new name and removing the old: one file with two names,
            // or a verified copy beside its original.
            const bool sameFile = to.st_dev == from.st_dev && to.st_ino == from.st_ino;
            // Two hard links to one inode need no digest. Separate files must both match the
            // recorded size and SHA-256 before the new one is removed, so that the bytes remain
            // under the old name.
            if (!sameFile && !(holdsOriginal(e.to) && holdsOriginal(e.from)))
                done(UndoStep::Outcome::Left, "both paths hold a file: kept");
            else if (::unlink(e.to.c_str()) != 0)
                done(UndoStep::Outcome::Left, std::strerror(errno));
            else
                done(UndoStep::Outcome::Restored, "");
        } else if (!MakeFolders(e.from.parent_path(), nullptr, &error)) {
            done(UndoStep::Outcome::Left, error);
        } else if (MoveResult r = MoveFile(e.to, e.from, false, nullptr); !r.ok) {
            done(UndoStep::Outcome::Left, r.error);
        } else {
            // MoveFile was given no expected digest, so a file edited since the run goes back with
            // its edits, unlike a changed copy, which is kept where it is.
            done(UndoStep::Outcome::Restored, "");
        }
    }
}

}  // namespace ipOrganizeNs
