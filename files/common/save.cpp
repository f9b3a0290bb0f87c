// The save protocol, written once for every host and every writing command.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/file_identity.h"
#include "common/hosted_file.h"
#include "common/result_check.h"
#include "common/source_file.h"
#include "common/temp_output.h"
#include "meridel_files/edit_lock.h"
#include "meridel_files/edit_target.h"
#include "meridel_files/file_host.h"

namespace ipFilesNs {
namespace {

// The file a rename must replace: a symbolic link is followed, so the link stays a link.
std::filesystem::path ResolveTarget(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto resolved = std::filesystem::canonical(path, ec);
        // A link that cannot be resolved, such as a dangling one, falls through and its own path
        // is used.
        if (!ec) return resolved;
    }
    return path;
}

// Compares the files themselves, so two spellings or hard links of one file match. A missing file
// or an error counts as different.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec) &&
           std::filesystem::equivalent(a, b, ec);
}

// What an in-place save refuses before it writes anything.
Status InPlaceRefusal(const std::filesystem::path& target, const struct stat& st,
                      const SaveOptions& options) {
    if (st.st_nlink > 1 && options.hardLinks == SaveOptions::HardLinks::Refuse)
        return Status::Of(ErrorCode::WouldLoseData, target.string(),
                          "has " + std::to_string(st.st_nlink) +
                              " hard links, which a replaced file would no longer share; "
                              "nothing was written (--in-place=overwrite writes into the file "
                              "itself)");
    if (!options.force && WriteProtected(target, st))
        return Status::Of(ErrorCode::Permission, target.string(),
                          "is write-protected; nothing was written (--force edits it)", EACCES);
    return Status::Ok();
}

// A format the file's host reads but cannot write: the write would lose what it keeps.
Status Refusal(const File& file, const std::string& refusal) {
    return Status::Of(ErrorCode::WouldLoseData, file.Name(), refusal);
}

// What the temporary file's failed write says (its errno: no space, ...), told as the host told
// it when the host noticed first.
Status WriteFailure(const Status& written, const TempFileOutput& temp) {
    Status failed = Status::SystemError(temp.ErrorNumber(), temp.Error());
    if (written.ok()) return failed;
    Status told = written;
    told.code = failed.code;
    told.errnum = failed.errnum;
    return told;
}

}  // namespace

Status Render(File& file, std::vector<std::uint8_t>* bytes) {
    std::string refusal = file.WriteRefusal();
    if (!refusal.empty() && file.Changed()) return Refusal(file, refusal);
    MemoryOutput out;
    Status written = file.WriteTo(out);
    if (!written.ok()) return written.Otherwise(ErrorCode::WouldLoseData);
    if (out.Failed()) return Status::Of(ErrorCode::NoSpace, file.Name(), out.Error());
    if (refusal.empty()) {
        Status opens = CheckResultBytes(file, out.Bytes());
        if (!opens.ok()) return opens;
    }
    *bytes = std::move(out.Bytes());
    return Status::Ok();
}

Status Save(File& file, const SaveOptions& options) {
    return Save(file, options, {});
}

