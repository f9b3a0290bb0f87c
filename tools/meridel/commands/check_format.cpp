// meridel check-format PATH...: does the policy serve each file's format?
#include <memory>

#include "command_support.h"
#include "commands/registry.h"
#include "meridel_report/record_fields.h"

namespace meridel_tool {

// Adds the subcommand that opens each file and asks the policy whether it serves the file's
// format. Once parsing has filled the flags, the callback collects the items, stops with the usage
// code if the shared engine did not start, and runs a batch that turns each file into an outcome.
// A file that cannot be opened and a format the policy refuses both count as failed, but only the
// first gets stderr text. The exit code leaves through exitCode, which must stay valid until the
// callback has run.
void AddCheckFormatCommand(CLI::App& app, int* exitCode) {
    // Shared with the callback, which runs after this function has returned; CLI11 also writes
    // into these fields while parsing.
    auto flags = std::make_shared<BatchFlags>();
    CLI::App* command =
        app.add_subcommand("check-format", "tell whether the policy serves each file's format");
    command->add_option("PATH", flags->paths, "files, fixtures or folders")->required();
    AddBatchFlags(command, flags.get());
    command->callback([flags, exitCode] {
        std::size_t skipped = 0;
        const auto items = CollectItems(flags->paths, !flags->noRecurse, &skipped);
        const ipReportNs::Engine& engine = SharedEngine();
        if (!engine.ok()) {
            *exitCode = UsageError(engine.error());
            return;
        }
        *exitCode = RunBatch(
            items, skipped, flags->options(), [&](const BatchItem& item, ipReportNs::Timings*) {
                ItemOutcome outcome;
                outcome.report = true;
                ipFilesNs::Status error;
                std::unique_ptr<ipFilesNs::File> file;
                // A walk failure leaves file null, so it takes the same branch below as a file
                // that would not open.
                if (item.walkError.empty()) {
                    file = ipReportNs::OpenFile(item.path, {}, &error);
                } else {
                    error = WalkFailure(item);
                }
                if (!file) {
                    outcome.kind = ItemOutcome::Kind::Failed;
                    outcome.stderrText = "meridel: " + Told(item, error.message, error) + "\n";
                    if (flags->json) {
                        ipReportNs::Json line = ipReportNs::Json::object();
                        ipReportNs::SetFileName(line, item.display);
                        // The same keys as on a checked file's line, with null for what is
                        // unknown, so a reader of the lines finds one shape.
                        line.update(ipReportNs::Json{
                            {"ok", false},
                            {"error", error.message},
                            {"error_code", std::string(ipFilesNs::ErrorCodeName(error.code))},
                            {"format", nullptr},
                            {"result", nullptr}});
                        outcome.stdoutText = JsonLine(line);
                    }
                    return outcome;
                }
                ipHostNs::MetadataObject* m = file->Metadata();
                const CipResult rc = engine.policy()->CheckFormat(m);
                const std::string result = ipReportNs::ResultText(rc);
                if (CipFailed(rc)) outcome.kind = ItemOutcome::Kind::Failed;
                if (flags->json) {
                    ipReportNs::Json line = ipReportNs::Json::object();
                    ipReportNs::SetFileName(line, item.display);
                    // A refusal carries the result text twice, as error and as result; when the
                    // check passes, error and error_code are null.
                    line.update(ipReportNs::Json{
                        {"ok", CipSucceeded(rc)},
                        {"error", CipFailed(rc) ? ipReportNs::Json(result) : ipReportNs::Json()},
                        {"error_code",
                         CipFailed(rc) ? ipReportNs::Json("policy_refused") : ipReportNs::Json()},
                        {"format", ipReportNs::Hex(m->Format(), 3)},
                        {"result", result}});
                    outcome.stdoutText = JsonLine(line);
                } else {
                    outcome.stdoutText =
                        "check-format " + item.display + " (" + std::string(file->FormatName()) +
                        ", format " + ipReportNs::Hex(m->Format(), 3) + ", sub-key " +
                        ipReportNs::Hex(m->SubKey()) + ")\nresult: " + result + "\n";
                }
                return outcome;
            });
    });
}

}  // namespace meridel_tool
