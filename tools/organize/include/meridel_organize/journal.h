// The journal of an organize run: JSON Lines, one line per folder made and per file moved or
// copied, each written and flushed to disk before the step it records, so that a run stopped at
// any point can be undone. Undo walks it backwards, never replacing a file.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meridel_organize/mover.h"

namespace ipOrganizeNs {

struct JournalEntry {
    enum class Kind { Folder, Move, Copy };
    Kind kind = Kind::Move;
    std::filesystem::path from;  // Folder: the folder made
    std::filesystem::path to;
    FileDigest digest;  // Move, Copy: the original's size and SHA-256
};

// One JSON line (paths absolute; a name that is not UTF-8 is kept byte for byte as hex).
std::string JournalLine(const JournalEntry& entry);
// nullopt with *error on a line that is not an entry.
std::optional<JournalEntry> ParseJournalLine(const std::string& line, std::string* error);

// ROOT/.meridel-organize-YYYYmmdd-HHMMSS.jsonl for a run started at `started` (local time).
std::filesystem::path DefaultJournalPath(const std::filesystem::path& root, std::time_t started);

class JournalWriter {
  public:
    // Creates the journal; never opens an existing file. With pickFree, "-2", "-3", ... are
    // added to the name until one is free.
    static std::unique_ptr<JournalWriter> Create(const std::filesystem::path& path, bool pickFree,
                                                 std::string* error);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes the line and flushes it to disk; false with *error when it cannot.
    bool Append(const JournalEntry& entry, std::string* error);

  private:
    JournalWriter(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::filesystem::path path_;
};

// Every entry of a journal; false with *error naming the line that is not one. A last line cut
// short (a run stopped while writing it) is ignored: its step never began.
bool ReadJournal(const std::filesystem::path& path, std::vector<JournalEntry>* entries,
                 std::string* error);

// What undo did with one entry.
struct UndoStep {
    enum class Outcome { Restored, Removed, Nothing, Left };
    Outcome outcome = Outcome::Nothing;
    const JournalEntry* entry = nullptr;
    std::string message;  // why it was left, or what nothing means
};

// Undoes the entries, last first: a moved file back to where it was (never onto an existing
// file), a copy removed when it still holds the original's bytes, a folder made removed when it is
// empty. report is called for each entry as it is handled.
void Undo(const std::vector<JournalEntry>& entries,
          const std::function<void(const UndoStep&)>& report);

}  // namespace ipOrganizeNs
