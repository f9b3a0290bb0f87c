/*
 * Writes a save's result to a hidden file beside its target and puts it in place with one rename.
 * The order is Create, Write as often as needed, Flush, then Commit, which closes the descriptor,
 * so no write can follow it. The destructor unlinks the file unless Commit has set committed_, and
 * this covers every early return. RemoveStaleTemporaries handles what a killed process could not,
 * and relies on the process id that Create puts in the name.
 */
#include "common/temp_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace ipFilesNs {
namespace {

constexpr const char* kMarker = ".meridel-";
constexpr const char* kSuffix = ".tmp";

std::string Reason(int error) {
    return std::strerror(error);
}

// Unset, empty or non-numeric text gives 0, which Write takes as switched off.
std::uint64_t EnvCount(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return 0;
    return std::strtoull(text, nullptr, 10);
}

// For "/a/photo.jpg" this is ".photo.jpg.meridel-". Create and RemoveStaleTemporaries must build
// it alike, or leftovers are not found.
std::string Prefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + kMarker;
}

// A rename is an entry in the folder, so it survives a power loss only once the folder itself is
// flushed.
Status FlushFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::Error(folder.string() + ": " + Reason(errno));
    int rc = ::fsync(fd);
    int e = errno;
    ::close(fd);
    // Some file systems answer EINVAL because they cannot flush a folder; that does not fail the
    // save.
    if (rc != 0 && e != EINVAL) return Status::Error(folder.string() + ": " + Reason(e));
    return Status::Ok();
}

}  // namespace

bool IsTemporaryName(const std::string& name) {
    return name.size() > 1 && name[0] == '.' && name.find(kMarker) != std::string::npos &&
           name.size() >= 4 && name.compare(name.size() - 4, 4, kSuffix) == 0;
}

std::unique_ptr<TempFileOutput> TempFileOutput::Create(const std::filesystem::path& target,
                                                       std::string* error) {
    // Shared by the whole process, so two threads saving the same target get different names.
    static std::atomic<unsigned> counter{0};
    std::unique_ptr<TempFileOutput> out(new TempFileOutput);
    auto folder = target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = Prefix(target) + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1)) + kSuffix;
        auto path = folder.empty() ? std::filesystem::path(name) : folder / name;
        // O_EXCL refuses an existing name, links included, so no other file is opened or
        // truncated. Mode 0600 keeps the content private until Commit sets the final mode.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            out->fd_ = fd;
            // Set only after the file was created; the destructor unlinks path_, and a name that
            // met EEXIST belongs to someone else.
            out->path_ = path;
            out->faultAfter_ = EnvCount("MERIDEL_FAULT_WRITE_AFTER");
            out->killAfter_ = EnvCount("MERIDEL_FAULT_KILL_AFTER");
            return out;
        }
        // Just a name collision is worth another number; a missing folder or denied access would
        // fail each time.
        if (errno != EEXIST) {
            *error = target.string() + ": cannot create a temporary file in " +
                     (folder.empty() ? std::string(".") : folder.string()) + ": " + Reason(errno);
            return nullptr;
        }
    }
    *error = target.string() + ": cannot create a temporary file";
    return nullptr;
}

TempFileOutput::~TempFileOutput() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

bool TempFileOutput::Write(std::span<const std::uint8_t> bytes) {
    if (Failed()) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t want = bytes.size() - done;
        // The limit is hit exactly: with killAfter_ 100, size_ 80 and 50 bytes to write, 20 are
        // written first, and the next pass finds want 0 and kills the process.
        if (killAfter_ && size_ + want > killAfter_) {
            want = size_ < killAfter_ ? static_cast<std::size_t>(killAfter_ - size_) : 0;
            if (want == 0) ::kill(::getpid(), SIGKILL);
        }
        // Here the piece that would cross the limit is refused whole: with faultAfter_ 100, size_
        // 80 and 50 bytes, none of them is written.
        if (faultAfter_ && size_ + want > faultAfter_) {
            error_ = path_.string() + ": " + Reason(ENOSPC);
            return false;
        }
        ssize_t n = ::write(fd_, bytes.data() + done, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = path_.string() + ": " + Reason(errno);
            return false;
        }
        // write may take only part of the data; the loop goes on with the remainder.
        done += static_cast<std::size_t>(n);
        size_ += static_cast<std::uint64_t>(n);
    }
    return true;
}

Status TempFileOutput::Flush() {
    if (Failed()) return Status::Error(error_);
    if (::fsync(fd_) != 0) {
        error_ = path_.string() + ": " + Reason(errno);
        return Status::Error(error_);
    }
    return Status::Ok();
}

Status TempFileOutput::Commit(const std::filesystem::path& target, std::optional<mode_t> mode,
                              std::optional<struct timespec> mtime) {
    Status flushed = Flush();
    if (!flushed.ok()) return flushed;
    // Mode and time are set through the descriptor, so they must come before close, and the time
    // also after the last write, which would change it.
    if (mode && ::fchmod(fd_, *mode) != 0)
        return Status::Error(target.string() + ": " + Reason(errno));
    if (mtime) {
        // The first entry is the access time, which UTIME_OMIT leaves alone.
        struct timespec times[2] = {{0, UTIME_OMIT}, *mtime};
        if (::futimens(fd_, times) != 0)
            return Status::Error(target.string() + ": " + Reason(errno));
    }
    if (::close(fd_) != 0) {
        // The number must not be closed again by the destructor, even when close reports an error.
        fd_ = -1;
        return Status::Error(target.string() + ": " + Reason(errno));
    }
    fd_ = -1;
    if (std::getenv("MERIDEL_FAULT_RENAME"))
        return Status::Error(target.string() + ": " + Reason(EIO));
    // rename swaps the file in one step, but only within a file system, which is why the temporary
    // lives in the target's folder.
    if (::rename(path_.c_str(), target.c_str()) != 0)
        return Status::Error(target.string() + ": cannot replace: " + Reason(errno));
    // Set before the folder flush: the temporary name is gone by now, so an error from that flush
    // is reported with the target already replaced.
    committed_ = true;
    return FlushFolder(target.parent_path());
}

void RemoveStaleTemporaries(const std::filesystem::path& target) {
    std::error_code ec;
    auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    auto prefix = Prefix(target);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        auto name = it->path().filename().string();
        // The prefix holds the target's own name, so temporaries of other files in the folder
        // stay.
        if (name.rfind(prefix, 0) != 0 || !IsTemporaryName(name)) continue;
        // The writer's process id follows the prefix; a temporary of a live process is its own.
        auto rest = name.substr(prefix.size());
        // strtol stops at the dash: "4711-3.tmp" gives 4711.
        long pid = std::strtol(rest.c_str(), nullptr, 10);
        // Signal 0 sends nothing and only tests for existence; EPERM means the process lives under
        // another user. This process counts as alive too, so a parallel save keeps its file.
        if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
        std::filesystem::remove(it->path(), ec);
        // A file that cannot be removed must not end the loop, which stops on a set ec.
        ec.clear();
    }
}

}  // namespace ipFilesNs
