/*
 * Runs exiftool, ImageMagick's identify and ffmpeg as child processes and turns what they print
 * into values that tests can compare. RunTool starts every process; the functions after it build
 * an argument list, call it and parse the captured standard output. Functions that take several
 * paths return one result per path in the same order, and exiftool's single-path forms wrap them.
 * A tool that cannot start or prints nothing usable gives an empty object, an empty list or
 * nullopt. Paths go through Absolute both as arguments and as lookup keys, so the names a tool
 * prints back can be matched to their inputs.
 */
#include "support/oracle.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace meridel_test {
namespace {

namespace fs = std::filesystem;

// A full path begins with a slash, so a tool cannot take a file name such as "-n.jpg" for an
// option. Normalising works on the text alone: "/tmp/a/../b.jpg" becomes "/tmp/b.jpg", and a
// symbolic link stays a link, which ThumbnailSizes relies on.
std::string Absolute(const fs::path& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return (ec ? path : full).lexically_normal().string();
}

// Closes a descriptor once.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    // Setting fd to -1 makes a second reset, or the destructor after a reset, do nothing. Closing
    // the same number twice could close a descriptor opened in between.
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Close-on-exec keeps the original pipe ends out of the tool; only the copies made on 0, 1 and 2
// survive there. Otherwise the tool would hold the write end of its own input and would not see it
// end.
bool MakePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd.fd = fds[0];
    writeEnd.fd = fds[1];
    return true;
}

// Changes only ASCII letters, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The TIFF-structured raw kinds whose pixels ImageMagick reads only through a raw delegate.
bool IsTiffBasedRaw(const fs::path& path) {
    const std::string ext = Lower(path.extension().string());
    for (const char* raw :
         {".dng", ".nef", ".nrw", ".cr2", ".arw", ".sr2", ".rw2", ".orf", ".pef", ".srw"})
        if (ext == raw) return true;
    return false;
}

// A final newline adds no empty last line: "a\nb\n" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

// The started flag is set only after a successful spawn; an empty argv, a failed pipe or a failed
// spawn returns the ToolRun as constructed. The input is not copied, so its storage must last for
// the whole call.
ToolRun RunTool(const std::vector<std::string>& argv, std::string_view input, int timeoutSeconds) {
    ToolRun run;
    if (argv.empty()) return run;
    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!MakePipe(inRead, inWrite) || !MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite))
        return run;

    // A tool that exits without reading all its input must not kill the test with SIGPIPE; the
    // tool itself gets the default disposition back.
    static const bool sigpipeIgnored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)sigpipeIgnored;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.fd, 2);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the spawn. The list must end with a
    // null pointer.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // Looks the tool up on PATH and returns an error number directly rather than through errno.
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its copies of the tool's ends. While it held a write end, reading that
    // output would not reach its end, and the loop below would run until the deadline.
    inRead.reset();
    outWrite.reset();
    errWrite.reset();
    if (spawned != 0) return run;
    run.started = true;

    // Feed the input and drain both outputs together, so no pipe fills up and blocks the tool;
    // the input end does not block, so a write takes only what the pipe has room for.
    std::size_t fed = 0;
    // With nothing to feed, closing at once lets a tool that reads standard input see its end.
    if (input.empty()) inWrite.reset();
    if (inWrite.fd >= 0) ::fcntl(inWrite.fd, F_SETFL, ::fcntl(inWrite.fd, F_GETFL) | O_NONBLOCK);
    // One deadline covers the whole exchange, not each wait, and the steady clock ignores changes
    // to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool timedOut = false;
    char buffer[65536];
    // Ends when both outputs have closed; input not yet taken does not keep it going.
    while (outRead.fd >= 0 || errRead.fd >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (outRead.fd >= 0) fds[n++] = {outRead.fd, POLLIN, 0};
        if (errRead.fd >= 0) fds[n++] = {errRead.fd, POLLIN, 0};
        if (inWrite.fd >= 0) fds[n++] = {inWrite.fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (::poll(fds, n, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            // Hang-ups and errors set revents too, so a closed pipe also reaches the read or write
            // below, which then closes our end.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inWrite.fd) {
                // Continues where the last write stopped: if 65536 of 100000 bytes were taken, the
                // next round offers the remaining 34464. A full pipe or an interruption is
                // retried; another error, such as the tool having closed its input, ends the
                // feeding.
                const ssize_t w = ::write(inWrite.fd, input.data() + fed, input.size() - fed);
                if (w > 0) fed += static_cast<std::size_t>(w);
                const bool retry = w < 0 && (errno == EAGAIN || errno == EINTR);
                if ((w < 0 && !retry) || fed == input.size()) inWrite.reset();
                continue;
            }
            const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            std::string& sink = fds[i].fd == outRead.fd ? run.out : run.err;
            if (r > 0) {
                sink.append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                (fds[i].fd == outRead.fd ? outRead : errRead).reset();
            }
        }
    }
    // Must come before the wait, since a tool still reading its input may not exit until that
    // input ends.
    inWrite.reset();
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    // Also reaps a tool that was just killed, so no zombie process remains.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A timeout or death by a signal gives -1, which no normal exit status can equal.
    run.exitCode = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (timedOut) run.err += "\n(timed out after " + std::to_string(timeoutSeconds) + " s)";
    return run;
}

