#include "worker_pool.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace meridel_tool {
namespace {

// The frame a worker sends for each item, and once at the end for its timings.
struct FrameHeader {
    std::uint64_t index;
    std::uint64_t kind;
    std::uint64_t stdoutSize;
    std::uint64_t stderrSize;
};
constexpr std::uint64_t kTimingsFrame = ~std::uint64_t{0};
// A frame's texts are the tool's own output for one file; anything larger is a broken worker.
constexpr std::uint64_t kMaxText = std::uint64_t{1} << 30;

// Over a socket, so that a peer gone away is an error here and never a SIGPIPE: the tool keeps
// the default signal, and `meridel info | head` still ends when its reader does.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// False at end of file or on an error before `size` bytes.
bool ReadAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendFrame(int fd, std::uint64_t index, std::uint64_t kind, const std::string& out,
               const std::string& err) {
    const FrameHeader header{index, kind, out.size(), err.size()};
    std::string frame(reinterpret_cast<const char*>(&header), sizeof header);
    frame += out;
    frame += err;
    return WriteAll(fd, frame.data(), frame.size());
}

struct Worker {
    pid_t pid = -1;
    int channel = -1;  // the parent writes item indexes and reads frames here
    bool fed = true;   // more indexes may follow
    std::optional<std::size_t> current;
};

void CloseFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Forks a worker joined to the parent by a socket pair. The child closes `inherited` (the other
// workers' channels, so that each worker sees the end of its own) and runs `main` on its end,
// which never returns. The parent gets the worker's pid and its own end of the pair.
bool ForkWorker(const std::vector<int>& inherited, const std::function<void(int)>& main, pid_t* pid,
                int* channel) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    // Buffered output would otherwise be written twice, once by the worker.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (child == 0) {
        for (const int fd : inherited)
            if (fd >= 0) close(fd);
        close(ends[0]);
        main(ends[1]);
        _exit(0);
    }
    close(ends[1]);
    *pid = child;
    *channel = ends[0];
    return true;
}

