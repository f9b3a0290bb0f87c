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

#include "command_support.h"
#include "commands/registry.h"
#include "worker_pool.h"

namespace meridel_tool {
namespace {

using ipReportNs::Json;

// ---- what a request may hold -----------------------------------------------------------------

enum class ValueKind { Text, Number, Flag, List };

struct FieldShape {
    const char* field;   // the request's key (dashes and underscores alike)
    const char* option;  // the command's option
    ValueKind kind;
};

enum class FailureForm { Info, CheckFormat, Edit };

struct CommandShape {
    const char* name;
    std::vector<FieldShape> fields;
    bool source;  // copy-metadata: "source" before the path
    FailureForm failure;
};

const std::vector<FieldShape>& WriteFields() {
    static const std::vector<FieldShape> fields = {
        {"output", "--output", ValueKind::Text},
        {"in_place", "--in-place", ValueKind::Flag},
        {"dry_run", "--dry-run", ValueKind::Flag},
        {"keep_time", "--keep-time", ValueKind::Flag},
    };
    return fields;
}

std::vector<FieldShape> WithWrite(std::vector<FieldShape> own) {
    own.insert(own.end(), WriteFields().begin(), WriteFields().end());
    return own;
}

const std::vector<CommandShape>& Commands() {
    static const std::vector<CommandShape> commands = {
        {"info", {{"all", "--all", ValueKind::Flag}}, false, FailureForm::Info},
        {"check-format", {}, false, FailureForm::CheckFormat},
        {"set",
         WithWrite({{"gps", "--gps", ValueKind::List},
                    {"capture_time", "--capture-time", ValueKind::Text},
                    {"rating", "--rating", ValueKind::Number},
                    {"description", "--description", ValueKind::Text},
                    {"keywords", "--keywords", ValueKind::List},
                    {"orientation", "--orientation", ValueKind::Number}}),
         false, FailureForm::Edit},
        {"strip", WithWrite({{"only", "--only", ValueKind::List}}), false, FailureForm::Edit},
        {"copy-metadata", WithWrite({}), true, FailureForm::Edit},
        {"reconcile", WithWrite({{"flags", "--flags", ValueKind::Number}}), false,
         FailureForm::Edit},
    };
    return commands;
}

std::string CommandNames() {
    std::string names;
    for (const CommandShape& c : Commands())
        names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

std::string Normalised(std::string key) {
    for (char& c : key)
        if (c == '-') c = '_';
    return key;
}

// A JSON value as the option's text; false with *error when it is of the wrong kind.
bool OptionText(const FieldShape& f, const Json& value, std::string* text, std::string* error) {
    const std::string name = f.field;
    auto scalar = [&](const Json& v, std::string* out) {
        if (v.is_string()) {
            *out = v.get<std::string>();
            return true;
        }
        if (v.is_number()) {
            *out = v.dump();
            return true;
        }
        return false;
    };
    switch (f.kind) {
        case ValueKind::Flag:
            if (!value.is_boolean()) break;
            return true;
        case ValueKind::Text:
            if (!value.is_string()) break;
            *text = value.get<std::string>();
            return true;
        case ValueKind::Number:
            if (scalar(value, text)) return true;
            break;
        case ValueKind::List:
            if (value.is_array()) {
                text->clear();
                for (const Json& item : value) {
                    std::string part;
                    if (!scalar(item, &part)) {
                        *error = "option '" + name + "' takes a list of texts or numbers";
                        return false;
                    }
                    *text += (text->empty() ? "" : ",") + part;
                }
                return true;
            }
            if (scalar(value, text)) return true;
            break;
    }
    static const char* const kinds[] = {"a text", "a number", "true or false", "a list or a text"};
    *error = "option '" + name + "' takes " + kinds[static_cast<int>(f.kind)];
    return false;
}

// A request read and checked: what the worker runs, and how to answer when the worker is lost.
struct Request {
    Json id;
    const CommandShape* command = nullptr;
    std::string path;
    std::string output;
    bool dryRun = false;
    std::vector<std::string> argv;
};

// Checks the request; *error says why it cannot run (and *id holds its id when readable).
bool ReadRequest(const std::string& line, Request* request, std::string* error) {
    Json parsed = Json::parse(line, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        *error = parsed.is_discarded() ? "the request is not JSON" : "the request is not an object";
        return false;
    }
    request->id = parsed.contains("id") ? parsed["id"] : Json();
    if (!parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        *error = "the request has no \"cmd\" (one of " + CommandNames() + ")";
        return false;
    }
    const std::string cmd = parsed["cmd"].get<std::string>();
    for (const CommandShape& c : Commands())
        if (cmd == c.name) request->command = &c;
    if (request->command == nullptr) {
        *error = "unknown command '" + cmd + "' (one of " + CommandNames() + ")";
        return false;
    }
    const CommandShape& shape = *request->command;
    std::string source;
    std::vector<std::string> options;
    for (const auto& [rawKey, value] : parsed.items()) {
        const std::string key = Normalised(rawKey);
        if (key == "id" || key == "cmd") continue;
        if (key == "path" || (key == "source" && shape.source)) {
            if (!value.is_string() || value.get<std::string>().empty()) {
                *error = "\"" + key + "\" must be a non-empty text";
                return false;
            }
            (key == "path" ? request->path : source) = value.get<std::string>();
            continue;
        }
        const FieldShape* field = nullptr;
        for (const FieldShape& f : shape.fields)
            if (key == f.field) field = &f;
        if (field == nullptr) {
            *error = "unknown option '" + rawKey + "' for " + cmd;
            return false;
        }
        std::string text;
        if (!OptionText(*field, value, &text, error)) return false;
        if (field->kind == ValueKind::Flag) {
            if (value.get<bool>()) options.emplace_back(field->option);
            if (key == "dry_run") request->dryRun = value.get<bool>();
            continue;
        }
        if (key == "output") request->output = text;
        // One argument "--option=value": a value that starts with a dash stays a value.
        options.push_back(std::string(field->option) + "=" + text);
    }
    if (request->path.empty()) {
        *error = "the request has no \"path\"";
        return false;
    }
    if (shape.source && source.empty()) {
        *error = "copy-metadata needs \"source\"";
        return false;
    }
    request->argv = {"meridel", cmd, "--json", "--quiet"};
    request->argv.insert(request->argv.end(), options.begin(), options.end());
    // Paths after "--", so that no path is taken for an option.
    request->argv.emplace_back("--");
    if (shape.source) request->argv.push_back(source);
    request->argv.push_back(request->path);
    return true;
}

std::string Payload(const std::vector<std::string>& argv) {
    std::string payload;
    for (const std::string& a : argv) {
        payload += a;
        payload.push_back('\0');
    }
    return payload;
}

// The response of a request that ran: its id, then the fields of the command's line.
std::string WithId(const Json& id, const std::string& line) {
    // The line is the command's own JSON object; the id goes in front without parsing it again.
    std::string text = "{\"id\":" + id.dump();
    if (line.size() > 2)
        text += "," + line.substr(1);
    else
        text += "}";
    return text;
}

std::string ErrorResponse(const Json& id, const std::string& error) {
    Json response;
    response["id"] = id;
    response["ok"] = false;
    response["error"] = error;
    return response.dump();
}

// A request whose worker was lost: the command's own failed line, as the batch gives it for a
// file whose worker stopped.
std::string LostResponse(const Request& request, const std::string& why) {
    const std::string error = request.path + ": " + why;
    Json line;
    switch (request.command->failure) {
        case FailureForm::Info:
            line = ipReportNs::FailedReport(request.path, error);
            break;
        case FailureForm::CheckFormat:
            line = Json{{"file", request.path},
                        {"ok", false},
                        {"error", error},
                        {"format", nullptr},
                        {"result", nullptr}};
            break;
        case FailureForm::Edit: {
            ipReportNs::EditResult failed;
            failed.error = error;
            line = ipReportNs::ToJson(failed, request.path);
            line["output"] = request.output.empty() ? Json() : Json(request.output);
            line["dry_run"] = request.dryRun;
            break;
        }
    }
    return WithId(request.id, line.dump());
}

// The command's message without the tool's prefix, its lines joined.
std::string Message(std::string text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind("meridel: ", 0) == 0) line.erase(0, 9);
        if (!line.empty()) out += (out.empty() ? "" : "; ") + line;
        at = end + 1;
    }
    return out.empty() ? "the command failed without a message" : out;
}

// ---- in the worker ---------------------------------------------------------------------------

// The worker's output goes to memory files, read back after each request; nothing a command
// prints reaches the service's own output.
struct Capture {
    int out = -1;
    int err = -1;
};

std::string Drain(int fd) {
    const off_t size = lseek(fd, 0, SEEK_CUR);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    std::size_t got = 0;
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
    close(out);
    close(err);
    capture->out = STDOUT_FILENO;
    capture->err = STDERR_FILENO;
    return true;
}

ItemOutcome RunInWorker(const std::string& payload) {
    static Capture capture;
    ItemOutcome outcome;
    outcome.kind = ItemOutcome::Kind::Failed;
    if (!StartCapture(&capture)) {
        outcome.stderrText = "the worker could not capture the command's output";
        return outcome;
    }
    std::vector<std::string> args;
    for (std::size_t at = 0; at < payload.size();) {
        const std::size_t end = payload.find('\0', at);
        args.push_back(payload.substr(at, end - at));
        at = end == std::string::npos ? payload.size() : end + 1;
    }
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
    CLI::App app{"meridel", "meridel"};
    app.require_subcommand(1);
    int exitCode = kExitOk;
    adder->second(app, &exitCode);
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
    std::fflush(stdout);
    std::fflush(stderr);
    outcome.stdoutText = Drain(capture.out);
    outcome.stderrText = Drain(capture.err) + parseError;
    outcome.kind = exitCode == kExitOk ? ItemOutcome::Kind::Read : ItemOutcome::Kind::Failed;
    return outcome;
}

// ---- the service -----------------------------------------------------------------------------

volatile std::sig_atomic_t gStopRequested = 0;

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
    if (end == text.c_str() || value <= 0) return false;
    std::string unit(end);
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

class Service {
  public:
    Service(const ServeFlags& flags, RequestLimits limits)
        : ordered_(flags.ordered), capacity_(flags.jobs), pool_(flags.jobs, limits, RunInWorker) {}