bool HaveTool(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || name.empty()) return false;
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::vector<nlohmann::json> ExiftoolJson(const std::vector<fs::path>& paths) {
    // Starts with an empty object for each path, which remains where exiftool reports nothing for
    // that file.
    std::vector<nlohmann::json> result(paths.size(), nlohmann::json::object());
    if (paths.empty()) return result;
    std::vector<std::string> argv = {"exiftool", "-j",
                                     "-n",       "-G1",
                                     "-a",       "-struct",
                                     "-charset", "filename=utf8",
                                     "-api",     "largefilesupport=1"};
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        argv.push_back(Absolute(paths[i]));
        // The key is the exact argument text, which exiftool repeats as SourceFile. For a path
        // given twice, emplace keeps the first index.
        index.emplace(argv.back(), i);
    }
    const ToolRun run = RunTool(argv);
    if (!run.started) return result;
    // Parsing without exceptions turns bad output into a value that is not an array. The exit code
    // is not consulted, so entries for readable files are kept even if exiftool reports an error
    // for another.
    const nlohmann::json parsed = nlohmann::json::parse(run.out, nullptr, false);
    if (!parsed.is_array()) return result;
    for (const nlohmann::json& file : parsed) {
        const auto source = file.find("SourceFile");
        if (source == file.end() || !source->is_string()) continue;
        const auto at = index.find(source->get<std::string>());
        if (at != index.end()) result[at->second] = file;
    }
    return result;
}

nlohmann::json ExiftoolJson(const fs::path& path) {
    return ExiftoolJson(std::vector<fs::path>{path}).front();
}

std::vector<std::vector<std::string>> ExiftoolValidateWarnings(const std::vector<fs::path>& paths) {
    std::vector<std::vector<std::string>> result(paths.size());
    if (paths.empty()) return result;
    // One "======== FILE" header per file (exiftool prints it only for several files, so the
    // list always has two entries or more: a single file is given twice).
    std::vector<std::string> argv = {"exiftool", "-validate", "-warning",     "-a",
                                     "-s",       "-charset",  "filename=utf8"};
    for (const fs::path& p : paths)
        argv.push_back(Absolute(p));
    if (paths.size() == 1) argv.push_back(argv.back());
    const ToolRun run = RunTool(argv);
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < paths.size(); ++i)
        index.emplace(Absolute(paths[i]), i);
    // Stays null until a header names a known file, so lines before that belong to no one and are
    // skipped.
    std::vector<std::string>* current = nullptr;
    for (const std::string& line : Lines(run.out)) {
        if (line.rfind("======== ", 0) == 0) {
            const auto at = index.find(line.substr(9));
            current = at == index.end() ? nullptr : &result[at->second];
            if (current != nullptr) current->clear();  // the repeated single file
            continue;
        }
        if (current == nullptr || line.rfind("Warning", 0) != 0) continue;
        // Cuts at the first ": " only, so "Warning : Bad offset: 12" gives "Bad offset: 12".
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) current->push_back(line.substr(colon + 2));
    }
    return result;
}

std::vector<std::string> ExiftoolValidateWarnings(const fs::path& path) {
    return ExiftoolValidateWarnings(std::vector<fs::path>{path}).front();
}

// A warning about a directory entry names it by index; removing an entry before it renumbers
// it, and it is still the same warning about the same entry.
static std::string WithoutEntryIndex(const std::string& w) {
    // The last " entry " counts, and only if nothing but digits follow: "IFD0 entry 12" becomes
    // "IFD0 entry ", while "entry 12 (odd)" stays whole.
    const auto at = w.rfind(" entry ");
    if (at == std::string::npos || w.find_first_not_of("0123456789", at + 7) != std::string::npos)
        return w;
    return w.substr(0, at + 7);
}

// Compares by presence, not by count: a warning found once before and twice after is not new. New
// ones keep their order and repeats.
std::vector<std::string> NewWarnings(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after) {
    std::vector<std::string> added;
    for (const std::string& w : after) {
        bool known = false;
        for (const std::string& b : before)
            known = known || WithoutEntryIndex(b) == WithoutEntryIndex(w);
        if (!known) added.push_back(w);
    }
    return added;
}

