/*
 * Carries a file's owner, group and extended attributes over to another open file, and tests
 * whether a file is write-protected. The copying functions work on descriptors, so a rename in the
 * meantime cannot redirect them, and they use the name only in messages. They stop at the first
 * failure they do not tolerate, which can leave some attributes already copied.
 */
#include "common/file_identity.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace ipFilesNs {
namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// Reads a list or value whose size is asked first; retries when it grew in between.
template <class Call>
bool ReadSized(Call call, std::vector<char>* out) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t size = call(nullptr, 0);
        if (size < 0) return false;
        out->resize(static_cast<std::size_t>(size));
        // A second call with size 0 would ask for the size again instead of reading, so an empty
        // result ends here.
        if (size == 0) return true;
        ssize_t got = call(out->data(), out->size());
        if (got >= 0) {
            out->resize(static_cast<std::size_t>(got));
            return true;
        }
        // ERANGE means the data outgrew the buffer since it was measured, so the size is asked
        // again, for at most four rounds.
        if (errno != ERANGE) return false;
    }
    return false;
}

}  // namespace

Status CopyOwner(int fd, const struct stat& original, const std::string& name) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        const int e = errno;
        return Status::FromErrno(e, name, Reason(e));
    }
    // Skipping a needless fchown matters because the call can clear the set-user-ID and
    // set-group-ID bits.
    if (now.st_uid == original.st_uid && now.st_gid == original.st_gid) return Status::Ok();
    if (::fchown(fd, original.st_uid, original.st_gid) == 0) return Status::Ok();
    int e = errno;
    return Status::FromErrno(e, name,
                             "owned by " + std::to_string(original.st_uid) + ":" +
                                 std::to_string(original.st_gid) +
                                 ", which this process cannot give the rewritten file (" +
                                 Reason(e) + "); nothing was written");
}

Status CopyExtendedAttributes(int fromFd, int toFd, const std::string& name) {
    std::vector<char> names;
    if (!ReadSized([&](char* b, std::size_t n) { return ::flistxattr(fromFd, b, n); }, &names)) {
        if (errno == ENOTSUP) return Status::Ok();  // the file system keeps none
        const int e = errno;
        return Status::FromErrno(e, name, "cannot list its extended attributes: " + Reason(e));
    }
    std::vector<char> value;
    // The list is a run of NUL-terminated names: for "user.a" and "user.b", at goes from 0 to 7 to
    // 14, the list's size, and the loop ends.
    for (std::size_t at = 0; at < names.size();) {
        std::string key(names.data() + at);
        at += key.size() + 1;
        if (key.empty()) continue;
        bool optional = key.rfind("security.", 0) == 0;
        if (!ReadSized(
                [&](char* b, std::size_t n) { return ::fgetxattr(fromFd, key.c_str(), b, n); },
                &value)) {
            if (errno == ENODATA) continue;  // removed meanwhile
            if (optional) continue;
            const int e = errno;
            return Status::FromErrno(e, name,
                                     "cannot read its attribute " + key + ": " + Reason(e));
        }
        // Flags of 0 create the attribute or replace one already there. Attributes that only the
        // target has are left alone.
        if (::fsetxattr(toFd, key.c_str(), value.data(), value.size(), 0) != 0) {
            // security.* labels are the system's to set; keep them where the process may.
            if (optional && (errno == EPERM || errno == ENOTSUP || errno == EACCES)) continue;
            const int e = errno;
            return Status::FromErrno(
                e, name,
                "cannot keep its attribute " + key + ": " + Reason(e) + "; nothing was written");
        }
    }
    return Status::Ok();
}

// Access checks let root write despite the mode bits, so for root the bits are read directly. For
// others only EACCES counts; a read-only file system (EROFS) does not make the file
// write-protected here.
bool WriteProtected(const std::filesystem::path& path, const struct stat& st) {
    if (::geteuid() == 0) return (st.st_mode & 0222) == 0;
    return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

}  // namespace ipFilesNs
