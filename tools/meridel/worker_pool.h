// Worker processes for a batch: each file is handed to one of N forked workers, which sends its
// outcome back over a socket. Processes rather than threads: the XMP toolkit under the metadata
// library keeps process-wide state behind one lock, which serialises threads of one process.
// A worker that dies (a crash on a hostile file) fails only the file it was on, and is replaced.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

// ---- a stay-open pool: requests arrive one by one, each goes to an idle worker -----------------

struct RequestLimits {
    std::chrono::milliseconds deadline{0};  // per request; 0: none
    std::uint64_t maxMemory = 0;            // bytes of address space per worker; 0: none
};

// Runs in a worker: one request's payload to its outcome.
using RequestWork = std::function<ItemOutcome(const std::string& payload)>;

struct RequestDone {
    std::uint64_t tag = 0;
    bool lost = false;    // the worker died, passed the deadline or the memory cap
    std::string why;      // when lost: what happened, as a sentence without the file
    ItemOutcome outcome;  // when not lost: the work's outcome
};

// A worker that dies, passes the deadline (it is killed) or the memory cap fails only the
// request it runs and is replaced by a new one. Each worker holds up to four requests, the one it
// runs and the next ones, so that it does not wait for the caller between them.
class RequestPool {
  public:
    RequestPool(unsigned workers, RequestLimits limits, RequestWork work);
    ~RequestPool();  // closes every channel and reaps every worker (killing the busy ones)
    RequestPool(const RequestPool&) = delete;
    RequestPool& operator=(const RequestPool&) = delete;

    // Starts the workers; false when none could be started.
    bool Start();
    // How many more requests the workers can take now.
    std::size_t idle() const;
    // Requests handed out and not yet finished.
    std::size_t busy() const;
    // Hands the payload to the worker with the fewest requests; false when none has room. A
    // worker that cannot take it gives it back lost from Wait.
    bool Submit(std::uint64_t tag, const std::string& payload);
    // Waits up to timeoutMs for outcomes, deadlines and, when watchFd >= 0, for watchFd to be
    // readable (*watchReady). Finished requests are appended to *done.
    void Wait(int timeoutMs, int watchFd, bool* watchReady, std::vector<RequestDone>* done);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace meridel_tool
