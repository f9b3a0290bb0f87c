// The names of the error codes and the codes of errno values.
#include "meridel_files/file_error.h"

#include <cerrno>

namespace ipFilesNs {

// None gives an empty name, so a caller can tell success from the named failures.
std::string_view ErrorCodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::None:
            return "";
        case ErrorCode::Failed:
            return "failed";
        case ErrorCode::NotFound:
            return "not_found";
        case ErrorCode::Permission:
            return "permission";
        case ErrorCode::NoSpace:
            return "no_space";
        case ErrorCode::UnsupportedFormat:
            return "unsupported_format";
        case ErrorCode::Damaged:
            return "damaged";
        case ErrorCode::Truncated:
            return "truncated";
        case ErrorCode::WouldLoseData:
            return "would_lose_data";
        case ErrorCode::ChangedWhileOpen:
            return "changed_while_open";
        case ErrorCode::PolicyRefused:
            return "policy_refused";
        case ErrorCode::InvalidArgument:
            return "invalid_argument";
        case ErrorCode::Exists:
            return "exists";
        case ErrorCode::Locked:
            return "locked";
        case ErrorCode::Io:
            return "io";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new code lacks a name.
    return "failed";
}

ErrorCode ErrorCodeOfErrno(int errnum) {
    switch (errnum) {
        // Zero means that no system error was recorded, so the result is the general Failed and
        // not Io.
        case 0:
            return ErrorCode::Failed;
        case ENOENT:
        // ENOTDIR says that a parent in the path is not a directory, so the file cannot exist
        // there.
        case ENOTDIR:
            return ErrorCode::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorCode::Permission;
        case ENOSPC:
        // An exhausted quota and a file size limit count as lack of space, since both stop a write
        // from growing the file.
        case EDQUOT:
        case EFBIG:
            return ErrorCode::NoSpace;
        case EEXIST:
            return ErrorCode::Exists;
        case EISDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ErrorCode::InvalidArgument;
        default:
            return ErrorCode::Io;
    }
}

}  // namespace ipFilesNs
