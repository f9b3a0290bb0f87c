// The advisory lock an edit holds on its target for its whole read-modify-write, so that two
// editors of one file (processes or threads) take turns instead of one silently undoing the
// other. It is an open-file-description lock (fcntl F_OFD_SETLK): it belongs to the lock's own
// descriptor, so two threads of one process exclude each other too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

class EditLock {
  public:
    // Waits up to timeout for the exclusive lock on the file at path (a symbolic link is
    // followed). When the file was replaced while waiting (another editor renamed its result
    // over it), the lock is taken on the file now at path. nullptr with *error on a timeout or
    // when the file cannot be opened.
    static std::unique_ptr<EditLock> Acquire(const std::filesystem::path& path,
                                             std::chrono::milliseconds timeout, std::string* error);
    // The same with the error's code: locked on a timeout, not_found, permission, ...
    static std::unique_ptr<EditLock> Acquire(const std::filesystem::path& path,
                                             std::chrono::milliseconds timeout, Status* error);
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;
    ~EditLock();  // releases the lock

    // Whether the lock is on the file now at path.
    bool Covers(const std::filesystem::path& path) const;

  private:
    EditLock(int fd, dev_t device, ino_t inode) : fd_(fd), device_(device), inode_(inode) {}
    int fd_;
    dev_t device_;
    ino_t inode_;
};

}  // namespace ipFilesNs
