// Worker processes for a batch: each file is handed to one of N forked workers, which sends its
// outcome back over a socket. Processes rather than threads: the XMP toolkit under the metadata
// library keeps process-wide state behind one lock, which serialises threads of one process.
// A worker that dies (a crash on a hostile file) fails only the file it was on, and is replaced.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "batch.h"

namespace meridel_tool {

// Called in the parent, in completion order, once for every item.
using OutcomeSink = std::function<void(std::size_t index, ItemOutcome outcome)>;
// Called in the parent about five times a second while outcomes are awaited.
using Tick = std::function<void()>;

// Runs work over every item in `jobs` worker processes and adds the workers' timings to *total.
// Returns false when no worker could be started (nothing was run); the caller then runs the
// items itself.
bool RunInWorkerProcesses(const std::vector<BatchItem>& items, unsigned jobs, const ItemWork& work,
                          const OutcomeSink& sink, const Tick& tick, ipReportNs::Timings* total);

}  // namespace meridel_tool