Status Save(File& file, const SaveOptions& options, const WrittenCheck& check) {
    auto original = file.SourcePath();
    if (!options.output && !original)
        return Status::Of(ErrorCode::InvalidArgument, file.Name(),
                          "opened from memory; give an output path");
    auto target = ResolveTarget(options.output ? *options.output : *original);
    bool inPlace = !options.output || (original && SameFile(target, *original));
    RemoveStaleTemporariesListedOnce(target);
    if (inPlace && !file.Changed()) return Status::Ok();  // nothing to write
    std::string refusal = file.WriteRefusal();
    if (!refusal.empty() && file.Changed()) return Refusal(file, refusal);

    std::error_code ec;
    if (std::filesystem::is_directory(target, ec))
        return Status::Of(ErrorCode::InvalidArgument, target.string(), "is a folder", EISDIR);
    if (!inPlace && !options.replaceOutput && std::filesystem::exists(target, ec))
        return Status::Of(ErrorCode::Exists, target.string(),
                          "already exists; nothing was written (--overwrite replaces it)", EEXIST);

    // In place, the whole read-modify-write holds the target's lock: the caller's, taken
    // before it read the file, or one taken now (then a change since reading is refused below).
    std::unique_ptr<EditLock> ownLock;
    if (inPlace) {
        if (options.lock) {
            if (!options.lock->Covers(target))
                return Status::Of(ErrorCode::ChangedWhileOpen, target.string(),
                                  "was replaced while it was edited; nothing was written");
        } else {
            Status error;
            ownLock = EditLock::Acquire(target, options.lockTimeout, &error);
            if (!ownLock) return error;
        }
    }

    struct stat st {};
    bool haveOriginal = original && ::stat(original->c_str(), &st) == 0;
    if (inPlace) {
        if (!haveOriginal) {
            const int e = errno;
            return Status::FromErrno(e, target.string(), std::strerror(e));
        }
        if (Status refused = InPlaceRefusal(target, st, options); !refused.ok()) return refused;
    }
    std::optional<mode_t> mode;
    std::optional<struct timespec> mtime;
    if (haveOriginal) {
        mode = st.st_mode & 07777;
        if (options.keepTime) mtime = st.st_mtim;
    }
    const bool overwrite =
        inPlace && st.st_nlink > 1 && options.hardLinks == SaveOptions::HardLinks::OverwriteInode;

    Status error;
    auto temp = TempFileOutput::Create(target, &error);
    if (!temp) return error;
    // The owner first: when the process cannot give it, nothing is written.
    if (inPlace && !overwrite) {
        Status owner = CopyOwner(temp->Descriptor(), st, target.string());
        if (!owner.ok()) return owner;
    }

    Status written;
    if (!refusal.empty()) {
        // Unchanged file of a read-only format to another path: a plain copy.
        SourceFile source;
        written = source.Open(*original);
        if (written.ok()) written = source.CopyTo(*temp, 0, source.Size());
    } else {
        written = file.WriteTo(*temp);
    }
    if (temp->Failed()) written = WriteFailure(written, *temp);
    if (!written.ok()) return written.Otherwise(ErrorCode::WouldLoseData);
    // The result is read back once (from the page cache: it needs no sync for that) and opened
    // once; the host's verification and the caller's check both work on that opening.
    std::unique_ptr<File> again;
    if (refusal.empty()) {
        Status opens = CheckResultFile(file, temp->Path(), &again);
        if (!opens.ok()) return opens;
        auto* hosted = dynamic_cast<HostedFile*>(&file);
        Status verified = hosted && again ? hosted->VerifyReopened(temp->Path(), *again)
                                          : file.Verify(temp->Path());
        if (!verified.ok())
            return Status::Of(ErrorCode::WouldLoseData, file.Name(),
                              "not written, the result failed its check: " + verified.message);
    }
    if (check) {
        Status checked = check(WrittenResult{temp->Path(), again.get()});
        if (!checked.ok())
            return Status::Of(checked.code, file.Name(), "not written: " + checked.message)
                .Otherwise(ErrorCode::PolicyRefused);
    }
    again.reset();
    if (inPlace && !overwrite) {
        SourceFile from;
        Status opened = from.Open(target);
        if (!opened.ok()) return opened;
        Status attributes =
            CopyExtendedAttributes(from.Descriptor(), temp->Descriptor(), target.string());
        if (!attributes.ok()) return attributes;
    }
    Status source = file.CheckSource();
    if (!source.ok())
        return source.Then("; nothing was written").Otherwise(ErrorCode::ChangedWhileOpen);
    if (overwrite) return temp->OverwriteInto(target, mtime);
    // One flush, and only where the rename replaces a file (the original in place, or an output
    // that exists): a crash then leaves that file or the whole result. A new output is left to
    // the system's write-back, as any program's output is.
    std::error_code exists;
    const bool replaces = inPlace || std::filesystem::exists(target, exists);
    return temp->Commit(target, mode, mtime, replaces);
}

Status Save(File& file, const EditTarget& target, const EditLock* lock, const WrittenCheck& check) {
    if (target.DryRun())
        return Status::Of(ErrorCode::InvalidArgument, file.Name(),
                          "a dry run writes nothing; nothing was written");
    return Save(file, target.ForSave(lock), check);
}

}  // namespace ipFilesNs
