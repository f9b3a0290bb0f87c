// meridel reconcile PATH... [--flags N] (-o OUT | --in-place) [--dry-run] [--keep-time]
#include <memory>

#include "command_support.h"
#include "commands/registry.h"
#include "session.h"

namespace meridel_tool {

// Adds the reconcile subcommand, whose callback reads the flag word once and then passes RunEdits
// a lambda that calls ReconcileFile on an item's path with that same word. A bad number ends the
// command as a usage error before RunEdits is reached.
void AddReconcileCommand(CLI::App& app, int* exitCode) {
    struct Flags {
        BatchFlags batch;
        WriteFlags write;
        std::string flagWord = "0";
    };
    // The callback runs while the application parses, after this function has returned, so it
    // shares ownership of the values the options write to.
    auto flags = std::make_shared<Flags>();
    CLI::App* command = app.add_subcommand("reconcile", "tidy the metadata of an edited image");
    command->add_option("PATH", flags->batch.paths, "files or folders")->required();
    command->add_option("--flags", flags->flagWord,
                        "N: the edit's flag word, decimal or 0x hexadecimal (default 0)");
    AddWriteFlags(command, &flags->write);
    AddBatchFlags(command, &flags->batch);
    command->callback([flags, exitCode] {
        std::uint32_t word = 0;
        if (!ParseNumber(flags->flagWord, &word)) {
            *exitCode = UsageError("--flags: expected a number");
            return;
        }
        *exitCode =
            RunEdits(flags->batch, flags->write,
                     [&](const BatchItem& item, const ipReportNs::WriteOptions& given) {
                         // The given options are const, so the change goes on a copy.
                         ipReportNs::WriteOptions write = given;
                         write.internalPaths = flags->batch.verbose;
                         return ipReportNs::ReconcileFile(SharedEngine(), item.path, word, write);
                     });
    });
}

}  // namespace meridel_tool
