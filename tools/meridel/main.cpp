// meridel: what the metadata policy makes of photos and movies, and the edits it drives.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch.h"
#include "command_flags.h"
#include "commands/registry.h"
#include "meridel_version.h"

namespace {

using namespace meridel_tool;

// An argument that starts with a dash and names an existing file: the user meant the file.
std::string DashNameHint(int argc, char** argv) {
    // Starts at 2 because argv[1] is taken as the command, and stops at "--", after which a dash
    // no longer starts an option. The error_code form of exists is used so that an odd path can't
    // throw while a usage error is being reported.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        std::error_code ec;
        if (arg.size() > 1 && arg[0] == '-' && std::filesystem::exists(arg, ec))
            return "\n'" + arg +
                   "' is read as an option; to name a file that starts with a dash, "
                   "put -- before it (meridel " +
                   std::string(argv[1]) + " -- " + arg + ") or write ./" + arg;
    }
    return {};
}

std::string VersionText() {
    // The pieces are joined by the compiler, so each of these macros must expand to a string
    // literal.
    return "meridel " MERIDEL_VERSION "\nbuilt with: Exiv2 " MERIDEL_EXIV2_VERSION
           ", CLI11 " MERIDEL_CLI11_VERSION ", nlohmann-json " MERIDEL_NLOHMANN_JSON_VERSION
           ", " MERIDEL_CXX_COMPILER;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace meridel_tool;
    CLI::App app{
        "meridel: what the metadata policy makes of photos and movies.\n"
        "Writing commands need -o OUT or --in-place; originals are replaced only by "
        "renaming a complete, verified file over them.",
        "meridel"};
    app.require_subcommand(1);
    app.set_version_flag("--version", VersionText());
    app.footer(
        "meridel help COMMAND shows a command's options; man meridel has the details.\n"
        "Exit codes: 0 every file done, 1 some files failed, 2 usage error.");

    // The commands keep this variable's address and write to it from their callbacks, so it has to
    // live until parsing is over. It stays kExitOk if none of them reports anything.
    int exitCode = kExitOk;
    AddInfoCommand(app, &exitCode);
    AddSetCommand(app, &exitCode);
    AddStripCommand(app, &exitCode);
    AddCopyMetadataCommand(app, &exitCode);
    AddReconcileCommand(app, &exitCode);
    AddCheckFormatCommand(app, &exitCode);
    AddGeotagCommand(app, &exitCode);
    AddOrganizeCommand(app, &exitCode);
    AddLibraryCommands(app, &exitCode);
    AddServeCommand(app, &exitCode);
    // Runs once the file commands are registered, and before help is added, so it sees the former
    // and not the latter.
    PrepareFileCommands(app);

    std::string topic;
    CLI::App* help = app.add_subcommand("help", "show the help of a command");
    help->add_option("COMMAND", topic, "the command");
    help->callback([&] {
        if (topic.empty()) {
            std::fputs(app.help().c_str(), stdout);
            return;
        }
        // The empty filter asks for all registered subcommands; without an argument the call would
        // return only those parsed on this command line.
        for (CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == topic) {
                std::fputs(sub->help().c_str(), stdout);
                return;
            }
        }
        std::fprintf(stderr, "meridel: unknown command '%s'\n", topic.c_str());
        exitCode = kExitUsage;
    });

    // Catches a mistyped command before CLI11 sees it, to give a message that names the word. A
    // first argument with a dash, such as --version, goes on to the parser.
    if (argc > 1 && argv[1][0] != '-') {
        bool known = false;
        for (CLI::App* sub : app.get_subcommands({}))
            known = known || sub->get_name() == argv[1];
        if (!known) {
            std::fprintf(stderr, "meridel: unknown command '%s' (meridel help lists them)\n",
                         argv[1]);
            return kExitUsage;
        }
    }
    // The subcommand callbacks run inside parse, so the actual work happens here. The help and
    // version requests derive from ParseError and must be caught ahead of it, or they would be
    // reported as usage errors; app.exit prints their text and gives the exit code.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "meridel: usage: %s%s\n(meridel help shows the commands)\n", e.what(),
                     DashNameHint(argc, argv).c_str());
        return kExitUsage;
    }
    return exitCode;
}
