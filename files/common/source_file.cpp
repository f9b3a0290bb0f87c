/*
 * Reads one regular file by offset through a descriptor the object owns. Open records size and
 * identity from fstat, and the later calls lean on that snapshot: Read and CopyTo hold their range
 * against the recorded size, ReadAll loads that many bytes, and CheckUnchanged compares it with a
 * fresh stat of the path. The reads use pread, which moves no file position, so they may follow
 * Open in any order. A file that shrinks is noticed while reading; a change that keeps its length
 * shows only in CheckUnchanged.
 */
#include "common/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/checked.h"
#include "meridel_files/output_file.h"

namespace ipFilesNs {
namespace {

std::int64_t MtimeNs(const struct stat& st) {
    // Seconds and nanoseconds become one number, so 2 s and 5 ns give 2000000005. The cast comes
    // before the multiplication to keep it in 64 bits.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string Reason(int error) {
    return std::strerror(error);
}

Status ReadFailure(const std::filesystem::path& path, int errnum) {
    return Status::FromErrno(errnum, path.string(), Reason(errnum));
}

Status Changed(const std::filesystem::path& path, const std::string& what) {
    return Status::Of(ErrorCode::ChangedWhileOpen, path.string(), what);
}

}  // namespace

// The members' initial values make this work: fd_ starts at -1, so the assignment finds no
// descriptor to close.
SourceFile::SourceFile(SourceFile&& other) noexcept {
    *this = std::move(other);
}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
        mtimeNs_ = other.mtimeNs_;
        inode_ = other.inode_;
        device_ = other.device_;
        path_ = std::move(other.path_);
        // Ownership has moved; without this both destructors would close the same descriptor
        // number.
        other.fd_ = -1;
    }
    return *this;
}

SourceFile::~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
}

Status SourceFile::Open(const std::filesystem::path& path) {
    path_ = path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return Status::FromErrno(e, path.string(), Reason(e));
    }
    // fstat asks the opened descriptor, not the path, so the snapshot describes the file that will
    // be read even if the path is replaced in between.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return Status::FromErrno(e, path.string(), Reason(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::Of(ErrorCode::InvalidArgument, path.string(), "not a regular file",
                          S_ISDIR(st.st_mode) ? EISDIR : 0);
    }
    // An earlier file is closed only once the new one has passed its checks.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    mtimeNs_ = MtimeNs(st);
    inode_ = st.st_ino;
    device_ = st.st_dev;
    return Status::Ok();
}

Status SourceFile::Read(std::uint64_t offset, std::uint64_t length,
                        std::vector<std::uint8_t>* out) const {
    if (fd_ < 0) return Status::Of(ErrorCode::Io, path_.string(), "not open");
    // The bound is the size at open, so bytes appended since then are out of reach.
    if (!RangeFits(offset, length, size_))
        return Status::Of(ErrorCode::Damaged, path_.string(), "read past the end of the file");
    if (length > kMaxAllocationFromFile)
        return Status::Of(ErrorCode::Damaged, path_.string(),
                          "a block of " + std::to_string(length) +
                              " bytes is larger than the file layer reads at once");
    out->resize(static_cast<std::size_t>(length));
    std::uint64_t done = 0;
    // pread may return less than asked. For 100 bytes of which 60 arrive, the next round asks for
    // 40 at offset + 60; a signal only repeats the round.
    while (done < length) {
        ssize_t n = ::pread(fd_, out->data() + done, static_cast<std::size_t>(length - done),
                            static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadFailure(path_, errno);
        // The range lay within the size at open, so an early end means the file has been cut
        // since.
        if (n == 0) return Changed(path_, "the file became shorter while read");
        done += static_cast<std::uint64_t>(n);
    }
    return Status::Ok();
}

Status SourceFile::ReadAll(std::vector<std::uint8_t>* out, bool allowLarge) const {
    // The limit is tested before the buffer is sized, so a huge file costs no memory when it is
    // refused.
    if (!allowLarge && size_ > kMaxAllocationFromFile)
        return Status::Of(ErrorCode::UnsupportedFormat, path_.string(),
                          "file of " + std::to_string(size_) + " bytes is too large to load");
    if (fd_ < 0) return Status::Of(ErrorCode::Io, path_.string(), "not open");
    out->resize(static_cast<std::size_t>(size_));
    std::uint64_t done = 0;
    while (done < size_) {
        ssize_t n = ::pread(fd_, out->data() + done, static_cast<std::size_t>(size_ - done),
                            static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadFailure(path_, errno);
        if (n == 0) return Changed(path_, "the file became shorter while read");
        done += static_cast<std::uint64_t>(n);
    }
    return Status::Ok();
}

Status SourceFile::CopyTo(OutputFile& out, std::uint64_t offset, std::uint64_t length) const {
    if (fd_ < 0) return Status::Of(ErrorCode::Io, path_.string(), "not open");
    if (!RangeFits(offset, length, size_))
        return Status::Of(ErrorCode::Damaged, path_.string(), "copy past the end of the file");
    constexpr std::size_t kChunk = 1u << 20;
    // A short range gets a buffer of its own length; otherwise 1 MiB is reused, so 2.5 MiB goes
    // through as 1, 1 and 0.5 MiB when reads come back full.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length)));
    std::uint64_t done = 0;
    while (done < length) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - done));
        ssize_t n = ::pread(fd_, buffer.data(), want, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadFailure(path_, errno);
        if (n == 0) return Changed(path_, "the file became shorter while read");
        // Only the n bytes just read are passed on; after a short read the rest of the buffer is
        // stale.
        if (!out.Write({buffer.data(), static_cast<std::size_t>(n)}))
            return Status::SystemError(out.ErrorNumber(), out.Error());
        done += static_cast<std::uint64_t>(n);
    }
    return Status::Ok();
}

Status SourceFile::CheckUnchanged() const {
    struct stat st {};
    // stat follows a symbolic link as open did. A path that is gone also counts as changed.
    if (::stat(path_.c_str(), &st) != 0) return Changed(path_, Reason(errno));
    if (static_cast<std::uint64_t>(st.st_size) != size_ || MtimeNs(st) != mtimeNs_ ||
        st.st_ino != inode_ || st.st_dev != device_)
        return Changed(path_, "the file changed while it was being read");
    return Status::Ok();
}

}  // namespace ipFilesNs
