// meridel serve [-j N] [--ordered] [--timeout 30s] [--max-memory SIZE]: a stay-open service.
// Requests are JSON Lines on stdin ({"id": 7, "cmd": "info", "path": "..."}, options as fields);
// each runs as the file command would on one file, in a worker process, and its response is
// that command's --json line with the request's id first.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <thread>

#include "command_flags.h"
#include "command_support.h"
#include "commands/registry.h"
#include "serve_request.h"
#include "worker_pool.h"

namespace meridel_tool {
namespace {

using ipReportNs::Json;

// ---- in the worker ---------------------------------------------------------------------------

// The worker's output goes to memory files, read back after each request; nothing a command
// prints reaches the service's own output.
struct Capture {
    // -1 until StartCapture has succeeded, then the standard descriptors 1 and 2, which by then
    // refer to the memory files.
    int out = -1;
    int err = -1;
};

std::string Drain(int fd) {
    // Writing leaves the file offset at the end of the text, so the offset is the size: after 120
    // bytes it reads 120. Truncating and rewinding below matter equally, as the next request would
    // otherwise write from byte 120 on.
    const off_t size = lseek(fd, 0, SEEK_CUR);
    if (size == 0) return {};  // nothing written: nothing to read back or clear
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    std::size_t got = 0;
    // pread takes its own position and may return less than asked, so the loop goes on from what
    // it has. An interrupted read is retried; another error or an early end keeps the bytes read
    // so far.
    while (got < text.size()) {
        const ssize_t n = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    (void)ftruncate(fd, 0);
    (void)lseek(fd, 0, SEEK_SET);
    return text;
}

// Does its work once per worker; later calls return at the first line, as the redirection stays in
// place. Standard input becomes /dev/null, so a command that reads it gets end of file and not the
// service's requests.
bool StartCapture(Capture* capture) {
    if (capture->out >= 0) return true;
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
        (void)dup2(in, STDIN_FILENO);
        close(in);
    }
    const int out = memfd_create("meridel-serve-out", MFD_CLOEXEC);
    const int err = memfd_create("meridel-serve-err", MFD_CLOEXEC);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
        return false;
    // The duplicates on 1 and 2 keep the memory files open, so the first descriptors are no longer
    // needed.
    close(out);
    close(err);
    capture->out = STDOUT_FILENO;
    capture->err = STDERR_FILENO;
    return true;
}

// Runs one request by rebuilding its command line and parsing it, which calls the command's
// callback in this process. The outcome starts as Failed, so an early return only has to fill in
// the message.
ItemOutcome RunInWorker(const std::string& payload) {
    static Capture capture;
    ItemOutcome outcome;
    outcome.kind = ItemOutcome::Kind::Failed;
    if (!StartCapture(&capture)) {
        outcome.stderrText = "the worker could not capture the command's output";
        return outcome;
    }
    std::vector<std::string> args = PayloadArguments(payload);
    std::error_code ec;
    if (args.size() < 2 || std::filesystem::is_directory(args.back(), ec)) {
        outcome.stderrText = args.back() + ": a folder (a request names one file)";
        return outcome;
    }
    // A fresh application for each request, so that no option value stays from the one
    // before; it has only the command asked for, as making all of them costs more than a file.
    using Adder = void (*)(CLI::App&, int*);
    static const std::map<std::string, Adder> adders = {
        {"info", AddInfoCommand},           {"set", AddSetCommand},
        {"strip", AddStripCommand},         {"copy-metadata", AddCopyMetadataCommand},
        {"reconcile", AddReconcileCommand}, {"check-format", AddCheckFormatCommand},
    };
    const auto adder = adders.find(args[1]);
    if (adder == adders.end()) {
        outcome.stderrText = "unknown command '" + args[1] + "'";
        return outcome;
    }
    // The callback stores its result through the pointer to exitCode, so the variable has to
    // outlive the parse.
    CLI::App app{"meridel", "meridel"};
    app.require_subcommand(1);
    int exitCode = kExitOk;
    adder->second(app, &exitCode);
    PrepareFileCommands(app);
    // These pointers go into the strings of args, which must not change or move until the parse is
    // over.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::string parseError;
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        parseError = e.what();
        exitCode = kExitUsage;
    }
    // Text still in the stdio buffers is not in the memory files yet. Without these flushes Drain
    // would miss it and it would turn up in a later request's output.
    std::fflush(stdout);
    std::fflush(stderr);
    outcome.stdoutText = Drain(capture.out);
    outcome.stderrText = Drain(capture.err) + parseError;
    outcome.kind = exitCode == kExitOk ? ItemOutcome::Kind::Read : ItemOutcome::Kind::Failed;
    return outcome;
}

// ---- the service -----------------------------------------------------------------------------

volatile std::sig_atomic_t gStopRequested = 0;

// The handler only sets a flag, which is all that is needed here: Run looks at it once per pass
// and winds down from there.
void OnTerminate(int) {
    gStopRequested = 1;
}

struct ServeFlags {
    unsigned jobs = 0;
    bool ordered = false;
    std::string timeout = "30s";
    std::string maxMemory;
};

// "30s", "500ms", "2m", or plain seconds; 0 for none.
bool ParseDuration(const std::string& text, std::chrono::milliseconds* out) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || value < 0) return false;
    const std::string unit(end);
    // Milliseconds in one unit; the number may have a fraction, so 1.5m gives 1.5 * 60000 = 90000.
    double factor = 0;
    if (unit.empty() || unit == "s")
        factor = 1000;
    else if (unit == "ms")
        factor = 1;
    else if (unit == "m" || unit == "min")
        factor = 60000;
    else
        return false;
    *out = std::chrono::milliseconds(static_cast<long long>(value * factor));
    return true;
}

