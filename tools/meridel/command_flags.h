// What every file command gets beyond its own options (--ext and --strict on the walking
// commands, the output choices read from the parsed options), for the tool's main and for each
// request the service runs.
#pragma once

#include <CLI/CLI.hpp>

namespace meridel_tool {

// Call after the commands are added and before parsing: clears the process-wide output choices
// (a service worker runs many commands in one process) and has them read once parsing is done.
void PrepareFileCommands(CLI::App& app);

}  // namespace meridel_tool
