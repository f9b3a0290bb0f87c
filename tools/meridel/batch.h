// The batch runner every file command stands on: walks the paths, runs N files at once, prints
// each file's output in input order, shows progress and ends with a summary line. Every regular
// file a walk meets gets a line: done, failed, or skipped (a format Meridel does not read).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "meridel_report/report.h"

namespace meridel_tool {

// One file of a batch.
struct BatchItem {
    std::string display;             // the path as given, or as found under a folder given
    std::filesystem::path path;      // where to read it
    std::filesystem::path relative;  // below the folder given (its name for a file given)
    std::string walkError;           // why the path could not be walked, naming it: a failure
    std::string skipped;             // "RAF raw not supported": met, and left alone (no work runs)
    ipFilesNs::ErrorCode walkCode = ipFilesNs::ErrorCode::Failed;  // the kind of walkError
};

// What a file's work gives back. stdoutText and stderrText are printed in input order.
struct ItemOutcome {
    enum class Kind { Read, Written, Skipped, Failed };
    Kind kind = Kind::Read;
    std::string stdoutText;
    std::string stderrText;
    // stdoutText is the report the command exists to print (info, check-format): -q keeps it.
    // Anything else on stdout (an edit's result line and change list) is dropped by -q.
    bool report = false;
};

struct BatchOptions {
    unsigned jobs = 0;  // 0: the number of cores
    bool recurse = true;
    bool quiet = false;
    bool profile = false;
};

// The choices of the command line that shape every file command's walk and output, beyond
// BatchOptions. The tool runs one command per process; main reads them from the chosen
// command's options once parsing is complete, before the command runs.
struct OutputChoices {
    std::vector<std::string> extensions;  // --ext: lower case, no dot; empty: every file
    bool strict = false;                  // --strict: a skipped file fails the batch
    // How a file's JSON object becomes its line on stdout: JSON Lines with --json, a CSV row with
    // info --csv; unset for text output (a skipped file is then named on stderr only).
    std::function<std::string(const ipReportNs::Json&)> lineOf;
};
OutputChoices& CommandLineChoices();

// Splits "jpg,.HEIC" into {"jpg", "heic"}; the values of a repeated option add up.
void AddExtensions(const std::string& list, std::vector<std::string>* out);

// Why a walk leaves a regular file alone ("RAF raw not supported"), or empty when the file's name
// or content claims a format Meridel reads (the file is then read, and fails if it cannot be).
std::string SkipReason(const std::filesystem::path& path);

// The files named or found below the paths, in the order given (a folder's files sorted by
// name). A file met in a folder whose format Meridel does not read gives an item with skipped
// set; a folder's files whose extension --ext leaves out are not met. A path that does not exist
// or cannot be walked gives an item with walkError. *skipped is left as it is (the skipped
// items are counted as they are printed); the parameter stays for the callers.
std::vector<BatchItem> CollectItems(const std::vector<std::string>& paths, bool recurse,
                                    std::size_t* skipped);

// Per worker: the engine is shared; timings are summed per worker and added at the end. The work
// is called for items with a walkError too, so that it reports them in its own form.
using ItemWork = std::function<ItemOutcome(const BatchItem&, ipReportNs::Timings*)>;

// A JSON object as one line of JSON Lines (a name that is not UTF-8 cannot stop it).
std::string JsonLine(const ipReportNs::Json& object);
// The JSON object of a skipped file: {"file", "ok": false, "skipped": "RAF raw not supported"}.
ipReportNs::Json SkippedJson(const BatchItem& item);

// Runs the work over every item (the skipped ones are printed here, without it) and returns the
// exit code: 0 when no file failed, 1 otherwise; with --strict a skipped file counts as failed.
int RunBatch(const std::vector<BatchItem>& items, std::size_t skipped, const BatchOptions& options,
             const ItemWork& work);

inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

// The exit code of a run that stopped on one error: a request that is wrong in itself
// (invalid_argument: the options, before any file is touched) is a usage error; any other
// failure is a failed file. A batch exits kExitSomeFailed when any of its files failed.
int ExitCodeOf(ipFilesNs::ErrorCode code);

}  // namespace meridel_tool