[[noreturn]] void WorkerMain(const std::vector<BatchItem>& items, const ItemWork& work,
                             int channel) {
    // Tests only: the worker that gets a file whose path holds this text dies on it.
    const char* crashOn = std::getenv("MERIDEL_FAULT_WORKER_CRASH");
    ipReportNs::Timings mine;
    std::uint64_t index = 0;
    while (ReadAll(channel, &index, sizeof index)) {
        if (index >= items.size()) break;
        if (crashOn != nullptr && *crashOn != '\0' &&
            items[index].display.find(crashOn) != std::string::npos)
            std::abort();
        ItemOutcome outcome;
        try {
            outcome = work(items[index], &mine);
        } catch (const std::exception& e) {
            outcome.kind = ItemOutcome::Kind::Failed;
            outcome.stdoutText.clear();
            outcome.stderrText = "meridel: " + items[index].display + ": " + e.what() + "\n";
        } catch (...) {
            outcome.kind = ItemOutcome::Kind::Failed;
            outcome.stdoutText.clear();
            outcome.stderrText = "meridel: " + items[index].display + ": unexpected failure\n";
        }
        if (!SendFrame(channel, index, static_cast<std::uint64_t>(outcome.kind), outcome.stdoutText,
                       outcome.stderrText))
            break;
    }
    const std::int64_t times[3] = {mine.open.count(), mine.policy.count(), mine.report.count()};
    (void)SendFrame(channel, kTimingsFrame, 0,
                    std::string(reinterpret_cast<const char*>(times), sizeof times), {});
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

class Pool {
  public:
    Pool(const std::vector<BatchItem>& items, const ItemWork& work, const OutcomeSink& sink,
         ipReportNs::Timings* total)
        : items_(items), work_(work), sink_(sink), total_(total) {}

    ~Pool() {
        for (Worker& w : workers_)
            Reap(&w);
    }

    bool Start(Worker* w) {
        std::vector<int> others;
        for (const Worker& other : workers_)
            others.push_back(other.channel);
        if (!ForkWorker(
                others, [this](int channel) { WorkerMain(items_, work_, channel); }, &w->pid,
                &w->channel))
            return false;
        w->fed = true;
        w->current.reset();
        return true;
    }

    // Hands the worker the next item, or tells it there is none left.
    void Feed(Worker* w) {
        if (!w->fed) return;
        if (next_ >= items_.size()) {
            shutdown(w->channel, SHUT_WR);  // the worker sends its timings and ends
            w->fed = false;
            return;
        }
        const std::uint64_t index = next_;
        if (!WriteAll(w->channel, &index, sizeof index)) {
            w->fed = false;  // it is gone; its end of file comes next
            return;
        }
        w->current = next_++;
    }

    // Reads one frame; false when the worker has ended (or broke its channel).
    bool ReadFrame(Worker* w) {
        FrameHeader header{};
        if (!ReadAll(w->channel, &header, sizeof header)) return false;
        if (header.stdoutSize > kMaxText || header.stderrSize > kMaxText) return false;
        std::string out(header.stdoutSize, '\0'), err(header.stderrSize, '\0');
        if (!ReadAll(w->channel, out.data(), out.size()) ||
            !ReadAll(w->channel, err.data(), err.size()))
            return false;
        if (header.index == kTimingsFrame) {
            std::int64_t times[3] = {};
            if (out.size() == sizeof times) {
                std::memcpy(times, out.data(), sizeof times);
                total_->open += std::chrono::nanoseconds(times[0]);
                total_->policy += std::chrono::nanoseconds(times[1]);
                total_->report += std::chrono::nanoseconds(times[2]);
            }
            return true;
        }
        if (!w->current || header.index != *w->current ||
            header.kind > static_cast<std::uint64_t>(ItemOutcome::Kind::Failed))
            return false;
        ItemOutcome outcome;
        outcome.kind = static_cast<ItemOutcome::Kind>(header.kind);
        outcome.stdoutText = std::move(out);
        outcome.stderrText = std::move(err);
        w->current.reset();
        ++finished_;
        sink_(header.index, std::move(outcome));
        Feed(w);
        return true;
    }

    // The worker has ended: reaps it, and fails the item it was on, in the command's own form.
    void Ended(Worker* w) {
        const int status = Reap(w);
        if (!w->current) return;
        const std::size_t index = *w->current;
        w->current.reset();
        std::string why = "the worker reading it stopped";
        if (WIFSIGNALED(status))
            why += " (signal " + std::to_string(WTERMSIG(status)) + ": " +
                   strsignal(WTERMSIG(status)) + ")";
        else if (WIFEXITED(status))
            why += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        BatchItem failed = items_[index];
        failed.walkError = failed.display + ": " + why;
        ItemOutcome outcome;
        try {
            outcome = work_(failed, total_);
        } catch (...) {
            outcome.stderrText = "meridel: " + failed.walkError + "\n";
        }
        outcome.kind = ItemOutcome::Kind::Failed;
        ++finished_;
        sink_(index, std::move(outcome));
    }

    std::vector<Worker> workers_;
    std::size_t next_ = 0;
    std::size_t finished_ = 0;

  private:
    int Reap(Worker* w) {
        CloseFd(&w->channel);
        int status = 0;
        if (w->pid > 0) {
            while (waitpid(w->pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        w->pid = -1;
        return status;
    }

    const std::vector<BatchItem>& items_;
    const ItemWork& work_;
    const OutcomeSink& sink_;
    ipReportNs::Timings* total_;
};

}  // namespace

bool RunInWorkerProcesses(const std::vector<BatchItem>& items, unsigned jobs, const ItemWork& work,
                          const OutcomeSink& sink, const Tick& tick, ipReportNs::Timings* total) {
    Pool pool(items, work, sink, total);
    pool.workers_.resize(std::min<std::size_t>(jobs, items.size()));
    std::size_t started = 0;
    for (Worker& w : pool.workers_) {
        if (!pool.Start(&w)) break;
        ++started;
        pool.Feed(&w);
    }
    if (started == 0) return false;
    pool.workers_.resize(started);
    std::vector<pollfd> fds;
    std::vector<std::size_t> owners;
    for (;;) {
        fds.clear();
        owners.clear();
        for (std::size_t i = 0; i < pool.workers_.size(); ++i) {
            if (pool.workers_[i].channel < 0) continue;
            fds.push_back({pool.workers_[i].channel, POLLIN, 0});
            owners.push_back(i);
        }
        if (fds.empty()) break;
        const int ready = poll(fds.data(), fds.size(), 200);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            tick();
            continue;
        }
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            Worker* w = &pool.workers_[owners[k]];
            if (pool.ReadFrame(w)) continue;
            pool.Ended(w);
            // Its replacement takes the next item; the batch goes on without the file that
            // stopped the worker.
            if (pool.next_ < items.size() && pool.Start(w)) pool.Feed(w);
        }
        tick();
    }
    // Items never handed out (no worker could be started again) are run here.
    const bool complete = pool.finished_ == items.size();
    if (!complete) {
        for (std::size_t i = pool.next_; i < items.size(); ++i)
            sink(i, work(items[i], total));
    }
    return true;
}

// ---- the stay-open pool ---------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// The exit status of a worker whose allocation failed under the memory cap.
constexpr int kMemoryCapExit = 86;

bool Matches(const char* text, const std::string& payload) {
    return text != nullptr && *text != '\0' && payload.find(text) != std::string::npos;
}

[[noreturn]] void RequestWorkerMain(const RequestWork& work, const RequestLimits& limits,
                                    int channel, pid_t service) {
    // A service that is killed takes its workers with it: none is left behind, even one stuck
    // on a file.
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != service) _exit(0);
    // SIGTERM to the whole group must not cut the requests in flight: the service ends its
    // workers itself, by closing their channels.
    std::signal(SIGTERM, SIG_IGN);
    if (limits.maxMemory != 0) {
        const rlimit cap{static_cast<rlim_t>(limits.maxMemory),
                         static_cast<rlim_t>(limits.maxMemory)};
        (void)setrlimit(RLIMIT_AS, &cap);
        std::set_new_handler([] { _exit(kMemoryCapExit); });
    }
    // Tests only: a request whose payload holds one of these texts crashes the worker, hangs it,
    // or allocates until the memory cap ends it.
    const char* crashOn = std::getenv("MERIDEL_FAULT_WORKER_CRASH");
    const char* hangOn = std::getenv("MERIDEL_FAULT_WORKER_HANG");
    const char* bloatOn = std::getenv("MERIDEL_FAULT_WORKER_BLOAT");
    for (;;) {
        std::uint64_t head[2] = {};
        if (!ReadAll(channel, head, sizeof head) || head[1] > kMaxText) break;
        std::string payload(head[1], '\0');
        if (!ReadAll(channel, payload.data(), payload.size())) break;
        if (Matches(crashOn, payload)) std::abort();
        if (Matches(hangOn, payload)) {
            for (;;)
                pause();
        }
        if (Matches(bloatOn, payload)) {
            std::vector<std::unique_ptr<char[]>> held;
            for (;;)
                held.emplace_back(new char[std::size_t{64} << 20]);
        }
        ItemOutcome outcome;
        try {
            outcome = work(payload);
        } catch (const std::bad_alloc&) {
            _exit(kMemoryCapExit);
        } catch (const std::exception& e) {
            outcome.kind = ItemOutcome::Kind::Failed;
            outcome.stdoutText.clear();
            outcome.stderrText = std::string("meridel: ") + e.what() + "\n";
        } catch (...) {
            outcome.kind = ItemOutcome::Kind::Failed;
            outcome.stdoutText.clear();
            outcome.stderrText = "meridel: unexpected failure\n";
        }
        if (!SendFrame(channel, head[0], static_cast<std::uint64_t>(outcome.kind),
                       outcome.stdoutText, outcome.stderrText))
            break;
    }
    _exit(0);
}

