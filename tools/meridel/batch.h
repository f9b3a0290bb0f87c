// The batch runner every file command stands on: walks the paths, runs N files at once, prints
// each file's output in input order, shows progress and ends with a summary line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "meridel_report/report.h"

namespace meridel_tool {

// One file of a batch.
struct BatchItem {
    std::string display;             // the path as given, or as found under a folder given
    std::filesystem::path path;      // where to read it
    std::filesystem::path relative;  // below the folder given (its name for a file given)
    std::string walkError;           // why the path could not be walked, naming it: a failure
};

// What a file's work gives back. stdoutText and stderrText are printed in input order.
struct ItemOutcome {
    enum class Kind { Read, Written, Skipped, Failed };
    Kind kind = Kind::Read;
    std::string stdoutText;
    std::string stderrText;
};

struct BatchOptions {
    unsigned jobs = 0;  // 0: the number of cores
    bool recurse = true;
    bool quiet = false;
    bool profile = false;
};

// The files named or found below the paths, in the order given (a folder's files sorted by
// name). Files of a folder that no host knows are counted in *skipped and left out; a path that
// does not exist or cannot be walked gives an item with walkError.
std::vector<BatchItem> CollectItems(const std::vector<std::string>& paths, bool recurse,
                                    std::size_t* skipped);

// Per worker: the engine is shared; timings are summed per worker and added at the end. The work
// is called for items with a walkError too, so that it reports them in its own form.
using ItemWork = std::function<ItemOutcome(const BatchItem&, ipReportNs::Timings*)>;

// Runs the work over every item and returns the exit code: 0 when no file failed, 1 otherwise.
int RunBatch(const std::vector<BatchItem>& items, std::size_t skipped, const BatchOptions& options,
             const ItemWork& work);

inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

}  // namespace meridel_tool