    int Run() {
        if (!pool_.Start()) return UsageError("serve: no worker process could be started");
        std::vector<RequestDone> finished;
        for (;;) {
            while (!stopping_ && waiting_.size() < capacity_ && TakeLine()) {
            }
            while (!waiting_.empty() && pool_.idle() > 0) {
                const std::uint64_t seq = waiting_.front();
                waiting_.pop_front();
                (void)pool_.Submit(seq, Payload(running_.at(seq).argv));
            }
            const bool inputDone = stopping_ || (ended_ && !HasLine());
            if (inputDone && waiting_.empty() && pool_.busy() == 0) break;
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
        Flush();
        return kExitOk;
    }

  private:
    bool HasLine() const {
        return buffer_.find('\n', scanned_) != std::string::npos ||
               (ended_ && scanned_ < buffer_.size());
    }

    void ReadInput() {
        char chunk[65536];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            ended_ = true;
        }
    }

    // Takes the next complete line from the input (the last one at its end without a newline).
    bool TakeLine() {
        for (;;) {
            const std::size_t newline = buffer_.find('\n', scanned_);
            if (newline == std::string::npos && !ended_) {
                if (buffer_.size() - scanned_ > kMaxLine && !skipping_) {
                    Respond(next_++, ErrorResponse(Json(), "the request is longer than 1 MiB"));
                    skipping_ = true;
                }
                if (skipping_) scanned_ = buffer_.size();
                Compact();
                return false;
            }
            if (newline == std::string::npos && scanned_ >= buffer_.size()) return false;
            const std::size_t end = newline == std::string::npos ? buffer_.size() : newline;
            std::string line = buffer_.substr(scanned_, end - scanned_);
            scanned_ = end + (newline == std::string::npos ? 0 : 1);
            Compact();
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
        if (scanned_ > 65536 && scanned_ * 2 > buffer_.size()) {
            buffer_.erase(0, scanned_);
            scanned_ = 0;
        }
    }

    void Handle(const std::string& line) {
        const std::uint64_t seq = next_++;
        Request request;
        std::string error;
        if (!ReadRequest(line, &request, &error)) {
            Respond(seq, ErrorResponse(request.id, error));
            return;
        }
        running_.emplace(seq, std::move(request));
        waiting_.push_back(seq);
    }

    void Finish(RequestDone& done) {
        const auto it = running_.find(done.tag);
        if (it == running_.end()) return;
        const Request& request = it->second;
        std::string response;
        if (done.lost) {
            response = LostResponse(request, done.why);
        } else {
            std::string& out = done.outcome.stdoutText;
            const std::size_t newline = out.find('\n');
            if (newline != std::string::npos) out.resize(newline);
            response = out.size() >= 2 && out.front() == '{'
                           ? WithId(request.id, out)
                           : ErrorResponse(request.id, Message(done.outcome.stderrText));
        }
        running_.erase(it);
        Respond(done.tag, std::move(response));
    }

    void Respond(std::uint64_t seq, std::string response) {
        response.push_back('\n');
        if (!ordered_) {
            out_ += response;
            return;
        }
        held_.emplace(seq, std::move(response));
        for (auto it = held_.begin(); it != held_.end() && it->first == written_;
             it = held_.erase(it), ++written_)
            out_ += it->second;
    }

    void Flush() {
        if (out_.empty()) return;
        std::fwrite(out_.data(), 1, out_.size(), stdout);
        std::fflush(stdout);
        out_.clear();
    }

    bool ordered_;
    std::size_t capacity_;
    RequestPool pool_;
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool ended_ = false;
    bool skipping_ = false;
    bool stopping_ = false;
    std::uint64_t next_ = 0;     // the sequence number of the next request read
    std::uint64_t written_ = 0;  // --ordered: the next sequence number to write
    std::map<std::uint64_t, Request> running_;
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
        if (flags->jobs == 0) flags->jobs = std::max(1u, std::thread::hardware_concurrency());
        // The engine is made once here and shared by every worker forked from this process.
        if (!SharedEngine().ok()) {
            *exitCode = UsageError(SharedEngine().error());
            return;
        }
        struct sigaction stop {};
        stop.sa_handler = OnTerminate;
        sigemptyset(&stop.sa_mask);
        sigaction(SIGTERM, &stop, nullptr);
        Service service(*flags, limits);
        *exitCode = service.Run();
    });
}

}  // namespace meridel_tool