std::string SecondsText(std::chrono::milliseconds ms) {
    char text[32];
    if (ms.count() % 1000 == 0)
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(ms.count() / 1000));
    else
        std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(ms.count()) / 1000);
    return text;
}

}  // namespace

// Each worker holds up to four requests: the one it runs and the next ones, already on its
// channel, so that it never waits for the service between two requests, even when the service is
// slow to be scheduled on a busy machine. Only the first runs; when the worker is lost, that one
// fails and the others go to its replacement.
constexpr std::size_t kRequestsPerWorker = 4;

struct RequestPool::Impl {
    struct Pending {
        std::uint64_t tag;
        std::string payload;
    };
    struct Slot {
        pid_t pid = -1;
        int channel = -1;
        std::deque<Pending> queue;  // front: the request the worker runs
        Clock::time_point started;  // when the front request started
    };

    RequestLimits limits;
    RequestWork work;
    std::vector<Slot> slots;

    bool Launch(Slot* s) {
        std::vector<int> others;
        for (const Slot& other : slots)
            others.push_back(other.channel);
        const pid_t service = getpid();
        if (!ForkWorker(
                others,
                [this, service](int channel) { RequestWorkerMain(work, limits, channel, service); },
                &s->pid, &s->channel))
            return false;
        s->started = Clock::now();
        return true;
    }