// "512M", "2G", "65536K" or bytes.
bool ParseSize(const std::string& text, std::uint64_t* out) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Zero is refused here, unlike in ParseDuration; having no cap is expressed by leaving the
    // option out.
    if (end == text.c_str() || value <= 0) return false;
    std::string unit(end);
    // A trailing B and then an i are dropped, so 64K, 64KB and 64KiB all end as K and give 64 *
    // 1024 = 65536 bytes.
    if (!unit.empty() && (unit.back() == 'B' || unit.back() == 'b')) unit.pop_back();
    if (unit.size() == 2 && (unit[1] == 'i' || unit[1] == 'I')) unit.pop_back();
    std::uint64_t factor = 0;
    if (unit.empty())
        factor = 1;
    else if (unit == "K" || unit == "k")
        factor = std::uint64_t{1} << 10;
    else if (unit == "M" || unit == "m")
        factor = std::uint64_t{1} << 20;
    else if (unit == "G" || unit == "g")
        factor = std::uint64_t{1} << 30;
    else
        return false;
    *out = static_cast<std::uint64_t>(value * static_cast<double>(factor));
    return true;
}

// Longer request lines are answered with an error and skipped.
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

// One loop moves requests from buffer_ through waiting_ to the pool and their responses into out_.
// A sequence number given on reading ties the steps together: it is the pool's tag, the key of
// running_ and the place in the ordered output.
class Service {
  public:
    // The number of jobs must not be zero, since it is also the queue's capacity and Run takes no
    // line when that is 0. The serve callback makes sure of it.
    Service(const ServeFlags& flags, RequestLimits limits)
        : ordered_(flags.ordered), capacity_(flags.jobs), pool_(flags.jobs, limits, RunInWorker) {}

