// meridel info [--json] [--all] PATH...: what the policy makes of each file.
#include <chrono>
#include <memory>

#include "command_support.h"
#include "commands/registry.h"
#include "info_text.h"

namespace meridel_tool {

void AddInfoCommand(CLI::App& app, int* exitCode) {
    struct Flags {
        BatchFlags batch;
        bool all = false;
    };
    // The options below are bound to this heap object, and the callback's copy of the pointer
    // keeps it alive until parsing reaches it.
    auto flags = std::make_shared<Flags>();
    CLI::App* command = app.add_subcommand(
        "info",
        "what the policy makes of each file: position, time, size, rating, texts, camera, "
        "exposure, and every record it gives");
    command->add_option("PATH", flags->batch.paths, "files or folders")->required();
    AddBatchFlags(command, &flags->batch);
    command->add_flag("-a,--all", flags->all,
                      "also what a file lacks, and every record field by field");
    command->callback([flags, exitCode] {
        std::size_t skipped = 0;
        // skipped is filled here and handed on to RunBatch, so the collection has to come first.
        const auto items = CollectItems(flags->batch.paths, !flags->batch.noRecurse, &skipped);
        const ipReportNs::Engine& engine = SharedEngine();
        // An engine that did not start would affect the whole batch, so the command ends here with
        // one message instead of one per file.
        if (!engine.ok()) {
            *exitCode = UsageError(engine.error());
            return;
        }
        *exitCode = RunBatch(
            items, skipped, flags->batch.options(),
            [&](const BatchItem& item, ipReportNs::Timings* timings) {
                // The host's notes on tolerated damage become warnings that name the file;
                // Exiv2's own log lines only with --verbose.
                std::string warnings;
                ipFilesNs::OpenOptions options;
                // With --quiet no log function is installed, so warnings stays empty. Errors are
                // still reported further down.
                if (!flags->batch.quiet)
                    options.log = [&](std::string_view line) {
                        if (!flags->batch.verbose && line.starts_with("exiv2")) return;
                        // The file's name is cut from the front because the next statement adds it
                        // again. For the item a.jpg, "a.jpg: bad tag" becomes "meridel: a.jpg:
                        // warning: bad tag", naming the file once.
                        if (line.starts_with(item.display + ": "))
                            line.remove_prefix(item.display.size() + 2);
                        warnings +=
                            "meridel: " + item.display + ": warning: " + std::string(line) + "\n";
                    };
                // An item that already failed while folders were walked is not opened. It gets a
                // failed report of the same shape, so the code below treats both cases alike.
                const ipReportNs::Json report =
                    item.walkError.empty()
                        ? ipReportNs::InfoPath(engine, item.path, options, timings)
                        : ipReportNs::FailedReport(item.display, item.walkError);
                // The clock starts after InfoPath, which receives timings itself. Only the
                // formatting below is added to the report time.
                const auto started = std::chrono::steady_clock::now();
                ItemOutcome outcome;
                // Output uses a copy whose "file" is the item's display name, while success and
                // error are still read from the unchanged report.
                ipReportNs::Json shown = report;
                shown["file"] = item.display;
                outcome.stderrText = warnings;
                // Warnings are already in stderrText, so the error is appended after them and both
                // reach the user in that order.
                if (!report["ok"].get<bool>()) {
                    outcome.kind = ItemOutcome::Kind::Failed;
                    outcome.stderrText +=
                        "meridel: " + Named(item.display, report["error"].get<std::string>()) +
                        "\n";
                }
                // JSON output has one object per item, failed ones included. Text output leaves
                // stdout empty for a failed file, whose error is on stderr.
                if (flags->batch.json) {
                    outcome.stdoutText = shown.dump() + "\n";
                } else if (report["ok"].get<bool>()) {
                    outcome.stdoutText = InfoText(shown, flags->all);
                }
                timings->report += std::chrono::steady_clock::now() - started;
                return outcome;
            });
    });
}

}  // namespace meridel_tool
