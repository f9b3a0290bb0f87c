// meridel copy-metadata SOURCE DEST (-o OUT | --in-place | --sidecar) [--dry-run] [--keep-time]
// SOURCE may be an XMP sidecar; --sidecar writes into DEST's sidecar.
#include <memory>

#include "command_support.h"
#include "commands/registry.h"

namespace meridel_tool {

// The callback runs once the command line has been parsed and hands DEST to RunEdits as a batch of
// one. The edit given to RunEdits reads SOURCE and writes to the item's path, and RunEdits' result
// becomes the exit code.
void AddCopyMetadataCommand(CLI::App& app, int* exitCode) {
    struct Flags {
        BatchFlags batch;
        WriteFlags write;
        std::string source, destination;
    };
    // Shared ownership keeps the flags alive after this function returns, as CLI11 holds
    // references to these fields and fills them later.
    auto flags = std::make_shared<Flags>();
    CLI::App* command = app.add_subcommand(
        "copy-metadata", "copy SOURCE's metadata into DEST, which keeps its own image");
    command->add_option("SOURCE", flags->source, "the file whose metadata travels")->required();
    command->add_option("DEST", flags->destination, "the file that receives it")->required();
    AddWriteFlags(command, &flags->write);
    AddSidecarFlags(command, &flags->write);
    command->add_flag("--json", flags->batch.json, "the result as one JSON object");
    command->add_flag("-q,--quiet", flags->batch.quiet, "no summary line");
    command->callback([flags, exitCode] {
        // Set here, since DEST is known only after parsing.
        flags->batch.paths = {flags->destination};
        flags->batch.noRecurse = true;
        std::error_code ec;
        // The error_code overload does not throw. A path that cannot be examined counts as no
        // folder and goes on to RunEdits.
        if (std::filesystem::is_directory(flags->destination, ec)) {
            *exitCode = UsageError(flags->destination + ": DEST must be a file");
            return;
        }
        *exitCode = RunEdits(flags->batch, flags->write,
                             [&](const BatchItem& item, const ipReportNs::WriteOptions& given) {
                                 // The given options are const, so a copy takes the extra setting.
                                 ipReportNs::WriteOptions write = given;
                                 write.internalPaths = flags->batch.verbose;
                                 return ipReportNs::CopyMetadataFile(SharedEngine(), flags->source,
                                                                     item.path, write);
                             });
    });
}

}  // namespace meridel_tool