    int Run() {
        if (!pool_.Start()) return UsageError("serve: no worker process could be started");
        std::vector<RequestDone> finished;
        for (;;) {
            // At most capacity_ requests wait here besides those in the pool; further input stays
            // in buffer_ or unread. A line answered with an error does not join the queue, so the
            // loop goes on to the next one.
            while (!stopping_ && waiting_.size() < capacity_ && TakeLine()) {
            }
            while (!waiting_.empty() && pool_.idle() > 0) {
                const std::uint64_t seq = waiting_.front();
                waiting_.pop_front();
                (void)pool_.Submit(seq, RequestPayload(running_.at(seq).argv));
            }
            // A stop leaves buffered lines untaken, but accepted requests are still run and
            // answered. At the end of input, lines left in buffer_ have to be taken first.
            const bool inputDone = stopping_ || (ended_ && !HasLine());
            if (inputDone && waiting_.empty() && pool_.busy() == 0) break;
            // Standard input is watched only when another line could be used at once. Otherwise
            // buffer_ would keep growing while the workers are behind.
            const bool wantInput =
                !ended_ && !stopping_ && waiting_.size() < capacity_ && !HasLine();
            bool inputReady = false;
            finished.clear();
            pool_.Wait(200, wantInput ? STDIN_FILENO : -1, &inputReady, &finished);
            if (gStopRequested != 0) stopping_ = true;
            for (RequestDone& d : finished)
                Finish(d);
            if (inputReady) ReadInput();
            Flush();
        }
        // The pass that leaves the loop may have answered a bad last line after the previous
        // Flush.
        Flush();
        return kExitOk;
    }

  private:
    // Once the input has ended, leftover text without a newline counts as a line too.
    bool HasLine() const {
        return buffer_.find('\n', scanned_) != std::string::npos ||
               (ended_ && scanned_ < buffer_.size());
    }

    void ReadInput() {
        char chunk[65536];
        // One read per call, made after Wait has reported input. EINTR and EAGAIN leave the input
        // open for a later pass; end of file or another error closes it for good.
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            ended_ = true;
        }
    }

    // Takes the next complete line from the input (the last one at its end without a newline).
    bool TakeLine() {
        // Goes round again for blank lines and for the tail of an overlong one, which get no
        // sequence number. True means a line went to Handle, even if that answered it with an
        // error.
        for (;;) {
            const std::size_t newline = buffer_.find('\n', scanned_);
            if (newline == std::string::npos && !ended_) {
                // The rest of an overlong line may arrive over many reads, so skipping_ makes sure
                // that the error is sent once. Its id was not parsed, hence the empty Json.
                if (buffer_.size() - scanned_ > kMaxLine && !skipping_) {
                    Respond(next_++, ErrorResponse(Json(), "the request is longer than 1 MiB"));
                    skipping_ = true;
                }
                // Dropping what has arrived keeps buffer_ small until the newline comes.
                if (skipping_) scanned_ = buffer_.size();
                Compact();
                return false;
            }
            if (newline == std::string::npos && scanned_ >= buffer_.size()) return false;
            // With "ab\ncd" from position 0, end is 2 and scanned_ becomes 3. If the input then
            // ends, "cd" is taken with end and scanned_ both 5.
            const std::size_t end = newline == std::string::npos ? buffer_.size() : newline;
            std::string line = buffer_.substr(scanned_, end - scanned_);
            scanned_ = end + (newline == std::string::npos ? 0 : 1);
            Compact();
            // This newline closes the overlong line, so the text before it is only its tail.
            if (skipping_) {
                skipping_ = false;
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            Handle(line);
            return true;
        }
    }

    void Compact() {
        // Erases only when more than half of the buffer is used up, so fewer bytes are moved than
        // dropped: 70000 of 100000 moves 30000, while 70000 of 200000 waits.
        if (scanned_ > 65536 && scanned_ * 2 > buffer_.size()) {
            buffer_.erase(0, scanned_);
            scanned_ = 0;
        }
    }

    void Handle(const std::string& line) {
        // The number is taken before the request is read, so a bad request also holds its place
        // under --ordered.
        const std::uint64_t seq = next_++;
        ServeRequest request;
        std::string error;
        if (!ReadServeRequest(line, &request, &error)) {
            Respond(seq, ErrorResponse(request.id, error));
            return;
        }
        running_.emplace(seq, std::move(request));
        waiting_.push_back(seq);
    }

    void Finish(RequestDone& done) {
        const auto it = running_.find(done.tag);
        // A tag that is no longer in running_ has been answered, so a second result for it is
        // dropped.
        if (it == running_.end()) return;
        const ServeRequest& request = it->second;
        std::string response;
        if (done.lost) {
            response = LostResponse(request, done.why);
        } else {
            std::string& out = done.outcome.stdoutText;
            // Only the first line of output can be the response. If it does not look like a JSON
            // object, the command's error text is used instead, whatever the exit status was.
            const std::size_t newline = out.find('\n');
            if (newline != std::string::npos) out.resize(newline);
            response = out.size() >= 2 && out.front() == '{'
                           ? ResponseWithId(request.id, out)
                           : ErrorResponse(request.id, CommandMessage(done.outcome.stderrText));
        }
        // request refers into this map entry, so the entry may go only once the response is built.
        running_.erase(it);
        Respond(done.tag, std::move(response));
    }

    void Respond(std::uint64_t seq, std::string response) {
        response.push_back('\n');
        if (!ordered_) {
            out_ += response;
            return;
        }
        // With written_ at 3, responses 5 and 4 stay held; when 3 comes, all three go out and
        // written_ becomes 6. A number that was never answered would hold back all later ones.
        held_.emplace(seq, std::move(response));
        for (auto it = held_.begin(); it != held_.end() && it->first == written_;
             it = held_.erase(it), ++written_)
            out_ += it->second;
    }

    void Flush() {
        if (out_.empty()) return;
        std::fwrite(out_.data(), 1, out_.size(), stdout);
        // A client may wait for this answer before it sends more, so nothing may linger in the
        // stdio buffer.
        std::fflush(stdout);
        out_.clear();
    }

    bool ordered_;
    std::size_t capacity_;
    RequestPool pool_;
    std::string buffer_;
    // Text before this position in buffer_ has been consumed.
    std::size_t scanned_ = 0;
    bool ended_ = false;
    bool skipping_ = false;
    bool stopping_ = false;
    std::uint64_t next_ = 0;     // the sequence number of the next request read
    std::uint64_t written_ = 0;  // --ordered: the next sequence number to write
    // Accepted requests not yet answered, including the waiting ones; Finish needs them for the
    // id.
    std::map<std::uint64_t, ServeRequest> running_;
    std::deque<std::uint64_t> waiting_;
    std::map<std::uint64_t, std::string> held_;
    std::string out_;
};

}  // namespace

