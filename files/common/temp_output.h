// The temporary file of the save protocol: created beside its target under a hidden name that
// no photo or movie has (".NAME.meridel-PID-N.tmp", NAME shortened to fit a folder entry), and
// renamed over the target only when complete; removed on every other path, and left over from a
// killed process only until a later run's save beside it removes it. It is flushed to the disk
// once, just before it takes the place of a file that exists (the original kept across a crash); a
// new file is left to the system's write-back, as any program's output is.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "meridel_files/file_host.h"
#include "meridel_files/output_file.h"
#include "meridel_files/temporary_names.h"

namespace ipFilesNs {

class TempFileOutput final : public OutputFile {
  public:
    // A new temporary file in target's folder; nullptr with *error when it cannot be made.
    static std::unique_ptr<TempFileOutput> Create(const std::filesystem::path& target,
                                                  std::string* error);
    static std::unique_ptr<TempFileOutput> Create(const std::filesystem::path& target,
                                                  Status* error);
    ~TempFileOutput() override;

    bool Write(std::span<const std::uint8_t> bytes) override;
    std::uint64_t Size() const override { return size_; }
    const std::string& Error() const override { return error_; }
    int ErrorNumber() const override { return errnum_; }
    const std::filesystem::path& Path() const { return path_; }
    int Descriptor() const { return fd_; }

    // Flushes the data to the disk (fsync).
    Status Flush();
    // Renames the file over target. mode and mtime (when given) are applied first. durable:
    // the file is flushed once before the rename and the folder once after it, so that a crash
    // leaves either the old file or the whole new one. After a failure the temporary file is
    // removed.
    Status Commit(const std::filesystem::path& target, std::optional<mode_t> mode,
                  std::optional<struct timespec> mtime, bool durable = true);

    // Flushes the result (the copy kept should the overwrite stop), copies it into target's
    // own inode (every hard link sees it) and flushes that; not atomic. The temporary file is
    // removed afterwards, or kept (and named in the message) when the copy stopped part way.
    Status OverwriteInto(const std::filesystem::path& target, std::optional<struct timespec> mtime);

    // How many times this process flushed a file or a folder to the disk (for tests).
    static unsigned long long Syncs();

  private:
    TempFileOutput() = default;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t faultAfter_ = 0;  // test-only: fail writes past this many bytes (0: never)
    std::uint64_t killAfter_ = 0;   // test-only: SIGKILL the process past this many bytes
    bool committed_ = false;
    std::filesystem::path path_;
    std::string error_;
    int errnum_ = 0;
};

// Removes temporaries of target left by processes that no longer run.
void RemoveStaleTemporaries(const std::filesystem::path& target);
// The same, with each folder listed once per process (a batch over a large folder would
// otherwise list it once per file): what a later save beside it removes are the temporaries that
// listing found; any left after it by a process killed meanwhile go at the next run.
void RemoveStaleTemporariesListedOnce(const std::filesystem::path& target);

}  // namespace ipFilesNs
