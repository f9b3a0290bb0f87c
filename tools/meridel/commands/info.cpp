// meridel info [--json | --csv | -p FORMAT] [--all] PATH...: what the policy makes of each file.
#include <chrono>
#include <cstdio>
#include <memory>

#include "command_support.h"
#include "commands/registry.h"
#include "info_rows.h"
#include "info_text.h"

namespace meridel_tool {

void AddInfoCommand(CLI::App& app, int* exitCode) {
    struct Flags {
        BatchFlags batch;
        bool all = false;
        bool csv = false;
        std::string format;
        LineFormat line;
    };
    auto flags = std::make_shared<Flags>();
    CLI::App* command = app.add_subcommand(
        "info",
        "what the policy makes of each file: position, time, size, rating, texts, camera, "
        "exposure, and every record it gives");
    command->add_option("PATH", flags->batch.paths, "files or folders")->required();
    AddBatchFlags(command, &flags->batch);
    command->add_flag("-a,--all", flags->all,
                      "also what a file lacks, and every record field by field");
    command->add_flag("--csv", flags->csv,
                      "one CSV row per file (RFC 4180): the --json fields flattened into "
                      "columns (gps.latitude, exposure.iso, ...), lists as JSON, records left out");
    command->add_option("-p,--print-format", flags->format,
                        "FORMAT: one line per file read, ${field} replaced by the field's value: "
                        "${file}, ${capture_time}, ${gps.latitude}, ${records.NAME.FIELD}, any "
                        "--csv column; $$ is a dollar sign");
    std::string fields;
    for (const std::string& column : CsvColumns())
        fields += (fields.empty() ? "" : ", ") + column;
    command->footer("Fields of --csv and -p: " + fields + "; for -p also records.NAME.FIELD.");
    command->callback([flags, command, exitCode] {
        const bool printFormat = command->count("--print-format") != 0;
        if (flags->batch.json + flags->csv + printFormat > 1) {
            *exitCode = UsageError("info: give one of --json, --csv and -p");
            return;
        }
        if (printFormat) {
            std::string error;
            if (!flags->line.parse(flags->format, &error)) {
                *exitCode = UsageError("-p: " + error);
                return;
            }
        }
        if (flags->csv) CommandLineChoices().lineOf = CsvRow;
        std::size_t skipped = 0;
        const auto items = CollectItems(flags->batch.paths, !flags->batch.noRecurse, &skipped);
        const ipReportNs::Engine& engine = SharedEngine();
        if (!engine.ok()) {
            *exitCode = UsageError(engine.error());
            return;
        }
        if (flags->csv) {
            const std::string header = CsvHeader();
            std::fwrite(header.data(), 1, header.size(), stdout);
        }
        *exitCode = RunBatch(
            items, skipped, flags->batch.options(),
            [&](const BatchItem& item, ipReportNs::Timings* timings) {
                // The host's notes on tolerated damage become warnings that name the file;
                // Exiv2's own log lines only with --verbose.
                std::string warnings;
                ipFilesNs::OpenOptions options;
                if (!flags->batch.quiet)
                    options.log = [&](std::string_view line) {
                        if (!flags->batch.verbose && line.starts_with("exiv2")) return;
                        if (line.starts_with(item.display + ": "))
                            line.remove_prefix(item.display.size() + 2);
                        warnings +=
                            "meridel: " + item.display + ": warning: " + std::string(line) + "\n";
                    };
                ipFilesNs::FileError failure;
                if (!item.walkError.empty()) failure = WalkFailure(item);
                const ipReportNs::Json report =
                    item.walkError.empty()
                        ? ipReportNs::InfoPath(engine, item.path, options, timings, &failure)
                        : ipReportNs::FailedReport(item.display, failure);
                const auto started = std::chrono::steady_clock::now();
                ItemOutcome outcome;
                outcome.report = true;
                ipReportNs::Json shown = report;
                ipReportNs::SetFileName(shown, item.display);
                outcome.stderrText = warnings;
                const bool ok = report["ok"].get<bool>();
                if (!ok) {
                    outcome.kind = ItemOutcome::Kind::Failed;
                    outcome.stderrText +=
                        "meridel: " + Told(item, report["error"].get<std::string>(), failure) +
                        "\n";
                }
                if (CommandLineChoices().lineOf) {
                    outcome.stdoutText = CommandLineChoices().lineOf(shown);
                } else if (ok && printFormat) {
                    outcome.stdoutText = flags->line.line(shown);
                } else if (ok) {
                    outcome.stdoutText = InfoText(shown, flags->all);
                }
                timings->report += std::chrono::steady_clock::now() - started;
                return outcome;
            });
    });
}

}  // namespace meridel_tool