std::optional<std::string> PixelSignature(const fs::path& path) {
    const std::string file = (IsTiffBasedRaw(path) ? "TIFF:" : "") + Absolute(path);
    // Prints one signature and a comma per image in the file, so two images give "A,B,", and "A,B"
    // once the last comma is removed.
    const ToolRun run = RunTool({"identify", "-format", "%#,", file});
    if (!run.started || run.exitCode != 0 || run.out.empty()) return std::nullopt;
    std::string signatures = run.out;
    signatures.pop_back();  // the last ','
    return signatures;
}

std::vector<std::optional<Size>> ThumbnailSizes(const std::vector<fs::path>& paths) {
    std::vector<std::optional<Size>> result(paths.size());
    if (paths.empty()) return result;
    std::error_code ec;
    const fs::path dir =
        fs::temp_directory_path() /
        ("meridel-thumbnails-" + std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir, ec);
    if (ec) return result;
    // One exiftool run writes every thumbnail as DIR/<index>.jpg (the file list is fed through
    // a numbered copy of each name: a link, so no name reaches -w's pattern).
    std::vector<std::string> argv = {
        "exiftool", "-q", "-q", "-b", "-ThumbnailImage", "-w", Absolute(dir) + "/%f.thm"};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The index in the link name leads back to the input: the third path, "IMG.JPG", becomes
        // "2.jpg", and its thumbnail "2.thm". The extension is kept in lower case.
        const fs::path link = dir / (std::to_string(i) + Lower(paths[i].extension().string()));
        fs::create_symlink(Absolute(paths[i]), link, ec);
        if (!ec) argv.push_back(Absolute(link));
    }
    RunTool(argv);
    std::vector<std::string> identify = {"identify", "-format", "%i %w %h\n"};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const fs::path thumb = dir / (std::to_string(i) + ".thm");
        // The prefix names the format, because the .thm extension does not say JPEG.
        if (fs::exists(thumb)) identify.push_back("JPEG:" + Absolute(thumb));
    }
    // The first three entries are the fixed arguments, so a larger list means at least one
    // thumbnail was written.
    if (identify.size() > 3) {
        const ToolRun run = RunTool(identify);
        for (const std::string& line : Lines(run.out)) {
            std::istringstream fields(line);
            std::string name;
            Size size;
            if (!(fields >> name >> size.width >> size.height)) continue;
            // A line ending its name in "2.thm" with 160 120 sets result[2] to 160 by 120. A stem
            // that is not wholly a number, or is out of range, is ignored, and the first size for
            // an index stands.
            const std::string stem = fs::path(name).stem().string();
            char* end = nullptr;
            const unsigned long i = std::strtoul(stem.c_str(), &end, 10);
            if (end != stem.c_str() && *end == '\0' && i < result.size() && !result[i])
                result[i] = size;
        }
    }
    // Removes the links themselves, not the files they point to.
    fs::remove_all(dir, ec);
    return result;
}

// Copies the packets of all streams without decoding them, so the hash covers the stored media
// data. The "file:" prefix keeps a colon in a name from being read as a protocol.
std::optional<std::string> StreamMd5(const fs::path& path) {
    const ToolRun run =
        RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + Absolute(path), "-map", "0",
                 "-c", "copy", "-f", "md5", "-"});
    if (!run.started || run.exitCode != 0) return std::nullopt;
    const std::size_t at = run.out.find("MD5=");
    if (at == std::string::npos) return std::nullopt;
    std::string md5 = run.out.substr(at + 4);
    while (!md5.empty() && (md5.back() == '\n' || md5.back() == '\r'))
        md5.pop_back();
    return md5;
}

std::optional<double> JsonNumber(const nlohmann::json& object, const std::string& key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // Accepts text that merely starts with a number: "24.5 mm" gives 24.5, while "mm" consumes
        // nothing and gives nullopt.
        if (end != text.c_str()) return v;
    }
    return std::nullopt;
}

// Integers print without a fraction and other numbers as JSON writes them; booleans, nulls, arrays
// and objects give nullopt.
std::optional<std::string> JsonText(const nlohmann::json& object, const std::string& key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number()) return it->dump();
    return std::nullopt;
}

// A single value is treated as a list of one. Elements that are neither text nor number are
// dropped, so ["a", 3, null] gives "a" and "3", and positions may not match the array's.
std::vector<std::string> JsonTexts(const nlohmann::json& object, const std::string& key) {
    std::vector<std::string> texts;
    const auto it = object.find(key);
    if (it == object.end()) return texts;
    const auto add = [&](const nlohmann::json& v) {
        if (v.is_string())
            texts.push_back(v.get<std::string>());
        else if (v.is_number_integer())
            texts.push_back(std::to_string(v.get<long long>()));
        else if (v.is_number())
            texts.push_back(v.dump());
    };
    if (it->is_array()) {
        for (const nlohmann::json& v : *it)
            add(v);
    } else {
        add(*it);
    }
    return texts;
}

}  // namespace meridel_test
