#include "command_flags.h"

#include <string>
#include <vector>

#include "batch.h"

namespace meridel_tool {
namespace {

// The commands that walk folders: they take --ext and --strict.
constexpr const char* kWalkingCommands[] = {"info", "set", "strip", "reconcile", "check-format"};

void AddWalkFlags(CLI::App* command) {
    OutputChoices& choices = CommandLineChoices();
    command
        ->add_option_function<std::vector<std::string>>(
            "--ext",
            [&choices](const std::vector<std::string>& lists) {
                for (const std::string& list : lists)
                    AddExtensions(list, &choices.extensions);
            },
            "EXT,...: in folders, only files with these extensions (case does not matter; "
            "repeatable)")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->add_flag("--strict", choices.strict,
                      "a file of a format Meridel does not read fails the run (exit 1)");
}

// What -q and -v do to the output is settled by the batch runner and the change lists.
void DescribeOutputFlags(CLI::App* command) {
    if (CLI::Option* quiet = command->get_option_no_throw("--quiet"))
        quiet->description(
            "nothing but errors: no progress, warnings, skipped notes, summary, result lines or "
            "change lists (reports and --json lines stay)");
    if (CLI::Option* verbose = command->get_option_no_throw("--verbose"))
        verbose->description(
            "also the diagnostics of the libraries below (Exiv2's log lines), and the paths "
            "beside the names in change lists");
}

// Reads the output choices of the command that was given from its own options.
void ReadChoices(CLI::App& app) {
    for (CLI::App* sub : app.get_subcommands()) {
        for (const CLI::Option* option : sub->get_options())
            if (option->check_lname("json") && option->count() != 0)
                CommandLineChoices().lineOf = JsonLine;
    }
}

}  // namespace

void PrepareFileCommands(CLI::App& app) {
    CommandLineChoices() = OutputChoices{};
    for (CLI::App* command : app.get_subcommands({})) {
        for (const char* name : kWalkingCommands)
            if (command->get_name() == name) AddWalkFlags(command);
        DescribeOutputFlags(command);
    }
    // Runs before the chosen command's own callback.
    app.parse_complete_callback([&app] { ReadChoices(app); });
}

}  // namespace meridel_tool
