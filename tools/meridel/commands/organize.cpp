// meridel organize PATH... --to 'DEST/%Y/%m/%Y%m%d-%H%M%S.%e' [--copy] [--fallback mtime]
//   [--dry-run] [--journal FILE]
// meridel organize --undo JOURNAL
// Moves (or copies) files into folders by capture time, with their XMP sidecars and live-photo
// pairs, never replacing a file; every run writes a journal that --undo walks back.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "command_support.h"
#include "commands/registry.h"
#include "info_rows.h"
#include "meridel_organize/journal.h"
#include "meridel_organize/mover.h"
#include "meridel_organize/pattern.h"
#include "meridel_organize/plan.h"
#include "meridel_track/clock_fields.h"
#include "worker_pool.h"

namespace meridel_tool {
namespace {

// The stderr text of a file: its name, then the message, unless the message (a worker's report
// read back from its JSON line, the mover's) names the file already.
std::string Named(const std::string& file, const std::string& message) {
    // Position 0 makes rfind test the start only. For "a.jpg", the message "a.jpg: cannot open"
    // stays as it is, while "cannot open" becomes "a.jpg: cannot open".
    if (message.rfind(file, 0) == 0) return message;
    return file + ": " + message;
}

namespace fs = std::filesystem;
using ipOrganizeNs::ClockReading;
using ipOrganizeNs::FileFacts;
using ipOrganizeNs::Group;
using ipOrganizeNs::Member;
using ipReportNs::Json;

// The QuickTime metadata key that holds the creation date as text, which MovieTime tries first.
constexpr std::u16string_view kCreationDateKey =
    u"/moov/meta/ilst['key:com.apple.quicktime.creationdate']";
// A count of seconds since 1904, not a text. MovieTime shifts it by kMovieEpoch.
constexpr std::u16string_view kMovieCreationTime = u"/moov/mvhd/CreationTime";
// Seconds from 1904-01-01 (the movie header's epoch) to 1970-01-01.
constexpr long long kMovieEpoch = 2082844800LL;

// Keeps the ASCII characters and drops the rest. MovieTime uses it on a date, whose digits and
// separators all survive.
std::string ToUtf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        if (c > 0 && c < 0x80) out += static_cast<char>(c);
    return out;
}

// Writes the form that ParseFacts reads back with ParseClockFields, such as "2024-05-01T09:07:03".
// The two must stay in step, or times are lost between worker and parent.
std::string ClockText(const ClockReading& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return text;
}

// Turns a Unix time into the wall clock of the zone the process runs in. The tm fields count years
// from 1900 and months from 0, so 124 and 4 become 2024 and 5.
std::optional<ClockReading> LocalClock(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return ClockReading{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                        tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

// A movie's own time when info gives none: the QuickTime creation date key (the camera's clock
// with its zone, read as written), else the movie header's creation time (UTC by the format)
// on the local clock of the zone the tool runs in.
std::optional<ClockReading> MovieTime(ipFilesNs::File& file) {
    ipHostNs::MetadataObject* metadata = file.Metadata();
    // A key that is there but does not parse does not end the search: control goes on to the
    // header time.
    if (std::optional<ipHostNs::Value> v = metadata->Find(kCreationDateKey);
        v && !v->strings().empty())
        if (auto clock = ipTrackNs::ParseClockFields(ToUtf8(v->strings()[0]))) return clock;
    // Compared while still unsigned, before the subtraction. A zero, as in an unset header, or any
    // time up to 1970 is refused. A value of 2082844860 leaves 60, one minute past the Unix epoch.
    if (std::optional<ipHostNs::Value> v = metadata->Find(kMovieCreationTime);
        v && !v->numbers().empty() && v->numbers()[0] > static_cast<std::uint64_t>(kMovieEpoch))
        return LocalClock(
            static_cast<std::time_t>(static_cast<long long>(v->numbers()[0]) - kMovieEpoch));
    return std::nullopt;
}

// The facts of one file as a JSON line, so that they can come back from a worker process.
std::string FactsLine(const fs::path& path, const std::vector<std::string>& fields, bool modified) {
    Json out = Json::object();
    // All four keys exist from the start, even on the early return, because ParseFacts looks each
    // one up without asking whether it is there.
    out["error"] = nullptr;
    out["capture"] = nullptr;
    out["modified"] = nullptr;
    out["fields"] = Json::object();
    std::string error;
    std::unique_ptr<ipFilesNs::File> file = ipReportNs::OpenFile(path, {}, &error);
    if (!file) {
        out["error"] = error.empty() ? path.string() + ": cannot open" : error;
        return JsonLine(out);
    }
    const Json info = ipReportNs::Info(SharedEngine(), *file);
    std::optional<ClockReading> capture;
    if (info["capture_time"].is_string())
        capture = ipTrackNs::ParseClockFields(info["capture_time"].get<std::string>());
    // The movie's own fields are a second choice, tried only when info gave no readable time and
    // the file name is a movie's.
    if (!capture && ipOrganizeNs::IsMovieName(path)) capture = MovieTime(*file);
    if (capture) out["capture"] = ClockText(*capture);
    // The file system is asked only when --fallback mtime wants it. A failed stat leaves the key
    // null, and the file then simply has no modification time.
    if (struct stat st{}; modified && ::stat(path.c_str(), &st) == 0)
        if (auto clock = LocalClock(st.st_mtime)) out["modified"] = ClockText(*clock);
    for (const std::string& name : fields) {
        // An empty text becomes null, so a missing camera model arrives as "no value" and not as
        // an empty piece of a path.
        const std::string value = FieldText(info, name);
        out["fields"][name] = value.empty() ? Json() : Json(value);
    }
    return JsonLine(out);
}

// The reverse of FactsLine. Null entries become empty optionals, so placing can tell a missing
// value from a present one.
FileFacts ParseFacts(const std::string& line) {
    FileFacts facts;
    // With exceptions turned off, a damaged or empty line gives a discarded value. That is no
    // object, so it ends as an error on this file alone.
    const Json j = Json::parse(line, nullptr, false);
    if (!j.is_object()) {
        facts.error = "cannot be read";
        return facts;
    }
    if (j["error"].is_string()) facts.error = j["error"].get<std::string>();
    if (j["capture"].is_string())
        facts.capture = ipTrackNs::ParseClockFields(j["capture"].get<std::string>());
    if (j["modified"].is_string())
        facts.modified = ipTrackNs::ParseClockFields(j["modified"].get<std::string>());
    for (const auto& [name, value] : j["fields"].items())
        facts.fields[name] =
            value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
    return facts;
}

// Reads the facts of every group's file and pair movie, in worker processes when -j allows.
void ReadFacts(std::vector<Group>* groups, const std::vector<std::string>& fields, bool modified,
               unsigned jobs) {
    std::vector<BatchItem> items;
    // Runs parallel to items: items[i] belongs to group owner[i].first. Both must grow together.
    std::vector<std::pair<std::size_t, bool>> owner;  // group, is the pair's movie
    for (std::size_t g = 0; g < groups->size(); ++g) {
        const Group& group = (*groups)[g];
        // Relies on the order inside a group: members[0] is the main file and, when hasPair()
        // holds, members[1] is the pair's movie.
        for (std::size_t m = 0; m < (group.hasPair() ? 2u : 1u); ++m) {
            BatchItem item;
            item.display = group.members[m].display;
            item.path = group.members[m].from;
            items.push_back(std::move(item));
            owner.emplace_back(g, m == 1);
        }
    }
    // Sized before the workers start, so each result can be stored at its own index whatever order
    // they finish in.
    std::vector<std::string> lines(items.size());
    // The outcome's standard output text serves only to carry the facts line. It is kept in lines
    // and not printed.
    const ItemWork work = [&](const BatchItem& item, ipReportNs::Timings*) {
        ItemOutcome outcome;
        outcome.stdoutText = FactsLine(item.path, fields, modified);
        return outcome;
    };
    ipReportNs::Timings timings;
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    // No more workers than files: 8 jobs for 3 files become 3. With no files this gives 0, and the
    // loop below has nothing to do.
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, items.size()));
    // One job, or workers that could not be used, means reading here in turn. That loop fills
    // every line again, so results from a broken attempt do not matter.
    if (jobs <= 1 || !RunInWorkerProcesses(
                         items, jobs, work,
                         [&](std::size_t index, ItemOutcome outcome) {
                             lines[index] = std::move(outcome.stdoutText);
                         },
                         [] {}, &timings)) {
        for (std::size_t i = 0; i < items.size(); ++i)
            lines[i] = work(items[i], &timings).stdoutText;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        FileFacts facts = ParseFacts(lines[i]);
        // An empty line means that no facts came back. This replaces ParseFacts' general message
        // with one that names the file.
        if (lines[i].empty()) facts.error = items[i].display + ": cannot be read";
        Group& group = (*groups)[owner[i].first];
        if (owner[i].second)
            group.pairFacts = std::move(facts);
        else
            group.facts = std::move(facts);
    }
}

// Matches the fixed start and end of the default journal name and leaves the time between them
// open.
bool IsJournalName(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.starts_with(".meridel-organize-") && name.ends_with(".jsonl");
}

// The counts mix units: moved, companions and inPlace go up per member, left goes up once per
// group or input file, and failed can do either.
struct Counts {
    std::size_t moved = 0, companions = 0, inPlace = 0, left = 0, failed = 0;
};

// Written by length, so the text is neither scanned for a terminator nor taken as a format.
void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}
void PrintErr(const std::string& text) {
    // Flushing first keeps messages in order with the lines printed before them when both streams
    // go to one place.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// The part of the flags that RunGroup and MemberJson need, separate from the parsed command line.
struct Settings {
    bool copy = false;
    bool dryRun = false;
    bool json = false;
    bool quiet = false;
    std::string journal;  // shown in the JSON lines; empty for a dry run
};

// Describes the plan for one member, with ok true and done false. RunGroup prints it unchanged for
// a dry run or a file in place, and otherwise sets done or the error once the move is over.
Json MemberJson(const Member& member, const Group& group, const Settings& s) {
    Json line = Json::object();
    line["file"] = member.display;
    line["ok"] = true;
    line["error"] = nullptr;
    line["role"] = ipOrganizeNs::RoleName(member.role);
    line["to"] = member.to.string();
    line["time_source"] = group.timeSource;
    line["action"] = member.inPlace ? "in place" : s.copy ? "copy" : "move";
    line["dry_run"] = s.dryRun;
    line["done"] = false;
    line["journal"] = s.journal.empty() ? Json() : Json(s.journal);
    return line;
}

// The reason stands under "left" in both cases, and under "error" only for a failure, so a script
// can test ok alone.
Json LeftJson(const std::string& display, const std::string& why, bool failed) {
    Json line = Json::object();
    line["file"] = display;
    line["ok"] = !failed;
    line["error"] = failed ? Json(why) : Json();
    line["left"] = why;
    return line;
}

// Runs one group's moves (or, dry, prints them).
void RunGroup(const Group& group, const Settings& s, ipOrganizeNs::JournalWriter* journal,
              Counts* counts) {
    if (!group.left.empty()) {
        // A file that cannot be read or placed fails; one without a time is left as asked.
        const bool failed = !group.facts.error.empty() || group.leftFails;
        // Raised once for the whole group, though the loop below names each member.
        ++(failed ? counts->failed : counts->left);
        for (const Member& member : group.members) {
            if (s.json) Print(JsonLine(LeftJson(member.display, group.left, failed)));
            // Failures reach standard error even with --json or --quiet. A file merely left is
            // told there only when neither is set.
            if (failed || (!s.json && !s.quiet))
                PrintErr("meridel: " +
                         Named(member.display, (failed ? "" : "left: ") + group.left) + "\n");
        }
        return;
    }
    for (const Member& member : group.members) {
        Json line = MemberJson(member, group, s);
        const std::string arrow = member.display + " -> " + member.to.string();
        // Tested before the dry run, so a file that is already where it belongs is reported the
        // same way in both.
        if (member.inPlace) {
            ++counts->inPlace;
            if (s.json)
                Print(JsonLine(line));
            else if (!s.quiet)
                Print(member.display + ": in place\n");
            continue;
        }
        // A dry run has to leave the loop here, because journal is null then and the code below
        // uses it.
        if (s.dryRun) {
            if (s.json)
                Print(JsonLine(line));
            else
                Print(arrow + "\n");
            ++(member.role == ipOrganizeNs::Role::File ? counts->moved : counts->companions);
            continue;
        }
        std::string error;
        // Handed to MakeFolders so that new folders enter the journal as well, which lets an undo
        // remove them. A failed append returns false and leaves its reason in error.
        auto recordFolder = [&](const fs::path& folder) {
            ipOrganizeNs::JournalEntry entry;
            entry.kind = ipOrganizeNs::JournalEntry::Kind::Folder;
            entry.from = folder;
            return journal->Append(entry, &error);
        };
        ipOrganizeNs::MoveResult result;
        // The order matters: folders, digest, journal entry, then the move. Each step runs only
        // when the one before it worked. The failing branches set just the error text and rely on
        // a new MoveResult not being ok.
        if (!ipOrganizeNs::MakeFolders(member.to.parent_path(), recordFolder, &error)) {
            result.error = error;
        } else if (std::optional<ipOrganizeNs::FileDigest> digest =
                       ipOrganizeNs::DigestFile(member.from, &error);
                   !digest) {
            result.error = error;
        } else {
            ipOrganizeNs::JournalEntry entry;
            entry.kind = s.copy ? ipOrganizeNs::JournalEntry::Kind::Copy
                                : ipOrganizeNs::JournalEntry::Kind::Move;
            entry.from = member.from;
            entry.to = member.to;
            entry.digest = *digest;
            // The entry is written before the file moves. A run that stops in between leaves an
            // entry with nothing to undo, while the other order could leave a moved file that no
            // journal knows. If the entry cannot be written, the file stays.
            if (!journal->Append(entry, &error))
                result.error = error;
            else
                result = ipOrganizeNs::MoveFile(member.from, member.to, s.copy, &*digest);
        }
        if (!result.ok) {
            ++counts->failed;
            // The plan was made earlier, so the destination may have been taken since. Such a file
            // is reported as a failure and nothing is replaced.
            const std::string why = result.taken ? member.to.string() +
                                                       " appeared meanwhile: not replaced, "
                                                       "the file stays"
                                                 : result.error;
            if (s.json) {
                line["ok"] = false;
                line["error"] = why;
                Print(JsonLine(line));
            }
            PrintErr("meridel: " + Named(member.display, why) + "\n");
            // Goes on with the next member, so a failed sidecar does not undo the move of its main
            // file.
            continue;
        }
        // Counted only after success here, unlike in the dry run, where the plan itself is
        // counted.
        ++(member.role == ipOrganizeNs::Role::File ? counts->moved : counts->companions);
        line["done"] = true;
        if (s.json)
            Print(JsonLine(line));
        else if (!s.quiet)
            Print(arrow + (result.copied && !s.copy ? " (copied across file systems)" : "") + "\n");
    }
}

// Reads the journal, lets Undo work through the entries and reports each step through the
// callback. A journal that cannot be read is a usage error, and nothing has been changed by then.
int RunUndo(const std::string& path, bool json, bool quiet) {
    std::vector<ipOrganizeNs::JournalEntry> entries;
    std::string error;
    if (!ipOrganizeNs::ReadJournal(path, &entries, &error)) return UsageError(error);
    std::size_t restored = 0, left = 0;
    using Outcome = ipOrganizeNs::UndoStep::Outcome;
    ipOrganizeNs::Undo(entries, [&](const ipOrganizeNs::UndoStep& step) {
        const ipOrganizeNs::JournalEntry& e = *step.entry;
        const bool folder = e.kind == ipOrganizeNs::JournalEntry::Kind::Folder;
        // A folder entry holds its path in from. For a file, to is where the run put it and so
        // where it is now, and from is where it goes back.
        const std::string name = (folder ? e.from : e.to).string();
        const char* outcome = step.outcome == Outcome::Restored  ? "restored"
                              : step.outcome == Outcome::Removed ? "removed"
                              : step.outcome == Outcome::Left    ? "left"
                                                                 : "nothing to do";
        // A folder that stays counts as left too, but only files count as put back. One folder
        // left behind is therefore enough for the exit code to report a partial result.
        if (step.outcome == Outcome::Left) ++left;
        if (!folder && step.outcome != Outcome::Left && step.outcome != Outcome::Nothing)
            ++restored;
        if (json) {
            Json line = Json::object();
            line["file"] = name;
            // A step with nothing to do is a success, so only "left" turns ok false.
            line["ok"] = step.outcome != Outcome::Left;
            line["error"] = step.outcome == Outcome::Left ? Json(step.message) : Json();
            line["kind"] = folder                                             ? "folder"
                           : e.kind == ipOrganizeNs::JournalEntry::Kind::Copy ? "copy"
                                                                              : "move";
            line["outcome"] = outcome;
            line["to"] = folder ? Json() : Json(e.from.string());
            line["note"] = step.message.empty() ? Json() : Json(step.message);
            Print(JsonLine(line));
        } else if (step.outcome == Outcome::Left) {
            // Not subject to quiet, since the user must learn what was not put back.
            PrintErr("meridel: " + name + ": left: " + step.message + "\n");
        } else if (!quiet && step.outcome == Outcome::Restored) {
            Print(name + " -> " + e.from.string() + "\n");
        } else if (!quiet && step.outcome == Outcome::Removed) {
            Print(name + ": removed\n");
        }
    });
    // On standard error, so that --json output holds only JSON lines.
    if (!quiet) std::fprintf(stderr, "%zu files put back, %zu left\n", restored, left);
    return left == 0 ? kExitOk : kExitSomeFailed;
}

}  // namespace

