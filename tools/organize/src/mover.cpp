/*
 * Moves or copies one file to a new name without replacing a file that is already there, and also
 * hashes files and makes missing folders. MoveFile tries a rename first, then a hard link where
 * the file system lacks the no-replace rename, and hands over to CopyVerified when the destination
 * lies on another file system or the original is to be kept. CopyVerified streams the bytes into a
 * temporary file beside the destination, reads that file back, compares the digests and only then
 * gives it the final name through PlaceTemp. TempGuard and the signal handler share one global
 * path, so a process can run one copy at a time.
 */
#include "meridel_organize/mover.h"

#include <fcntl.h>
#include <limits.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace ipOrganizeNs {
namespace {

namespace fs = std::filesystem;

// Reads errno, so call it straight after the failing system call, before another call can change
// the value.
std::string Why(const fs::path& path, const char* what) {
    return path.string() + ": " + what + ": " + std::strerror(errno);
}

// Closes on every path out.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool close() {
        const int fd = fd_;
        // Forget the number before closing, so that the destructor does not close it again; by
        // then the system may have given the same number to another file. The result matters for
        // written files, since some file systems report a late write error only here.
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// A running SHA-256 whose failures stick: once a step fails, ok_ stays false, later add() calls do
// nothing and hex() returns an empty string. Callers therefore check once, at the end. hex()
// finalizes the context, so it is called once per object.
class Sha256 {
  public:
    Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1;
    }
    void add(const unsigned char* data, std::size_t size) {
        ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1;
    }
    // Empty when the digest could not be made.
    std::string hex() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), out, &n) != 1) return {};
        static constexpr char kHex[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < n; ++i) {
            // High four bits first, then the low four: the byte 0xAB becomes "ab", and the 32
            // bytes of a SHA-256 become 64 characters.
            text += kHex[out[i] >> 4];
            text += kHex[out[i] & 15];
        }
        return text;
    }

  private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
    bool ok_ = false;
};

constexpr std::size_t kChunk = 1 << 20;

// The temporary file of the copy under way, removed when the process is interrupted or
// terminated (unlink is safe in a signal handler), so that a stopped copy leaves nothing behind.
char gTempPath[PATH_MAX];
// The handler may read gTempPath only while this is 1. The type is one that a signal handler can
// read while the main code writes it.
volatile sig_atomic_t gTempSet = 0;

// Puts the default action back and raises the signal again, so that the process still ends by that
// signal and its parent sees the true cause. The raised signal is held back until this handler
// returns, as a signal is blocked while its own handler runs.
void RemoveTempAndStop(int signal) {
    if (gTempSet) ::unlink(gTempPath);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Arms the signal handler for the lifetime of one copy. The destructor only disarms it and does
// not delete the file, so each error path of the copy has to unlink the temporary file itself.
class TempGuard {
  public:
    explicit TempGuard(const std::string& path) {
        // A path that does not fit with its closing zero leaves the guard unarmed; the copy still
        // runs, only without the removal on a signal.
        if (path.size() >= sizeof gTempPath) return;
        std::memcpy(gTempPath, path.c_str(), path.size() + 1);
        struct sigaction action {};
        action.sa_handler = RemoveTempAndStop;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &action, &previous_[i]);
        // Set last, when the path is complete and the handlers are in place.
        gTempSet = 1;
        armed_ = true;
    }
    ~TempGuard() {
        if (!armed_) return;
        // Cleared before the old handlers return, so that a signal arriving in between no longer
        // unlinks the name.
        gTempSet = 0;
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;

  private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[3]{};
    bool armed_ = false;
};

// Reads fd to its end, hashing; with out >= 0 writes every chunk there too.
std::optional<FileDigest> Stream(int in, int out, const fs::path& name, const fs::path& outName,
                                 std::string* error) {
    std::vector<unsigned char> buffer(kChunk);
    Sha256 sha;
    FileDigest digest;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the call before it read anything; the same read is tried again.
            if (errno == EINTR) continue;
            *error = Why(name, "cannot read");
            return std::nullopt;
        }
        if (n == 0) break;
        sha.add(buffer.data(), static_cast<std::size_t>(n));
        digest.size += static_cast<std::uint64_t>(n);
        // write may take fewer bytes than asked, so the rest is offered again: of 1048576 bytes
        // with 1000000 taken, the next round writes 48576. With out at -1 the loop does not run
        // and the data is only hashed.
        for (ssize_t done = 0; out >= 0 && done < n;) {
            const ssize_t w =
                ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                *error = Why(outName, "cannot write");
                return std::nullopt;
            }
            done += w;
        }
    }
    digest.sha256 = sha.hex();
    if (digest.sha256.empty()) {
        *error = name.string() + ": cannot compute a SHA-256 digest";
        return std::nullopt;
    }
    return digest;
}