    // A worker that is gone shows its end of file next, and its request comes back lost.
    static void Send(Slot* s, const Pending& p) {
        const std::uint64_t head[2] = {p.tag, p.payload.size()};
        std::string frame(reinterpret_cast<const char*>(head), sizeof head);
        frame += p.payload;
        (void)WriteAll(s->channel, frame.data(), frame.size());
    }

    // Closes the channel and waits for the worker, killing it first when asked.
    int Reap(Slot* s, bool kill) {
        if (kill && s->pid > 0) ::kill(s->pid, SIGKILL);
        CloseFd(&s->channel);
        int status = 0;
        if (s->pid > 0) {
            while (waitpid(s->pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        s->pid = -1;
        return status;
    }

    // The slot's worker is gone: the request it ran (if any) is lost for `why`; a new worker
    // takes the slot and the requests that waited behind it.
    void Lost(Slot* s, int status, const std::string* why, std::vector<RequestDone>* done) {
        if (!s->queue.empty()) {
            RequestDone d;
            d.tag = s->queue.front().tag;
            d.lost = true;
            if (why != nullptr) {
                d.why = *why;
            } else if (WIFEXITED(status) && WEXITSTATUS(status) == kMemoryCapExit) {
                d.why = "the worker running it passed the memory cap of " +
                        std::to_string(limits.maxMemory >> 20) + " MiB";
            } else if (WIFSIGNALED(status)) {
                d.why = "the worker running it stopped (signal " +
                        std::to_string(WTERMSIG(status)) + ": " + strsignal(WTERMSIG(status)) + ")";
            } else {
                d.why = "the worker running it stopped (exit status " +
                        std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
            }
            done->push_back(std::move(d));
            s->queue.pop_front();
        }
        if (Launch(s)) {
            for (const Pending& p : s->queue)
                Send(s, p);
            return;
        }
        for (const Pending& p : s->queue) {
            RequestDone d;
            d.tag = p.tag;
            d.lost = true;
            d.why = "no worker process could be started for it";
            done->push_back(std::move(d));
        }
        s->queue.clear();
    }

    // Reads one reply; false when the worker has ended or broke its channel.
    bool ReadReply(Slot* s, std::vector<RequestDone>* done) {
        FrameHeader header{};
        if (!ReadAll(s->channel, &header, sizeof header)) return false;
        if (header.stdoutSize > kMaxText || header.stderrSize > kMaxText) return false;
        std::string out(header.stdoutSize, '\0'), err(header.stderrSize, '\0');
        if (!ReadAll(s->channel, out.data(), out.size()) ||
            !ReadAll(s->channel, err.data(), err.size()))
            return false;
        if (s->queue.empty() || header.index != s->queue.front().tag ||
            header.kind > static_cast<std::uint64_t>(ItemOutcome::Kind::Failed))
            return false;
        RequestDone d;
        d.tag = header.index;
        d.outcome.kind = static_cast<ItemOutcome::Kind>(header.kind);
        d.outcome.stdoutText = std::move(out);
        d.outcome.stderrText = std::move(err);
        s->queue.pop_front();
        s->started = Clock::now();
        done->push_back(std::move(d));
        return true;
    }
};

RequestPool::RequestPool(unsigned workers, RequestLimits limits, RequestWork work)
    : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
    impl_->work = std::move(work);
    impl_->slots.resize(std::max(1u, workers));
}

RequestPool::~RequestPool() {
    // Idle workers end on the end of their channel; busy ones are killed.
    for (Impl::Slot& s : impl_->slots)
        CloseFd(&s.channel);
    for (Impl::Slot& s : impl_->slots)
        impl_->Reap(&s, !s.queue.empty());
}

bool RequestPool::Start() {
    bool any = false;
    for (Impl::Slot& s : impl_->slots)
        any = impl_->Launch(&s) || any;
    return any;
}

std::size_t RequestPool::idle() const {
    std::size_t room = 0;
    for (const Impl::Slot& s : impl_->slots)
        if (s.channel >= 0)
            room += kRequestsPerWorker - std::min(kRequestsPerWorker, s.queue.size());
    return room;
}

std::size_t RequestPool::busy() const {
    std::size_t held = 0;
    for (const Impl::Slot& s : impl_->slots)
        held += s.queue.size();
    return held;
}

bool RequestPool::Submit(std::uint64_t tag, const std::string& payload) {
    // The worker with the fewest requests: an idle one first, behind a running one only when
    // none is idle.
    Impl::Slot* best = nullptr;
    for (Impl::Slot& s : impl_->slots) {
        if (s.channel < 0 || s.queue.size() >= kRequestsPerWorker) continue;
        if (best == nullptr || s.queue.size() < best->queue.size()) best = &s;
    }
    if (best == nullptr) return false;
    if (best->queue.empty()) best->started = Clock::now();
    best->queue.push_back({tag, payload});
    Impl::Send(best, best->queue.back());
    return true;
}

void RequestPool::Wait(int timeoutMs, int watchFd, bool* watchReady,
                       std::vector<RequestDone>* done) {
    *watchReady = false;
    // Slots whose worker could not be started again get another try.
    for (Impl::Slot& s : impl_->slots)
        if (s.channel < 0) (void)impl_->Launch(&s);

    const auto deadline = impl_->limits.deadline;
    auto now = Clock::now();
    int timeout = timeoutMs;
    std::vector<pollfd> fds;
    std::vector<Impl::Slot*> owners;
    if (watchFd >= 0) {
        fds.push_back({watchFd, POLLIN, 0});
        owners.push_back(nullptr);
    }
    for (Impl::Slot& s : impl_->slots) {
        if (s.channel < 0) continue;
        fds.push_back({s.channel, POLLIN, 0});
        owners.push_back(&s);
        if (!s.queue.empty() && deadline.count() > 0) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(s.started + deadline - now).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, timeout));
        }
    }
    const int ready = poll(fds.data(), fds.size(), timeout);
    if (ready > 0) {
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            Impl::Slot* s = owners[k];
            if (s == nullptr) {
                *watchReady = true;
                continue;
            }
            if (impl_->ReadReply(s, done)) continue;
            const int status = impl_->Reap(s, true);
            impl_->Lost(s, status, nullptr, done);
        }
    }
    if (deadline.count() <= 0) return;
    now = Clock::now();
    for (Impl::Slot& s : impl_->slots) {
        if (s.queue.empty() || now - s.started < deadline) continue;
        const int status = impl_->Reap(&s, true);
        const std::string why = "it ran past the deadline of " + SecondsText(deadline);
        impl_->Lost(&s, status, &why, done);
    }
}

}  // namespace meridel_tool
