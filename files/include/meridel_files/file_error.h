// The error of the file layer, the tool and the module: what kind of failure (a small code that
// callers decide on: an exception class, an exit code, the JSON `error_code`), the errno where
// the system gave one, the file and the place inside it, and the message for people.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ipFilesNs {

enum class ErrorCode : std::uint8_t {
    None = 0,           // success
    Failed,             // none of the kinds below
    NotFound,           // the file (or a folder on its path) does not exist
    Permission,         // the system, or a write-protection, refuses the access
    NoSpace,            // the disk or a quota is full
    UnsupportedFormat,  // not a photo or movie read here, or a format read but not handled
    Damaged,            // the file's bytes do not read as its format says
    Truncated,          // the file ends before its data does; what comes before it was read
    WouldLoseData,      // the write is refused: the result would drop or change what it keeps
    ChangedWhileOpen,   // the file changed (or was replaced) since it was read
    PolicyRefused,      // the policy refused the edit, or a check of the result refused it
    InvalidArgument,    // the request itself is wrong (options, paths, values)
    Exists,             // the output already holds a file, and replacing it was not asked
    Locked,             // another program kept the file locked for editing
    Io,                 // the system failed a read or write for another reason
};

// The stable lower-case name of a code ("not_found", "would_lose_data"); "" for None.
std::string_view ErrorCodeName(ErrorCode code);

// The code an errno stands for: ENOENT not_found, EACCES permission, ENOSPC no_space, ...
ErrorCode ErrorCodeOfErrno(int errnum);

struct FileError {
    ErrorCode code = ErrorCode::None;
    int errnum = 0;       // 0 when the system gave none
    std::string file;     // the file the message names first ("FILE: reason"); empty: none
    std::string where;    // the box, segment or entry inside the file, when known ("moov/udta")
    std::string reason;   // the message without the file's name
    std::string message;  // for people, whole
};

}  // namespace ipFilesNs
