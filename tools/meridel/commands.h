// The commands that make one library call on a file or a fixture. Each returns the process exit
// code: 0 success, 1 the library returned a failure, 2 bad usage or input.
#pragma once

#include <string>
#include <vector>

#include "batch.h"

namespace meridel_tool {

struct Options {
    bool json = false;
    bool markdown = false;
    std::string out;  // --out FILE
    std::vector<std::string> args;
};

int RunOps(const Options& options);
int RunEncode(const Options& options);
int RunDecode(const Options& options);
int RunRemove(const Options& options);
int RunExamples(const Options& options);
int RunMigrate(const Options& options);
int RunOpsMarkdown();

inline constexpr int kExitLibraryFailure = 1;

}  // namespace meridel_tool
