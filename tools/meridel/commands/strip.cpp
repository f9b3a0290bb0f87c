// meridel strip PATH... [--only CATEGORY,...] (-o OUT | --in-place | --sidecar) [--dry-run]
//   [--keep-time]
// The sidecars beside each file are stripped with it (beside the output with -o); --sidecar
// strips the sidecars alone.
#include <memory>

#include "command_support.h"
#include "commands/registry.h"

namespace meridel_tool {

void AddStripCommand(CLI::App& app, int* exitCode) {
    struct Flags {
        BatchFlags batch;
        WriteFlags write;
        std::string only;
    };
    // Shared with the callback, which runs during parsing when this function's own locals are
    // gone; the options write straight into these fields.
    auto flags = std::make_shared<Flags>();
    CLI::App* command = app.add_subcommand(
        "strip", "remove what must not travel: location, identity (owner, serials), description");
    command->add_option("PATH", flags->batch.paths, "files or folders")->required();
    command->add_option("--only", flags->only,
                        "CATEGORY,...: location, identity, description, thumbnail (default: the "
                        "privacy removal and the first three)");
    AddWriteFlags(command, &flags->write);
    AddSidecarFlags(command, &flags->write);
    // Set at registration, so it is already in place before any argument is parsed. The set
    // command makes no such change and keeps the default of WriteFlags.
    flags->write.withSidecars = true;
    AddBatchFlags(command, &flags->batch);
    command->callback([flags, command, exitCode] {
        // Without --only the request goes to StripFile exactly as StripRequest constructs it, so
        // the default categories are decided by that type and not here.
        ipReportNs::StripRequest request;
        if (command->count("--only") != 0) {
            std::string error;
            // Fills request on success and error on failure. A refused list ends the command
            // before RunEdits, and --only "" is passed to the parser too, since the option counts
            // as given.
            if (!ipReportNs::ParseStripCategories(flags->only, &request, &error)) {
                *exitCode = UsageError("--only: " + error);
                return;
            }
        }
        *exitCode =
            RunEdits(flags->batch, flags->write,
                     [&](const BatchItem& item, const ipReportNs::WriteOptions& given) {
                         ipReportNs::WriteOptions write = given;
                         write.internalPaths = flags->batch.verbose;
                         return ipReportNs::StripFile(SharedEngine(), item.path, request, write);
                     });
    });
}

}  // namespace meridel_tool
