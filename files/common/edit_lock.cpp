/*
 * Takes an exclusive advisory lock on the file a path names and holds it through an open
 * descriptor until the EditLock is destroyed. Acquire opens the path, refuses what is not a
 * regular file, and polls TryLock until the deadline. It then asks Covers whether the path still
 * leads to the locked inode, and starts over with a fresh descriptor when it does not.
 */
#include "meridel_files/edit_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace ipFilesNs {
namespace {

// Takes the lock without waiting: 1 taken, 0 held by another, -1 error (errno set).
int TryLock(int fd, bool writable) {
    if (!writable) {
        // A write lock needs a descriptor open for writing; a file this process may not write
        // (an edit with --force) is locked with flock, also tied to the open file description.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
        return errno == EWOULDBLOCK ? 0 : -1;
    }
    // The braces also zero l_pid, which F_OFD_SETLK requires to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file
    // This lock belongs to the open file description, not the process: two Acquire calls in one
    // process exclude each other, and closing an unrelated descriptor of the same file does not
    // drop it.
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 1;
    return errno == EAGAIN || errno == EACCES ? 0 : -1;
}

}  // namespace

std::unique_ptr<EditLock> EditLock::Acquire(const std::filesystem::path& path,
                                            std::chrono::milliseconds timeout, std::string* error) {
    Status status;
    auto lock = Acquire(path, timeout, &status);
    if (!lock) *error = status.message;
    return lock;
}

std::unique_ptr<EditLock> EditLock::Acquire(const std::filesystem::path& path,
                                            std::chrono::milliseconds timeout, Status* error) {
    const std::string name = path.string();
    auto fail = [&](ErrorCode code, const std::string& why, int errnum = 0) {
        *error = Status::Of(code, name, why, errnum);
        return nullptr;
    };
    using Clock = std::chrono::steady_clock;
    // Set once, outside the loop, so reopening a replaced file does not extend the caller's wait.
    const auto deadline = Clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        bool writable = true;
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
            writable = false;
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        }
        if (fd < 0) {
            const int e = errno;
            return fail(ErrorCodeOfErrno(e),
                        std::string("cannot lock for editing: ") + std::strerror(e), e);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return fail(ErrorCode::InvalidArgument, "cannot lock for editing: not a regular file",
                        S_ISDIR(st.st_mode) ? EISDIR : 0);
        }
        int taken = TryLock(fd, writable);
        // At least one attempt comes before this test, so a zero timeout still takes a free lock.
        // The sleeps run 1, 2, 4, 8, 16 and then 20 ms.
        while (taken == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
            taken = TryLock(fd, writable);
        }
        if (taken < 0) {
            // errno is copied before close, which may overwrite it.
            const int e = errno;
            ::close(fd);
            return fail(ErrorCode::Locked,
                        std::string("cannot lock for editing: ") + std::strerror(e), e);
        }
        if (taken == 0) {
            ::close(fd);
            char seconds[32];
            // %g drops trailing zeros: 1500 ms prints as 1.5 and 2000 ms as 2.
            std::snprintf(seconds, sizeof seconds, "%g",
                          static_cast<double>(timeout.count()) / 1000);
            return fail(ErrorCode::Locked, std::string("another program is editing the file (still "
                                                       "locked after ") +
                                               seconds +
                                               " s; see --lock-timeout); nothing was written");
        }
        // The EditLock owns fd from here on, so the paths below must not close it themselves. When
        // Covers fails, leaving this pass destroys the object and releases the stale inode.
        std::unique_ptr<EditLock> lock(new EditLock(fd, st.st_dev, st.st_ino));
        // The editor before us may have renamed its result over the path: lock that file.
        if (lock->Covers(path)) return lock;
        if (Clock::now() >= deadline) {
            return fail(ErrorCode::Locked,
                        "the file kept being replaced while waiting for its lock");
        }
    }
}

EditLock::~EditLock() {
    ::close(fd_);  // closing the last descriptor of the description releases its lock
}

// An inode number is unique only within its device, so both are compared. A path that has vanished
// counts as not covered, and the next open in Acquire then reports it.
bool EditLock::Covers(const std::filesystem::path& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

}  // namespace ipFilesNs
