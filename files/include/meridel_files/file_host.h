// The file host: opens a real photo or movie, from a path or from bytes, and gives the library a
// metadata object over the file's metadata; then writes what the policy changed, atomically.
//
// Every host (still images through Exiv2 and the JPEG segment layer, movies through the box layer)
// fills a reference-host metadata object with the file's metadata under the canonical paths of
// the reference host, so the policy sees the same path model, aliases and variant class. Saving
// compares the metadata with what was loaded and rewrites only what changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meridel_files/file_error.h"
#include "meridel_host/reference_host.h"

namespace ipFilesNs {

class OutputFile;

// A result of the file layer: empty message means success; a failure carries its FileError.
struct Status : FileError {
    bool ok() const { return message.empty(); }
    static Status Ok() { return {}; }
    // A failure told in text that names no file (or names it as part of a longer story).
    static Status Error(std::string text) { return Error(ErrorCode::Failed, std::move(text)); }
    static Status Error(ErrorCode code, std::string text) {
        Status s;
        s.code = code == ErrorCode::None ? ErrorCode::Failed : code;
        s.message = text.empty() ? "failed" : std::move(text);
        s.reason = s.message;
        return s;
    }
    // A failure about file: told as "FILE: reason".
    static Status Of(ErrorCode code, std::string file, std::string reason, int errnum = 0) {
        Status s = Error(code, std::move(reason));
        s.errnum = errnum;
        return s.About(std::move(file));
    }
    // A failed system call on file: the code its errno stands for.
    static Status FromErrno(int errnum, std::string file, std::string reason) {
        return Of(ErrorCodeOfErrno(errnum), std::move(file), std::move(reason), errnum);
    }
    // A failed system call told in text that names no file (or not first).
    static Status SystemError(int errnum, std::string text) {
        Status s = Error(ErrorCodeOfErrno(errnum), std::move(text));
        s.errnum = errnum;
        return s;
    }
    // The same failure told as being about file ("FILE: " before the whole message so far);
    // code, errno and place are kept.
    Status About(std::string name) const {
        Status s = *this;
        s.reason = message;
        s.message = name + ": " + message;
        s.file = std::move(name);
        return s;
    }
    // The same failure with more said after it.
    Status Then(const std::string& more) const {
        Status s = *this;
        s.message += more;
        s.reason += more;
        return s;
    }
    // Gives a failure of no particular kind the code the caller knows it by.
    Status& Otherwise(ErrorCode known) {
        if (!ok() && code == ErrorCode::Failed) code = known;
        return *this;
    }
};

// Diagnostics of the libraries below (Exiv2's log lines, tolerated damage): quiet unless a sink
// is given.
using LogSink = std::function<void(std::string_view line)>;

struct OpenOptions {
    // Read the photo's XMP sidecar (NAME.xmp or NAME.EXT.xmp) with it.
    bool withSidecar = false;
    LogSink log;
    // The file is opened to be edited and saved: what was loaded is kept (a copy of the
    // properties) for the save to compare with, so the save does not decode the file again.
    bool forEdit = false;
    // Opened only to be read (a report): the XMP toolkit is not taught the namespaces of the
    // file's packets, which only writing its properties into another packet needs; that parse
    // of every packet through the toolkit, under its process-wide lock, is a tenth of a report.
    bool readOnly = false;
};

// One opened file. Not thread-safe; use one per thread (the policy object may be shared).
class File {
  public:
    virtual ~File() = default;

    // The path as given (or the name given to OpenMemory), for messages.
    virtual const std::string& Name() const = 0;
    // The file it was read from; unset for OpenMemory.
    virtual std::optional<std::filesystem::path> SourcePath() const = 0;
    // The format code the policy's tables key on, and a short name ("JPEG", "QuickTime movie").
    virtual std::uint32_t Format() const = 0;
    virtual std::string_view FormatName() const = 0;

    // The file's metadata; owned by the File, valid while it lives. The policy reads and edits
    // it; nothing reaches the file until Save.
    virtual ipHostNs::MetadataObject* Metadata() = 0;

    // Empty when the format can be written, else why not (read-only format, fragmented movie).
    virtual std::string WriteRefusal() const = 0;

