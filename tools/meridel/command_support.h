// What the file commands share: their batch and write options, the shared engine, where each
// output goes, and how an edit's result is shown.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch.h"
#include "meridel_report/report.h"

namespace meridel_tool {

struct BatchFlags {
    std::vector<std::string> paths;
    unsigned jobs = 0;
    bool noRecurse = false;
    bool quiet = false;
    bool profile = false;
    bool json = false;
    bool verbose = false;
    BatchOptions options() const { return {jobs, !noRecurse, quiet, profile}; }
};
// -j, --no-recurse, --quiet, --verbose, --profile, --json.
void AddBatchFlags(CLI::App* command, BatchFlags* flags);

struct WriteFlags {
    std::string output;  // -o
    // --in-place[=MODE]: "replace" renames the result over the original; "overwrite" also
    // writes into a file with several hard links (into the file itself).
    std::string inPlace;
    bool InPlace() const { return !inPlace.empty(); }
    bool dryRun = false;
    bool keepTime = false;
    bool overwrite = false;   // -o onto an existing file replaces it
    bool force = false;       // in place on a write-protected file
    double lockTimeout = 10;  // seconds to wait for another editor of the file
    // --sidecar: the edit goes to each file's XMP sidecar (named as --sidecar-name says).
    bool sidecar = false;
    std::string sidecarName;
    // The command edits the sidecars beside each file with it (strip), so a walk leaves them out
    // as files of their own.
    bool withSidecars = false;
};
// -o, --in-place[=overwrite], --dry-run, --keep-time, --overwrite, --force, --lock-timeout.
void AddWriteFlags(CLI::App* command, WriteFlags* flags);
// --sidecar and --sidecar-name NAME.xmp|NAME.EXT.xmp.
void AddSidecarFlags(CLI::App* command, WriteFlags* flags);
// The items without the sidecars of other items, which the edit of those items handles.
std::vector<BatchItem> WithoutCoveredSidecars(std::vector<BatchItem> items,
                                              const WriteFlags& flags);

// Checks the write options against the items; a usage message (exit 2) or empty. With one
// file given, -o names the output file; otherwise -o is a folder (made when missing).
std::string CheckWriteFlags(const WriteFlags& flags, const std::vector<std::string>& paths,
                            const std::vector<BatchItem>& items);

// What the write options ask, before it is decided for a file.
ipFilesNs::TargetRequest TargetRequestOf(const WriteFlags& flags);

// The write options of one item: its edit target (its output path under -o, in place, or a dry
// run), decided once here. Makes the output's folder when -o is a folder.
ipReportNs::WriteOptions WriteFor(const WriteFlags& flags, const std::vector<std::string>& paths,
                                  const BatchItem& item);

// The failure of an item whose path could not be walked.
ipFilesNs::Status WalkFailure(const BatchItem& item);

// The outcome of one edit, as text or a JSON line.
ItemOutcome EditOutcome(const BatchItem& item, const ipReportNs::EditResult& result,
                        const ipReportNs::WriteOptions& write, bool json);

// Runs an edit over every file of the paths, after checking the write options (exit 2 when
// they do not fit).
using EditWork =
    std::function<ipReportNs::EditResult(const BatchItem&, const ipReportNs::WriteOptions&)>;
int RunEdits(const BatchFlags& batch, const WriteFlags& write, const EditWork& work);

// The stderr text of a failed item: the message, after the item's name unless the error is
// about the item's file (then the message names it already).
std::string Told(const BatchItem& item, const std::string& message,
                 const ipFilesNs::FileError& error);

// The process's engine (one policy object shared by every worker).
const ipReportNs::Engine& SharedEngine();

// Prints "meridel: message" on stderr and returns the usage exit code.
int UsageError(const std::string& message);

}  // namespace meridel_tool