// The callback handles undo first and returns. Otherwise it checks the pattern, collects and
// groups the files, reads their facts, places every group and only then opens a journal and moves.
// No file is moved before the whole plan exists.
void AddOrganizeCommand(CLI::App& app, int* exitCode) {
    struct Flags {
        BatchFlags batch;
        std::string to, fallback, journal, undo;
        bool copy = false, dryRun = false;
    };
    auto flags = std::make_shared<Flags>();
    CLI::App* command = app.add_subcommand(
        "organize", "move or copy files into folders by capture time, with their sidecars");
    // Neither PATH nor --to is marked as required, because --undo goes without them. The callback
    // checks for them instead.
    command->add_option("PATH", flags->batch.paths, "files or folders");
    command->add_option("--to", flags->to,
                        "PATTERN of each destination: strftime fields of the capture time (%Y "
                        "%m %d %H %M %S %j ...), %e the extension, %f the name without it, %c a "
                        "counter for names taken, ${make}, ${model} or another info --csv column, "
                        "%% a percent sign");
    command->add_flag("--copy", flags->copy, "copy the files; the originals stay");
    command->add_option("--fallback", flags->fallback,
                        "mtime: a file with no capture time takes its modification time");
    command->add_flag("--dry-run", flags->dryRun, "print the plan (FILE -> DESTINATION) only");
    command->add_option("--journal", flags->journal,
                        "FILE to write the journal to (default: the destination's fixed folder, "
                        ".meridel-organize-YYYYmmdd-HHMMSS.jsonl)");
    command->add_option("--undo", flags->undo,
                        "JOURNAL: put every file of that run back and remove the folders it made");
    AddBatchFlags(command, &flags->batch);
    command->callback([flags, exitCode] {
        const Flags& f = *flags;
        if (!f.undo.empty()) {
            // Undo takes everything from the journal, so flags that would shape a new run are
            // refused rather than silently ignored.
            if (!f.batch.paths.empty() || !f.to.empty() || f.copy || f.dryRun) {
                *exitCode = UsageError(
                    "organize --undo JOURNAL takes no paths, --to, --copy or "
                    "--dry-run");
                return;
            }
            *exitCode = RunUndo(f.undo, f.batch.json, f.batch.quiet);
            return;
        }
        if (f.batch.paths.empty() || f.to.empty()) {
            *exitCode = UsageError("organize: give PATH... and --to PATTERN (or --undo JOURNAL)");
            return;
        }
        if (!f.fallback.empty() && f.fallback != "mtime") {
            *exitCode = UsageError("--fallback: expected mtime");
            return;
        }
        std::string error;
        // Parsed before the folder walk, so a wrong pattern costs no time and touches nothing.
        std::optional<ipOrganizeNs::Pattern> pattern = ipOrganizeNs::Pattern::Parse(f.to, &error);
        if (!pattern) {
            *exitCode = UsageError("--to: " + error);
            return;
        }
        // The two iterators come from separate calls, so CsvColumns must return a reference to one
        // lasting container.
        const std::set<std::string> columns(CsvColumns().begin(), CsvColumns().end());
        // An unknown field would be missing for every file, so it stops the run at once. The
        // columns file, ok and error do exist but describe the report and not the photo, and are
        // refused too.
        for (const std::string& name : pattern->fields())
            if (columns.count(name) == 0 || name == "file" || name == "ok" || name == "error") {
                *exitCode = UsageError("--to: ${" + name +
                                       "} is no field (meridel info --help "
                                       "lists them)");
                return;
            }
        if (!SharedEngine().ok()) {
            *exitCode = UsageError(SharedEngine().error());
            return;
        }

        std::size_t skipped = 0;
        const std::vector<BatchItem> items =
            CollectItems(f.batch.paths, !f.batch.noRecurse, &skipped);
        std::vector<ipOrganizeNs::SourceFile> sources;
        Counts counts;
        // Sorts the input: walk errors count as failed and skipped items as left, both reported at
        // once, and only the remaining files become sources for grouping.
        for (const BatchItem& item : items) {
            if (IsJournalName(item.path)) continue;  // an earlier run's, in the tree organised
            if (!item.walkError.empty()) {
                ++counts.failed;
                if (f.batch.json) Print(JsonLine(LeftJson(item.display, item.walkError, true)));
                PrintErr("meridel: " + Named(item.display, item.walkError) + "\n");
            } else if (!item.skipped.empty()) {
                ++counts.left;
                if (f.batch.json) Print(JsonLine(SkippedJson(item)));
                if (!f.batch.quiet)
                    PrintErr("meridel: " + item.display + ": skipped: " + item.skipped + "\n");
            } else {
                sources.push_back({item.path, item.display});
            }
        }
        ipOrganizeNs::Grouping grouping = ipOrganizeNs::GroupFiles(sources);
        for (const ipOrganizeNs::LeftFile& left : grouping.left) {
            ++counts.left;
            if (f.batch.json) Print(JsonLine(LeftJson(left.display, left.why, false)));
            if (!f.batch.quiet) PrintErr("meridel: " + left.display + ": left: " + left.why + "\n");
        }
        // Must come between grouping and Place, which needs the facts to work out destinations.
        // The fields the pattern names are the only ones asked for.
        ReadFacts(&grouping.groups, pattern->fields(), f.fallback == "mtime", f.batch.jobs);
        ipOrganizeNs::PlaceOptions options;
        options.fallbackModified = f.fallback == "mtime";
        ipOrganizeNs::Place(&grouping.groups, *pattern, options);

        Settings s;
        s.copy = f.copy;
        s.dryRun = f.dryRun;
        s.json = f.batch.json;
        s.quiet = f.batch.quiet;
        // Stays null for a dry run or when nothing is to move. RunGroup does not use it in those
        // cases.
        std::unique_ptr<ipOrganizeNs::JournalWriter> journal;
        bool anyMove = false;
        // Looks for at least one member that will really move. A second run over files already in
        // place thus writes no journal.
        for (const Group& group : grouping.groups)
            for (const Member& member : group.members)
                anyMove = anyMove || (group.left.empty() && !member.inPlace);
        if (!f.dryRun && anyMove) {
            fs::path path = f.journal.empty() ? ipOrganizeNs::DefaultJournalPath(pattern->root(),
                                                                                 std::time(nullptr))
                                              : fs::path(f.journal);
            // The default journal lies in this folder, which has to exist before Create. No
            // recorder is passed, as there is no journal yet to record into.
            if (f.journal.empty() && !ipOrganizeNs::MakeFolders(pattern->root(), nullptr, &error)) {
                *exitCode = UsageError(error);
                return;
            }
            // Opened before the first move. When it fails the run ends here, with every file still
            // in its place, because a move without a journal could not be undone.
            journal = ipOrganizeNs::JournalWriter::Create(path, f.journal.empty(), &error);
            if (!journal) {
                *exitCode = UsageError(error);
                return;
            }
            s.journal = journal->path().string();
            // Told before the first move and even with --quiet, so the name is known if the run is
            // cut short.
            PrintErr("meridel: journal: " + s.journal + "\n");
        }
        for (const Group& group : grouping.groups)
            RunGroup(group, s, journal.get(), &counts);
        // The undo hint appears only when a journal was written, because s.journal is empty
        // otherwise. The summary goes to standard error and leaves JSON output alone.
        if (!f.batch.quiet)
            std::fprintf(stderr,
                         "%zu files %s, %zu sidecars and pairs with them, %zu in place, %zu left, "
                         "%zu failed%s%s\n",
                         counts.moved, f.dryRun ? "to move" : (f.copy ? "copied" : "moved"),
                         counts.companions, counts.inPlace, counts.left, counts.failed,
                         s.journal.empty() ? "" : "; undo with: meridel organize --undo ",
                         s.journal.c_str());
        *exitCode = counts.failed == 0 ? kExitOk : kExitSomeFailed;
    });
}

}  // namespace meridel_tool