    // Whether the metadata differs from what was loaded.
    virtual bool Changed() const = 0;

    // The properties set, changed and removed since loading, as readable lines (for --dry-run).
    virtual std::vector<std::string> DescribeChanges() const = 0;

    // Writes the whole new file to out. An unchanged file gives its original bytes. Save calls
    // it only when WriteRefusal() is empty.
    virtual Status WriteTo(OutputFile& out) = 0;

    // Reads a written result back and compares it with what was meant: every property that was
    // not set or removed must still be there with its value, and every edit must be there.
    virtual Status Verify(const std::filesystem::path& written) = 0;

    // Fails when the file it was read from changed (size, time, identity) since it was opened,
    // so a save never replaces a file that another program wrote meanwhile.
    virtual Status CheckSource() const { return Status::Ok(); }
};

// Opens a file of any supported format; nullptr with *error naming the file and the reason
// (not_found, permission, unsupported_format, damaged, ...).
std::unique_ptr<File> Open(const std::filesystem::path& path, const OpenOptions& options,
                           Status* error);
// Opens bytes held in memory; name is used in messages and to tell the type when the bytes
// alone do not.
std::unique_ptr<File> OpenMemory(std::vector<std::uint8_t> bytes, std::string name,
                                 const OpenOptions& options, Status* error);
// The same, with the message only.
std::unique_ptr<File> Open(const std::filesystem::path& path, const OpenOptions& options,
                           std::string* error);
std::unique_ptr<File> OpenMemory(std::vector<std::uint8_t> bytes, std::string name,
                                 const OpenOptions& options, std::string* error);

// Which host a file's name and first bytes (at least 16 if the file has them) suggest.
enum class FileFamily { None, Still, Movie };
FileFamily SniffFamily(std::string_view name, const std::uint8_t* head, std::size_t size);

class EditLock;

struct SaveOptions {
    // Where the result goes. Unset means in place: the original is replaced by renaming the
    // complete, verified output over it.
    std::optional<std::filesystem::path> output;
    // Keep the original's modification time on the result.
    bool keepTime = false;
    // Whether an output path that already holds a file is replaced (else refused).
    bool replaceOutput = true;
    // In place: a file the process has no write permission for is replaced only when set.
    bool force = false;
    // In place on a file with more than one hard link: refused, or (OverwriteInode) the
    // verified result is copied into the file itself, so every link sees it. That copy is not
    // atomic; the complete temporary file stays until it is finished and flushed.
    enum class HardLinks { Refuse, OverwriteInode };
    HardLinks hardLinks = HardLinks::Refuse;
    // In place: the lock on the target, when the caller took it before reading the file (so
    // that a second editor reads the first one's result). Otherwise Save takes it itself,
    // waiting up to lockTimeout, and refuses when the file changed since it was read.
    const EditLock* lock = nullptr;
    std::chrono::milliseconds lockTimeout{10000};
};

// The save protocol, written once: nothing to write when the file is unchanged (an output path
// then receives a copy of the original); otherwise the host writes the whole result to a
// temporary file beside the target; it must open again as the same format, is verified,
// flushed, given the original's owner, group, mode, extended attributes and access lists, and
// renamed over the target under the target's edit lock, after a last check that the original
// is unchanged. On any failure the target and the original are as they were and no temporary
// file is left behind.
Status Save(File& file, const SaveOptions& options);
// The same with a further check of the complete, verified result before it replaces the target
// (a strip searches it for anything private); a failed check writes nothing. The check is given
// the result's path and, where the save routine opened the result again to verify it, that
// opening (else null), so it need not read and parse the result once more.
struct WrittenResult {
    std::filesystem::path path;
    File* reopened = nullptr;
};
using WrittenCheck = std::function<Status(const WrittenResult& written)>;
Status Save(File& file, const SaveOptions& options, const WrittenCheck& check);

// Writes the whole new file into memory (for tests, bindings and files opened from memory); an
// unchanged file gives its original bytes. The result must open again as Save's does.
Status Render(File& file, std::vector<std::uint8_t>* bytes);

}  // namespace ipFilesNs
