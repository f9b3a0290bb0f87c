/*
 * Turns the parsed flags of the file commands into one edit target per file, and the result of
 * each edit into text or a JSON line. RunEdits drives the path: it collects the items, drops
 * sidecars that another item covers, checks the flags against the whole list and then the shared
 * engine. Only after that does the batch start, where each item goes through WriteFor, the
 * command's work function and EditOutcome. A refusal or an engine error ends the run with the
 * usage exit code before any file is edited.
 */
#include "command_support.h"

#include <cstdio>
#include <set>

namespace meridel_tool {
namespace {

namespace fs = std::filesystem;

// A path that does not exist counts as a single file, because is_directory answers false on an
// error. A folder holding just one file does not count. CheckWriteFlags and WriteFor both ask
// here, so they agree on whether -o names a file or a folder.
bool SingleFile(const std::vector<std::string>& paths) {
    std::error_code ec;
    return paths.size() == 1 && !fs::is_directory(paths[0], ec);
}

}  // namespace

// CLI11 keeps references to the fields and fills them while parsing, so the struct must outlive
// both this call and the parse.
void AddBatchFlags(CLI::App* command, BatchFlags* flags) {
    // The range applies only to a value that was given; the default 0 stays in place otherwise and
    // stands for the number of cores.
    command->add_option("-j,--jobs", flags->jobs, "files at once (default: the number of cores)")
        ->check(CLI::Range(1u, 1024u));
    command->add_flag("--no-recurse", flags->noRecurse, "do not walk into sub-folders");
    command->add_flag("-q,--quiet", flags->quiet, "no progress, warnings or summary line");
    command->add_flag("-v,--verbose", flags->verbose,
                      "also the diagnostics of the libraries below (Exiv2's log lines)");
    command->add_flag("--profile", flags->profile,
                      "print on stderr where the time went (reading, policy, output)");
    command->add_flag("--json", flags->json, "one JSON object per file (JSON Lines)");
}

void AddWriteFlags(CLI::App* command, WriteFlags* flags) {
    command->add_option("-o,--output", flags->output,
                        "output file (one PATH) or folder (several, or a folder)");
    // The braces give the value a bare --in-place stores: "replace". With --in-place=overwrite the
    // string is "overwrite", and without the flag it stays empty, which is what InPlace() tests.
    command
        ->add_flag("--in-place{replace}", flags->inPlace,
                   "replace each original (atomically); --in-place=overwrite writes into a file "
                   "with several hard links instead of refusing it (not atomic)")
        ->check(CLI::IsMember({"replace", "overwrite"}));
    command->add_flag("-n,--dry-run", flags->dryRun, "show what would change; write nothing");
    command->add_flag("--keep-time", flags->keepTime, "keep the file's modification time");
    command->add_flag("--overwrite", flags->overwrite, "let -o replace an existing file");
    command->add_flag("--force", flags->force, "edit write-protected files in place");
    command
        ->add_option("--lock-timeout", flags->lockTimeout,
                     "seconds to wait while another program edits a file (default 10)")
        ->check(CLI::Range(0.0, 86400.0));
}

void AddSidecarFlags(CLI::App* command, WriteFlags* flags) {
    command->add_flag("--sidecar", flags->sidecar,
                      "write the edit to each file's XMP sidecar instead (made when missing); the "
                      "file itself is never written");
    command
        ->add_option("--sidecar-name", flags->sidecarName,
                     "NAME.xmp or NAME.EXT.xmp: the sidecar's name (default: the form already "
                     "beside the file, else NAME.xmp)")
        ->check(CLI::IsMember({"NAME.xmp", "NAME.EXT.xmp"}));
}

// Works in two passes, since a sidecar may come before its image in the list: first the sidecars
// beside every item are gathered, then the items among them are erased. Paths are compared by
// their normalized spelling, so ./a.xmp and a.xmp match.
std::vector<BatchItem> WithoutCoveredSidecars(std::vector<BatchItem> items,
                                              const WriteFlags& flags) {
    // Without a sidecar edit nothing else handles an .xmp file in the list, so it stays an item of
    // its own.
    if (!flags.sidecar && !flags.withSidecars) return items;
    std::set<fs::path> covered;
    for (const BatchItem& item : items)
        for (const fs::path& sidecar : ipFilesNs::SidecarsBeside(item.path))
            covered.insert(sidecar.lexically_normal());
    std::erase_if(items, [&](const BatchItem& item) {
        return covered.contains(item.path.lexically_normal());
    });
    return items;
}

// The order of the checks matters. --sidecar is settled first, so the rest can take it as off;
// clashing flags are refused even in a dry run; and once the in-place case has returned, only -o
// is left to compare with the disk.
std::string CheckWriteFlags(const WriteFlags& flags, const std::vector<std::string>& paths,
                            const std::vector<BatchItem>& items) {
    if (flags.sidecar) {
        if (!flags.output.empty() || flags.InPlace())
            return "give --sidecar without -o or --in-place: the sidecar is edited in place";
        return {};
    }
    if (!flags.sidecarName.empty()) return "--sidecar-name needs --sidecar";
    if (!flags.output.empty() && flags.InPlace()) return "give either -o or --in-place, not both";
    if (flags.dryRun) return {};
    if (flags.output.empty() && !flags.InPlace())
        return "refusing to write without -o OUT or --in-place (or --dry-run to see the changes)";
    if (flags.InPlace()) return {};
    std::error_code ec;
    if (SingleFile(paths)) {
        // Asks the file system whether both paths are the same file, so another spelling or a link
        // is caught too. An output that does not exist yet gives false and passes.
        if (fs::equivalent(paths[0], flags.output, ec))
            return "the output is the input; use --in-place to replace it";
        return {};
    }
    // A missing -o folder is accepted here, since WriteFor makes it.
    if (fs::exists(flags.output, ec) && !fs::is_directory(flags.output, ec))
        return flags.output + ": with several files, -o must be a folder";
    // The whole list is checked before the batch starts, so a clash at the last item is found
    // while no output has been written.
    std::set<fs::path> outputs;
    for (const BatchItem& item : items) {
        // With -o out, an item whose relative path is a/b.jpg goes to out/a/b.jpg. Normalizing
        // gives equal outputs one spelling, which the set needs to notice a repeat.
        const fs::path out = (fs::path(flags.output) / item.relative).lexically_normal();
        if (fs::equivalent(item.path, out, ec))
            return "the output folder holds the inputs; use --in-place to replace them";
        // Two files given by name from different folders would land on one output.
        if (!outputs.insert(out).second) return out.string() + ": two inputs would be written here";
    }
    return {};
}

ipFilesNs::TargetRequest TargetRequestOf(const WriteFlags& flags) {
    ipFilesNs::TargetRequest request;
    if (!flags.output.empty()) request.output = fs::path(flags.output);
    // Any mode other than "overwrite" becomes Replace; the check in AddWriteFlags lets only the
    // two modes through.
    request.inPlace = !flags.InPlace()               ? ipFilesNs::TargetRequest::InPlace::No
                      : flags.inPlace == "overwrite" ? ipFilesNs::TargetRequest::InPlace::Overwrite
                                                     : ipFilesNs::TargetRequest::InPlace::Replace;
    request.dryRun = flags.dryRun;
    request.keepTime = flags.keepTime;
    request.replaceOutput = flags.overwrite;
    request.force = flags.force;
    // Fractions of a millisecond are cut off: 2.5 seconds give 2500, 0.0005 gives 0. The option's
    // upper limit of 86400 seconds gives 86,400,000.
    request.lockTimeout =
        std::chrono::milliseconds(static_cast<long long>(flags.lockTimeout * 1000));
    return request;
}

ipReportNs::WriteOptions WriteFor(const WriteFlags& flags, const std::vector<std::string>& paths,
                                  const BatchItem& item) {
    const bool single = SingleFile(paths);
    ipReportNs::WriteOptions write;
    write.target =
        ipFilesNs::ChooseTarget(TargetRequestOf(flags), item.path, item.relative, single);
    // With --sidecar the edit goes to the sidecar, which is edited in place (a new one is saved
    // to its path); the file itself is never written.
    write.sidecar = flags.sidecar;
    (void)ipFilesNs::ParseSidecarForm(flags.sidecarName, &write.sidecarForm);
    // Replaces the kind ChooseTarget picked for the file itself. A dry run is left alone, or the
    // target would no longer say that nothing is to be written.
    if (write.sidecar && !flags.dryRun) write.target.kind = ipFilesNs::EditTarget::Kind::InPlace;
    // Only when -o is a folder are the folders above the output made. Several items may share one,
    // which is fine, since an existing folder is no error to create_directories.
    if (!single && write.target.kind == ipFilesNs::EditTarget::Kind::Output) {
        std::error_code ec;
        fs::create_directories(write.target.output->parent_path(), ec);
    }
    return write;
}

// Setting the file to the display name makes Told see the error as one about this item, so the
// path is not put in front a second time.
ipFilesNs::Status WalkFailure(const BatchItem& item) {
    ipFilesNs::Status failed = ipFilesNs::Status::Error(item.walkCode, item.walkError);
    failed.file = item.display;  // the walk's messages name the path first
    return failed;
}

ItemOutcome EditOutcome(const BatchItem& item, const ipReportNs::EditResult& result,
                        const ipReportNs::WriteOptions& write, bool json) {
    ItemOutcome outcome;
    // Failure is tested first, so an edit that wrote something and then failed still counts as
    // failed.
    outcome.kind = !result.ok       ? ItemOutcome::Kind::Failed
                   : result.written ? ItemOutcome::Kind::Written
                                    : ItemOutcome::Kind::Read;
    if (!result.ok)
        outcome.stderrText = "meridel: " + Told(item, result.error, result.failure) + "\n";
    const std::optional<std::string> output =
        write.target.ReportedOutput(item.display, result.written);
    // Failed items get a JSON line as well, beside their stderr text; in text mode a failure
    // leaves stdout empty.
    if (json) {
        ipReportNs::Json line = ipReportNs::ToJson(result, item.display);
        // Names need not be UTF-8: the line is written whatever they hold, since the file may
        // already have been changed.
        line["output"] =
            !result.sidecar.empty()
                ? (result.written ? ipReportNs::Json(ipReportNs::ValidUtf8(result.sidecar))
                                  : ipReportNs::Json())
            : output ? ipReportNs::Json(ipReportNs::ValidUtf8(*output))
                     : ipReportNs::Json();
        line["dry_run"] = write.target.DryRun();
        outcome.stdoutText = JsonLine(line);
        return outcome;
    }
    if (!result.ok) return outcome;
    std::string text = item.display;
    if (!result.sidecar.empty()) text += " (sidecar " + result.sidecar + ")";
    // The dry run is tested before written, or a file with pending changes would be told as
    // unchanged.
    if (write.target.DryRun()) {
        text += result.changes.empty() ? ": nothing would change\n" : ": would change\n";
    } else if (!result.written) {
        text += ": unchanged\n";
    } else {
        text += ": written to " +
                (!result.sidecar.empty() ? result.sidecar : output.value_or(item.display)) + "\n";
    }
    for (const std::string& change : result.changes)
        text += "  " + change + "\n";
    // Each sidecar edited along with the file is judged by its own changes and written flag, so it
    // can read "unchanged" under a file that was written.
    for (const ipReportNs::EditResult& sidecar : result.sidecars) {
        text += "  sidecar " + sidecar.sidecar +
                (write.target.DryRun()
                     ? (sidecar.changes.empty() ? ": nothing would change\n" : ": would change\n")
                 : sidecar.written ? ": written\n"
                                   : ": unchanged\n");
        for (const std::string& change : sidecar.changes)
            text += "    " + change + "\n";
    }
    outcome.stdoutText = std::move(text);
    return outcome;
}

int RunEdits(const BatchFlags& batch, const WriteFlags& write, const EditWork& work) {
    std::size_t skipped = 0;
    // Covered sidecars must go before the check: with -o they would otherwise count as inputs with
    // outputs of their own.
    const auto items =
        WithoutCoveredSidecars(CollectItems(batch.paths, !batch.noRecurse, &skipped), write);
    if (std::string refusal = CheckWriteFlags(write, batch.paths, items); !refusal.empty())
        return UsageError(refusal);
    if (!SharedEngine().ok()) return UsageError(SharedEngine().error());
    return RunBatch(items, skipped, batch.options(),
                    [&](const BatchItem& item, ipReportNs::Timings*) {
                        const ipReportNs::WriteOptions options = WriteFor(write, batch.paths, item);
                        // An item that could not be walked never reaches the work function, but
                        // still gets an outcome, so it is reported like a failed edit.
                        if (!item.walkError.empty()) {
                            ipReportNs::EditResult failed;
                            ipReportNs::Fail(&failed, WalkFailure(item));
                            return EditOutcome(item, failed, options, batch.json);
                        }
                        return EditOutcome(item, work(item, options), options, batch.json);
                    });
}

// For item a.jpg, an error about a.jpg is told as it stands, while one about another file or none
// becomes "a.jpg: message". Both the display name and the real path are compared, as the two may
// differ.
std::string Told(const BatchItem& item, const std::string& message,
                 const ipFilesNs::FileError& error) {
    const bool aboutItem =
        !error.file.empty() && (error.file == item.display || error.file == item.path.string());
    return aboutItem ? message : item.display + ": " + message;
}

// Built on the first call, which the language makes thread-safe, and kept until the process ends.
// An engine that failed to start is kept as well, so later calls see the same error and nothing is
// retried.
const ipReportNs::Engine& SharedEngine() {
    static const ipReportNs::Engine engine;
    return engine;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "meridel: %s\n", message.c_str());
    return ExitCodeOf(ipFilesNs::ErrorCode::InvalidArgument);
}

}  // namespace meridel_tool
