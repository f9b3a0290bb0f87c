// The tool's commands: each file under commands/ adds one subcommand to the application. The
// subcommand's callback stores the process exit code in *exitCode.
#pragma once

#include <CLI/CLI.hpp>

namespace meridel_tool {

void AddInfoCommand(CLI::App& app, int* exitCode);
void AddSetCommand(CLI::App& app, int* exitCode);
void AddStripCommand(CLI::App& app, int* exitCode);
void AddCopyMetadataCommand(CLI::App& app, int* exitCode);
void AddReconcileCommand(CLI::App& app, int* exitCode);
void AddCheckFormatCommand(CLI::App& app, int* exitCode);
// serve: the file commands as a stay-open service over JSON Lines.
void AddServeCommand(CLI::App& app, int* exitCode);
void AddGeotagCommand(CLI::App& app, int* exitCode);
// organize: files into folders by capture time, with a journal to undo the run.
void AddOrganizeCommand(CLI::App& app, int* exitCode);
// ops, encode, decode, remove, migrate, examples: one library call on a file or a fixture.
void AddLibraryCommands(CLI::App& app, int* exitCode);

}  // namespace meridel_tool
