// The commands that make one library call and show exactly what it did: ops, encode, decode,
// remove, migrate and examples. They take fixtures or real files; operations by name or number.
#include <memory>

#include "commands.h"
#include "commands/registry.h"

namespace meridel_tool {
namespace {

// Shared shape of the commands with fixed positionals: declare them as required, add --json, and
// on the callback hand everything to run. It returns the command so that a caller can add options
// of its own.
CLI::App* AddCall(CLI::App& app, const char* name, const char* about,
                  std::vector<const char*> positionals, const std::shared_ptr<Options>& options,
                  int (*run)(const Options&), int* exitCode) {
    CLI::App* command = app.add_subcommand(name, about);
    // Sized once, up front. Each option keeps a reference to its element, so growing the vector
    // later would move the strings and leave those references dangling.
    auto values = std::make_shared<std::vector<std::string>>(positionals.size());
    for (std::size_t i = 0; i < positionals.size(); ++i)
        command->add_option(positionals[i], (*values)[i])->required();
    command->add_flag("--json", options->json, "the result as JSON");
    command->callback([options, values, run, exitCode] {
        // Arguments arrive in the order of the positionals list: for "encode", args[0] is OP and
        // args[1] is FILE. A run function depends on that order.
        options->args = *values;
        *exitCode = run(*options);
    });
    return command;
}

}  // namespace

void AddLibraryCommands(CLI::App& app, int* exitCode) {
    auto ops = std::make_shared<Options>();
    // This command takes no positionals, so it is built by hand rather than through AddCall.
    CLI::App* opsCommand = app.add_subcommand("ops", "list the dispatch table");
    opsCommand->add_flag("--json", ops->json, "as JSON");
    opsCommand->add_flag("--markdown", ops->markdown,
                         "the operations reference (docs/operations.md)");
    opsCommand->callback([ops, exitCode] { *exitCode = RunOps(*ops); });

    auto encode = std::make_shared<Options>();
    CLI::App* encodeCommand =
        AddCall(app, "encode", "fill a binary record from a file's or fixture's metadata",
                {"OP", "FILE"}, encode, RunEncode, exitCode);
    // encode is the same object AddCall captured, so a value stored here is visible to RunEncode
    // when the callback fires.
    encodeCommand->add_option("--out", encode->out,
                              "write the record's image bytes (thumbnail, preview, packet)");
    // Nothing is added to this command afterwards, so its Options need no name here. Each command
    // has its own object, and a flag given to one does not show up in another.
    AddCall(app, "decode", "write a record (hex text, or a file of hex or bytes) into the metadata",
            {"OP", "FILE", "RECORD"}, std::make_shared<Options>(), RunDecode, exitCode);
    AddCall(app, "remove", "delete what an operation must not carry", {"OP", "FILE"},
            std::make_shared<Options>(), RunRemove, exitCode);
    auto migrate = std::make_shared<Options>();
    CLI::App* migrateCommand =
        AddCall(app, "migrate", "show, property by property, what a migration copies",
                {"SOURCE", "DEST"}, migrate, RunMigrate, exitCode);
    // RunMigrate treats an empty out as "write no file", which is the state when this option is
    // not given.
    migrateCommand->add_option("--out", migrate->out, "write the destination as a fixture");
    AddCall(app, "examples", "every applicable encode over each fixture of a folder", {"DIR"},
            std::make_shared<Options>(), RunExamples, exitCode);
}

}  // namespace meridel_tool
