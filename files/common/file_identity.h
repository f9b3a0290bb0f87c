// What makes a file the same file to its owner besides its bytes: owner and group, mode,
// extended attributes and access lists. An in-place save gives them to the new file.
#pragma once

#include <sys/stat.h>

#include <string>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

// Gives the file open at fd the owner and group of original; the refusal says why not when
// the process may not (name: the file for messages).
Status CopyOwner(int fd, const struct stat& original, const std::string& name);

// Copies the extended attributes of the file at fromFd to toFd: user.*, trusted.*, the POSIX
// access lists (system.posix_acl_*), and security.* where the process may set them.
Status CopyExtendedAttributes(int fromFd, int toFd, const std::string& name);

// Whether the process lacks write permission for the file (root: when no write bit is set).
bool WriteProtected(const std::filesystem::path& path, const struct stat& st);

}  // namespace ipFilesNs