// The extended attributes (ACLs among them) that the destination can take; others are dropped.
void CopyAttributes(int from, int to) {
    // A call with size 0 only asks how much room the list needs. An error or an empty list ends
    // the copying of attributes quietly, as they are not a condition for the move.
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got <= 0) return;
    // The names stand one after another, each closed by a zero byte. For "user.a" and "user.b" the
    // list has 14 bytes and at goes from 0 to 7 to 14.
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0) continue;
        std::vector<char> value(static_cast<std::size_t>(length));
        // A value whose size changed since it was measured is skipped rather than stored cut
        // short.
        if (::fgetxattr(from, name, value.data(), value.size()) == length)
            (void)::fsetxattr(to, name, value.data(), value.size(), 0);
    }
}

// A new name is part of the folder's own data, so the folder needs its own fsync besides that of
// the file. An empty path stands for the working folder.
bool SyncFolder(const fs::path& folder) {
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// Puts temp at to without replacing anything: link(2) fails on an existing name; a file system
// without hard links gets rename(2) with RENAME_NOREPLACE.
MoveResult PlaceTemp(const fs::path& temp, const fs::path& to) {
    MoveResult r;
    if (::link(temp.c_str(), to.c_str()) == 0) {
        ::unlink(temp.c_str());
        r.ok = true;
        return r;
    }
    if (errno == EEXIST) {
        r.taken = true;
        r.error = to.string() + ": exists";
        return r;
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        r.ok = true;
        return r;
    }
    // The name may have appeared since the link failed; taken tells the caller this apart from
    // other errors.
    r.taken = errno == EEXIST;
    r.error = Why(to, "cannot create");
    return r;
}

MoveResult CopyVerified(const fs::path& from, const fs::path& to, bool keepOriginal,
                        const FileDigest* expected) {
    MoveResult r;
    // O_NOFOLLOW makes a symbolic link in the last place an error instead of copying the file it
    // points to.
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
        r.error = Why(from, "cannot open");
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = from.string() + ": not a regular file";
        return r;
    }
    // The temporary file lies in the destination's own folder because neither link nor rename can
    // cross file systems.
    std::string templ =
        (to.parent_path() / ("." + to.filename().string() + ".meridel-XXXXXX")).string();
    // mkostemp writes the chosen name over the X characters in templ, so temp and the guard have
    // to be made after this call.
    Fd out(::mkostemp(templ.data(), O_CLOEXEC));
    if (out.get() < 0) {
        r.error = Why(to.parent_path(), "cannot create a temporary file");
        return r;
    }
    const fs::path temp = templ;
    const TempGuard guard(templ);
    auto fail = [&](std::string error) {
        ::unlink(temp.c_str());
        r.error = std::move(error);
        return r;
    };
    std::string error;
    const std::optional<FileDigest> read = Stream(in.get(), out.get(), from, temp, &error);
    if (!read) return fail(error);
    // Checked before the file gets its final name, so a source that changed leaves no copy behind.
    if (expected && !(*read == *expected))
        return fail(from.string() + ": changed since it was planned (its digest differs)");
    // Permissions, owner (root only, else the mover's), times and attributes as the original's.
    (void)::fchown(out.get(), st.st_uid, st.st_gid);
    // The mode comes after fchown, because a change of owner can clear the set-user and set-group
    // bits that 07777 keeps.
    if (::fchmod(out.get(), st.st_mode & 07777) != 0) return fail(Why(temp, "cannot set mode"));
    CopyAttributes(in.get(), out.get());
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The times come after the last write, which would set a new modification time. They were read
    // by fstat before the copy, so reading the original does not alter them here.
    if (::futimens(out.get(), times) != 0) return fail(Why(temp, "cannot set times"));
    // Flushed after mode, attributes and times are set, so that these are covered as well.
    if (::fsync(out.get()) != 0) return fail(Why(temp, "cannot flush"));
    if (!out.close()) return fail(Why(temp, "cannot close"));

    // Read back what the disk holds and compare.
    Fd check(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
    if (check.get() < 0) return fail(Why(temp, "cannot read back"));
    const std::optional<FileDigest> written = Stream(check.get(), -1, temp, {}, &error);
    if (!written) return fail(error);
    if (!(*written == *read))
        return fail(to.string() + ": the copy reads back differently from the original");

    r = PlaceTemp(temp, to);
    if (!r.ok) {
        ::unlink(temp.c_str());
        return r;
    }
    // Set after the assignment from PlaceTemp, which replaces the whole result.
    r.copied = true;
    SyncFolder(to.parent_path());
    // Removing the original is the last step, so a stop at any earlier point leaves it in place.
    // If it fails, copied stays true while ok turns false, which tells the caller that both files
    // exist.
    if (!keepOriginal && ::unlink(from.c_str()) != 0) {
        // The copy stands verified; the original stays too: say so rather than lose either.
        r.ok = false;
        r.error = Why(from, "copied, but the original cannot be removed");
    }
    return r;
}

}  // namespace

