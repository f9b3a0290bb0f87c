// meridel info [--json | --csv | -p FORMAT] [--all] [--tz ZONE] [--movie-times utc|local] PATH...:
// what the policy makes of each file.
#include <chrono>
#include <cstdio>
#include <memory>

#include "command_support.h"
#include "commands/registry.h"
#include "info_rows.h"
#include "info_text.h"

namespace meridel_tool {

// The callback checks the flags, sets up the clock and output form, then lets RunBatch call one
// function per file. That function reads the report through InfoPath, gathers warnings and returns
// its text in an ItemOutcome instead of printing it.
void AddInfoCommand(CLI::App& app, int* exitCode) {
    struct Flags {
        BatchFlags batch;
        bool all = false;
        bool csv = false;
        bool noSidecar = false;
        std::string format;
        LineFormat line;
        std::string zone;
        std::string movieTimes = "utc";
    };
    // Shared with the callback, because CLI11 fills the fields after this function has returned.
    auto flags = std::make_shared<Flags>();
    CLI::App* command = app.add_subcommand(
        "info",
        "what the policy makes of each file: position, time, size, rating, texts, camera, "
        "exposure, and every record it gives");
    command->add_option("PATH", flags->batch.paths, "files or folders")->required();
    AddBatchFlags(command, &flags->batch);
    command->add_flag("--no-sidecar", flags->noSidecar,
                      "read each file alone, without the XMP sidecar beside it (NAME.xmp or "
                      "NAME.EXT.xmp), whose values otherwise win for the facts it holds");
    command->add_flag("-a,--all", flags->all,
                      "also what a file lacks, and every record field by field");
    command->add_flag("--csv", flags->csv,
                      "one CSV row per file (RFC 4180): the --json fields flattened into "
                      "columns (gps.latitude, exposure.iso, ...), lists as JSON, records left out");
    command->add_option("-p,--print-format", flags->format,
                        "FORMAT: one line per file read, ${field} replaced by the field's value: "
                        "${file}, ${capture_time}, ${gps.latitude}, ${records.NAME.FIELD}, any "
                        "--csv column; $$ is a dollar sign");
    command->add_option("--tz", flags->zone,
                        "ZONE: +HH:MM or a zone name (Europe/Paris): the camera clock's zone "
                        "where the file records none, for capture_time_utc");
    command
        ->add_option("--movie-times", flags->movieTimes,
                     "utc|local: how a movie's header times are read (default utc, as the format "
                     "says; local needs --tz for a UTC time)")
        ->check(CLI::IsMember({"utc", "local"}));
    // Built from CsvColumns, the list of columns itself, so the help follows when a column is
    // added.
    std::string fields;
    for (const std::string& column : CsvColumns())
        fields += (fields.empty() ? "" : ", ") + column;
    command->footer("Fields of --csv and -p: " + fields + "; for -p also records.NAME.FIELD.");
    command->callback([flags, command, exitCode] {
        // Counts uses of the option rather than testing the text, so -p with an empty format still
        // counts as given.
        const bool printFormat = command->count("--print-format") != 0;
        // The three bools add up as integers: --json with --csv gives 1 + 1 = 2 and is refused,
        // while one or none passes.
        if (flags->batch.json + flags->csv + printFormat > 1) {
            *exitCode = UsageError("info: give one of --json, --csv and -p");
            return;
        }
        if (printFormat) {
            std::string error;
            // The format is parsed once, before any file is read, so a mistake in it is reported a
            // single time.
            if (!flags->line.parse(flags->format, &error)) {
                *exitCode = UsageError("-p: " + error);
                return;
            }
        }
        ipReportNs::ClockOptions clock;
        // The dereference relies on the IsMember check above, which lets only "utc" and "local"
        // through. A word added there must also be known to ParseMovieTimes.
        clock.movieTimes = *ipReportNs::ParseMovieTimes(flags->movieTimes);
        // Left at its default without --tz, which keeps "no zone given" distinct from an empty
        // zone text, and ClockOptionsError can judge the latter.
        if (command->count("--tz") != 0) clock.zone = flags->zone;
        if (std::string why = ipReportNs::ClockOptionsError(clock); !why.empty()) {
            *exitCode = UsageError(why);
            return;
        }
        // Must be set before RunBatch, since the per-file function looks at this shared choice to
        // pick its output.
        if (flags->csv) CommandLineChoices().lineOf = CsvRow;
        std::size_t skipped = 0;
        const auto items = CollectItems(flags->batch.paths, !flags->batch.noRecurse, &skipped);
        const ipReportNs::Engine& engine = SharedEngine();
        if (!engine.ok()) {
            *exitCode = UsageError(engine.error());
            return;
        }
        // Written after the last check that can refuse the run, so a usage error leaves standard
        // output empty and does not leave a lone header.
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
                options.withSidecar = !flags->noSidecar;
                // With --quiet no log function is set at all, so notes are not collected.
                if (!flags->batch.quiet)
                    options.log = [&](std::string_view line) {
                        if (!flags->batch.verbose && line.starts_with("exiv2")) return;
                        // The name is cut off because the line below puts it back in its own form:
                        // "a.jpg: bad entry" becomes "meridel: a.jpg: warning: bad entry", with
                        // the name once.
                        if (line.starts_with(item.display + ": "))
                            line.remove_prefix(item.display.size() + 2);
                        warnings +=
                            "meridel: " + item.display + ": warning: " + std::string(line) + "\n";
                    };
                ipFilesNs::FileError failure;
                // A path that failed in the folder walk is never opened. It gets a made-up failure
                // report, so the code below handles both cases alike.
                if (!item.walkError.empty()) failure = WalkFailure(item);
                const ipReportNs::Json report =
                    item.walkError.empty()
                        ? ipReportNs::InfoPath(engine, item.path, options, timings, &failure,
                                               clock)
                        : ipReportNs::FailedReport(item.display, failure);
                // The clock starts after InfoPath, so this span covers composing the text and not
                // reading the file.
                const auto started = std::chrono::steady_clock::now();
                ItemOutcome outcome;
                outcome.report = true;
                // The display name is set in a copy, and report stays as the engine gave it.
                ipReportNs::Json shown = report;
                ipReportNs::SetFileName(shown, item.display);
                const bool ok = report["ok"].get<bool>();
                // A movie's local header time gives no UTC moment without the clock's zone.
                if (ok && !flags->batch.quiet && report["movie_times"] == "local" &&
                    report["capture_time"].is_string() && report["capture_time_utc"].is_null())
                    warnings += "meridel: " + item.display +
                                ": warning: movie header times read as local: give --tz ZONE "
                                "for the UTC time\n";
                // Warnings go first and a failure's message is added after them, so notes made
                // before the failure are not lost.
                outcome.stderrText = warnings;
                if (!ok) {
                    outcome.kind = ItemOutcome::Kind::Failed;
                    outcome.stderrText +=
                        "meridel: " + Told(item, report["error"].get<std::string>(), failure) +
                        "\n";
                }
                // This branch does not test ok: with --csv a failed file still gets its row, and
                // the rows match the files. The two forms below print nothing for a failed file,
                // whose message is on standard error.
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
