/*
 * Writes a result to a temporary file beside its target, then puts it in place. Create opens the
 * temporary, Write fills it, and then either Commit renames it over the target or OverwriteInto
 * copies it into the target's existing inode. The first write or flush error is kept and makes the
 * later steps refuse. Until committed_ is set the destructor deletes the temporary, so an
 * abandoned save leaves none behind. Those of killed processes are found by the process id in
 * their name and removed by the two functions at the end.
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
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace ipFilesNs {
namespace {

// Prefix builds names from this marker and IsTemporaryName looks for it, so both must change
// together.
constexpr const char* kMarker = ".meridel-";
constexpr const char* kSuffix = ".tmp";

std::string Reason(int error) {
    return std::strerror(error);
}

// Unset, empty or non-numeric text gives 0, which Write takes as no limit.
std::uint64_t EnvCount(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return 0;
    return std::strtoull(text, nullptr, 10);
}

// The longest name a folder entry may have, and room kept for "PID-N.tmp".
constexpr std::size_t kNameMax = 255;
// Two ten-digit numbers, the dash and ".tmp" take 25 bytes, which fits.
constexpr std::size_t kCounterRoom = 32;

// ".NAME.meridel-": NAME is cut so that the whole temporary name fits a folder entry.
std::string Prefix(const std::filesystem::path& target) {
    std::string name = target.filename().string();
    // 255 - 32 - 1 - 9 leaves 213 bytes for the name. Longer names that agree in their first 213
    // bytes share a prefix, and the process id and counter keep their temporaries apart.
    const std::size_t room = kNameMax - kCounterRoom - 1 - std::strlen(kMarker);
    if (name.size() > room) name.resize(room);
    return "." + name + kMarker;
}

// A failed system call on path, told as "PATH: reason".
Status Failure(const std::filesystem::path& path, int errnum, const std::string& what = {}) {
    return Status::FromErrno(errnum, path.string(), what + Reason(errnum));
}

std::atomic<unsigned long long> syncs{0};

int Sync(int fd) {
    syncs.fetch_add(1, std::memory_order_relaxed);
    return ::fsync(fd);
}

// A rename is an entry in the folder, so it survives a crash for certain only once the folder
// itself is flushed.
Status FlushFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failure(folder, errno);
    int rc = Sync(fd);
    int e = errno;
    ::close(fd);
    // EINVAL means the file system cannot sync a folder, which is no reason to fail the save.
    if (rc != 0 && e != EINVAL) return Failure(folder, e);
    return Status::Ok();
}

}  // namespace

bool IsTemporaryName(const std::string& name) {
    // Matches a name such as ".a.jpg.meridel-1234-0.tmp": leading dot, marker, suffix.
    return name.size() > 1 && name[0] == '.' && name.find(kMarker) != std::string::npos &&
           name.size() >= 4 && name.compare(name.size() - 4, 4, kSuffix) == 0;
}

std::unique_ptr<TempFileOutput> TempFileOutput::Create(const std::filesystem::path& target,
                                                       std::string* error) {
    Status status;
    auto out = Create(target, &status);
    if (!out) *error = status.message;
    return out;
}

std::unique_ptr<TempFileOutput> TempFileOutput::Create(const std::filesystem::path& target,
                                                       Status* error) {
    // Shared by all threads, so two saves of one target in this process get different names.
    static std::atomic<unsigned> counter{0};
    std::unique_ptr<TempFileOutput> out(new TempFileOutput);
    auto folder = target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = Prefix(target) + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1)) + kSuffix;
        auto path = folder.empty() ? std::filesystem::path(name) : folder / name;
        // O_EXCL never opens an existing file; a taken name leads to the next attempt. Reading is
        // needed too, since OverwriteInto reads the copy back. Mode 0600 keeps other users out
        // until Commit sets the final mode.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            out->fd_ = fd;
            out->path_ = path;
            out->faultAfter_ = EnvCount("MERIDEL_FAULT_WRITE_AFTER");
            out->killAfter_ = EnvCount("MERIDEL_FAULT_KILL_AFTER");
            return out;
        }
        // Another name would not cure other errors, such as a missing folder, so only EEXIST is
        // tried again.
        if (const int e = errno; e != EEXIST) {
            *error = Status::FromErrno(e, target.string(),
                                       "cannot create a temporary file in " +
                                           (folder.empty() ? std::string(".") : folder.string()) +
                                           ": " + Reason(e));
            return nullptr;
        }
    }
    *error = Status::Of(ErrorCode::Io, target.string(), "cannot create a temporary file");
    return nullptr;
}

TempFileOutput::~TempFileOutput() {
    if (fd_ >= 0) ::close(fd_);
    // path_ is empty when Create never opened a file.
    if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

bool TempFileOutput::Write(std::span<const std::uint8_t> bytes) {
    if (Failed()) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t want = bytes.size() - done;
        // With a limit of 100, 80 bytes written and 50 to come, this round writes 20; the next
        // finds no room left and kills the process, leaving exactly 100 bytes.
        if (killAfter_ && size_ + want > killAfter_) {
            want = size_ < killAfter_ ? static_cast<std::size_t>(killAfter_ - size_) : 0;
            if (want == 0) ::kill(::getpid(), SIGKILL);
        }
        // Imitates a full disk: a piece that would cross the limit is refused whole, and the error
        // stays for later calls.
        if (faultAfter_ && size_ + want > faultAfter_) {
            error_ = path_.string() + ": " + Reason(ENOSPC);
            errnum_ = ENOSPC;
            return false;
        }
        ssize_t n = ::write(fd_, bytes.data() + done, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            errnum_ = errno;
            error_ = path_.string() + ": " + Reason(errnum_);
            return false;
        }
        done += static_cast<std::size_t>(n);
        size_ += static_cast<std::uint64_t>(n);
    }
    return true;
}

unsigned long long TempFileOutput::Syncs() {
    return syncs.load(std::memory_order_relaxed);
}

Status TempFileOutput::Flush() {
    if (Failed()) return Status::SystemError(errnum_, error_);
    if (Sync(fd_) != 0) {
        errnum_ = errno;
        error_ = path_.string() + ": " + Reason(errnum_);
        return Status::SystemError(errnum_, error_);
    }
    return Status::Ok();
}

Status TempFileOutput::Commit(const std::filesystem::path& target, std::optional<mode_t> mode,
                              std::optional<struct timespec> mtime, bool durable) {
    if (Failed()) return Status::SystemError(errnum_, error_);
    // Mode and time are set through the descriptor before the rename, so the target never shows up
    // without them. The time must follow the last write, which would change it.
    if (mode && ::fchmod(fd_, *mode) != 0) return Failure(target, errno);
    if (mtime) {
        struct timespec times[2] = {{0, UTIME_OMIT}, *mtime};
        if (::futimens(fd_, times) != 0) return Failure(target, errno);
    }
    // The data must reach the disk before the rename does, or a crash could leave the new name on
    // an incomplete file.
    if (durable) {
        Status flushed = Flush();
        if (!flushed.ok()) return flushed;
    }
    if (::close(fd_) != 0) {
        // The descriptor is not to be closed again by the destructor, even after a failed close.
        fd_ = -1;
        return Failure(target, errno);
    }
    fd_ = -1;
    if (std::getenv("MERIDEL_FAULT_RENAME")) return Failure(target, EIO);
    if (::rename(path_.c_str(), target.c_str()) != 0)
        return Failure(target, errno, "cannot replace: ");
    // The temporary name no longer exists, so the destructor has nothing to remove. A folder flush
    // that fails after this is reported although the target is already replaced.
    committed_ = true;
    return durable ? FlushFolder(target.parent_path()) : Status::Ok();
}

Status TempFileOutput::OverwriteInto(const std::filesystem::path& target,
                                     std::optional<struct timespec> mtime) {
    // The complete copy is put on disk first, because from the first pwrite on the target's old
    // content is being lost.
    Status flushed = Flush();
    if (!flushed.ok()) return flushed;
    // Opened without O_TRUNC: the old bytes stay until they are overwritten, and the inode with
    // its hard links is kept.
    int to = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (to < 0) return Failure(target, errno);
    auto fail = [&](const std::string& what) {
        // Taken before close, which may set errno itself.
        int e = errno;
        ::close(to);
        // The target may hold part of the result now: the complete one stays for the user.
        committed_ = true;
        return Status::FromErrno(
            e, target.string(),
            what + ": " + Reason(e) + "; the complete result is kept in " + path_.string());
    };
    std::vector<std::uint8_t> buffer(1u << 20);
    std::uint64_t done = 0;
    while (done < size_) {
        ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot read the temporary copy back");
        // pwrite may take only part of the chunk; the rest follows at done + put.
        for (ssize_t put = 0; put < n;) {
            ssize_t w = ::pwrite(to, buffer.data() + put, static_cast<std::size_t>(n - put),
                                 static_cast<off_t>(done + static_cast<std::uint64_t>(put)));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return fail("overwrite stopped part way");
            put += w;
        }
        done += static_cast<std::uint64_t>(n);
    }
    // Cuts the old tail: 600 new bytes over a file of 1000 would otherwise keep the last 400 old
    // ones.
    if (::ftruncate(to, static_cast<off_t>(size_)) != 0) return fail("overwrite stopped part way");
    // Comes after the writes and the truncation, both of which set the time to now; the flush
    // below then covers it too.
    if (mtime) {
        struct timespec times[2] = {{0, UTIME_OMIT}, *mtime};
        if (::futimens(to, times) != 0) return fail("cannot keep the modification time");
    }
    if (Sync(to) != 0) return fail("cannot flush the overwritten file");
    if (::close(to) != 0) {
        committed_ = true;
        const int e = errno;
        return Status::FromErrno(e, target.string(),
                                 Reason(e) + "; the complete result is kept in " + path_.string());
    }
    return Status::Ok();  // the destructor removes the temporary copy
}

namespace {

// Whether the temporary `name` (of a target whose prefix it starts with) belongs to a process
// that no longer runs.
bool OfDeadProcess(const std::string& name, const std::string& prefix) {
    // The writer's process id follows the prefix; a temporary of a live process is its own.
    auto rest = name.substr(prefix.size());
    // strtol stops at the dash, so "1234-0.tmp" gives 1234.
    long pid = std::strtol(rest.c_str(), nullptr, 10);
    // Signal 0 only asks whether the process exists; EPERM means it does, under another user. Zero
    // and negative ids would address process groups, so they are not asked about and count as
    // dead.
    return !(pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM));
}

}  // namespace

// Each folder is read once per process and its temporaries remembered, so saving many files in one
// folder does not list it every time. Temporaries that appear later are not seen here.
void RemoveStaleTemporariesListedOnce(const std::filesystem::path& target) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::vector<std::string>> listed;  // folder: temporaries
    const auto folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    // Held through listing and removal, as all threads share the map.
    const std::lock_guard<std::mutex> hold(mutex);
    auto found = listed.find(folder);
    if (found == listed.end()) {
        std::vector<std::string> names;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (auto name = it->path().filename().string(); IsTemporaryName(name))
                names.push_back(std::move(name));
        found = listed.emplace(folder, std::move(names)).first;
    }
    const std::string prefix = Prefix(target);
    // The list covers the whole folder, so names of other targets and of live processes stay for
    // later calls. A dead one is dropped even when its removal fails, and is not tried again.
    std::erase_if(found->second, [&](const std::string& name) {
        if (name.rfind(prefix, 0) != 0 || !OfDeadProcess(name, prefix)) return false;
        std::error_code ec;
        std::filesystem::remove(folder / name, ec);
        return true;
    });
}

// Reads the folder anew on each call, so it also finds temporaries left since an earlier listing.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
    std::error_code ec;
    auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    auto prefix = Prefix(target);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        auto name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0 || !IsTemporaryName(name)) continue;
        if (!OfDeadProcess(name, prefix)) continue;
        // One that cannot be removed is passed over and the listing goes on.
        std::filesystem::remove(it->path(), ec);
        ec.clear();
    }
}

}  // namespace ipFilesNs