// Unlike the copy, this follows a symbolic link and hashes the file behind it.
std::optional<FileDigest> DigestFile(const fs::path& path, std::string* error) {
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        *error = Why(path, "cannot open");
        return std::nullopt;
    }
    return Stream(in.get(), -1, path, {}, error);
}

bool MakeFolders(const fs::path& folder, const std::function<bool(const fs::path&)>& beforeMake,
                 std::string* error) {
    if (folder.empty()) return true;
    std::vector<fs::path> missing;
    // Climbs to the nearest folder that exists and collects the missing ones, deepest first. For
    // a/b/c with only a present, missing holds a/b/c and a/b, and the loop below makes them in
    // reverse, a/b first. A relative path ends at the empty parent, an absolute one at the root,
    // which is its own parent.
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                *error = p.string() + ": not a folder";
                return false;
            }
            break;
        }
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Asked before each folder is made; a refusal stops the work, and folders made before it
        // stay.
        if (beforeMake && !beforeMake(*it)) {
            *error = it->string() + ": not made";
            return false;
        }
        // EEXIST is no failure: another process may have made the folder meanwhile, or a path with
        // a closing slash has put the same folder in the list twice.
        if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
            *error = Why(*it, "cannot make the folder");
            return false;
        }
    }
    return true;
}

// The expected digest is compared only where bytes are copied; a rename or a link reads none.
MoveResult MoveFile(const fs::path& from, const fs::path& to, bool keepOriginal,
                    const FileDigest* expected) {
    if (keepOriginal) return CopyVerified(from, to, true, expected);
    MoveResult r;
    // After a failed attempt: a name that exists is never replaced, another file system takes a
    // verified copy; nullopt lets the caller go on.
    auto settled = [&]() -> std::optional<MoveResult> {
        // Looks at errno, so settled() has to follow the failed call directly. When it returns
        // nullopt it has made no system call, and errno still holds the cause for the test after
        // it.
        if (errno == EEXIST) {
            r.taken = true;
            r.error = to.string() + ": exists";
            return r;
        }
        if (errno == EXDEV) return CopyVerified(from, to, false, expected);
        return std::nullopt;
    };
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        r.ok = true;
        return r;
    }
    if (auto done = settled()) return *done;
    // EINVAL means that the file system does not know the flag, ENOSYS that the kernel lacks the
    // call. Other errors would not be cured by linking.
    if (errno != EINVAL && errno != ENOSYS) {
        r.error = Why(from, "cannot move");
        return r;
    }
    // A file system without RENAME_NOREPLACE: a link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // For a moment the file has both names. If the old one cannot be removed, the new one is
        // taken away again, so that the file is left under its old name alone.
        if (::unlink(from.c_str()) != 0) {
            ::unlink(to.c_str());
            r.error = Why(from, "cannot remove after linking");
            return r;
        }
        r.ok = true;
        return r;
    }
    if (auto done = settled()) return *done;
    r.error = Why(to, "cannot move without the risk of replacing a file");
    return r;
}

}  // namespace ipOrganizeNs
