// Moving people's files without ever replacing one: rename(2) with RENAME_NOREPLACE (or a hard
// link and an unlink) within one file system; across file systems, and for copies, a copy in a
// temporary file beside the destination, read back and compared (size and SHA-256), put in place
// with a link that fails on an existing name, and only then the original removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ipOrganizeNs {

struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex
    bool operator==(const FileDigest&) const = default;
};
// nullopt with *error when the file cannot be read.
std::optional<FileDigest> DigestFile(const std::filesystem::path& path, std::string* error);

// Makes the missing folders above and including folder. beforeMake is called with each folder
// before it is made (outermost first) and may refuse by returning false.
bool MakeFolders(const std::filesystem::path& folder,
                 const std::function<bool(const std::filesystem::path&)>& beforeMake,
                 std::string* error);

struct MoveResult {
    bool ok = false;
    bool taken = false;   // the destination exists: nothing was done
    bool copied = false;  // the bytes were copied (another file system, or keepOriginal)
    std::string error;    // when not ok
};

// Moves (keepOriginal: copies) from to to. expected, when given, is what the original must hold:
// a copy that reads otherwise is refused (the original changed since it was planned). The copy
// keeps the original's permissions, times, owner (where allowed) and extended attributes.
// A failure leaves the original as it was and no temporary file behind.
MoveResult MoveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                    bool keepOriginal, const FileDigest* expected);

}  // namespace ipOrganizeNs