void AddServeCommand(CLI::App& app, int* exitCode) {
    auto flags = std::make_shared<ServeFlags>();
    CLI::App* command = app.add_subcommand(
        "serve",
        "a stay-open service: JSON Lines requests on stdin, one response line each on stdout");
    // The range refuses an explicit 0, so a value of 0 later means that the option was not given.
    command->add_option("-j,--jobs", flags->jobs, "worker processes (default: the number of cores)")
        ->check(CLI::Range(1u, 1024u));
    command->add_flag("--ordered", flags->ordered, "answer in request order");
    command->add_option("--timeout", flags->timeout,
                        "DURATION: a request's deadline (30s, 500ms, 2m; 0: none; default 30s)");
    command->add_option("--max-memory", flags->maxMemory,
                        "SIZE: address space of each worker (512M, 2G; default: no cap)");
    command->callback([flags, exitCode] {
        RequestLimits limits;
        if (!ParseDuration(flags->timeout, &limits.deadline)) {
            *exitCode = UsageError("--timeout: expected a duration such as 30s, 500ms or 2m");
            return;
        }
        if (!flags->maxMemory.empty() && !ParseSize(flags->maxMemory, &limits.maxMemory)) {
            *exitCode = UsageError("--max-memory: expected a size such as 512M or 2G");
            return;
        }
        // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of
        // 1.
        if (flags->jobs == 0) flags->jobs = std::max(1u, std::thread::hardware_concurrency());
        // The engine is made once here and shared by every worker forked from this process.
        if (!SharedEngine().ok()) {
            *exitCode = UsageError(SharedEngine().error());
            return;
        }
        // The braces zero sa_flags, so SA_RESTART is off and a read blocked when SIGTERM arrives
        // returns with EINTR.
        struct sigaction stop {};
        stop.sa_handler = OnTerminate;
        sigemptyset(&stop.sa_mask);
        sigaction(SIGTERM, &stop, nullptr);
        Service service(*flags, limits);
        *exitCode = service.Run();
    });
}

}  // namespace meridel_tool
