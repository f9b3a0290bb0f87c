// The save protocol, written once for every host and every writing command.
#include <sys/stat.h>

#include <system_error>

#include "common/source_file.h"
#include "common/temp_output.h"
#include "meridel_files/file_host.h"

namespace ipFilesNs {
namespace {

// The file a rename must replace: a symbolic link is followed, so the link stays a link.
std::filesystem::path ResolveTarget(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto resolved = std::filesystem::canonical(path, ec);
        if (!ec) return resolved;
    }
    return path;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec) &&
           std::filesystem::equivalent(a, b, ec);
}

}  // namespace

Status Render(File& file, std::vector<std::uint8_t>* bytes) {
    std::string refusal = file.WriteRefusal();
    if (!refusal.empty() && file.Changed()) return Status::Error(file.Name() + ": " + refusal);
    MemoryOutput out;
    Status written = file.WriteTo(out);
    if (!written.ok()) return written;
    if (out.Failed()) return Status::Error(file.Name() + ": " + out.Error());
    *bytes = std::move(out.Bytes());
    return Status::Ok();
}

Status Save(File& file, const SaveOptions& options) {
    return Save(file, options, {});
}

Status Save(File& file, const SaveOptions& options, const WrittenCheck& check) {
    auto original = file.SourcePath();
    if (!options.output && !original)
        return Status::Error(file.Name() + ": opened from memory; give an output path");
    auto target = ResolveTarget(options.output ? *options.output : *original);
    bool inPlace = !options.output || (original && SameFile(target, *original));
    RemoveStaleTemporaries(target);
    if (inPlace && !file.Changed()) return Status::Ok();  // nothing to write
    std::string refusal = file.WriteRefusal();
    if (!refusal.empty() && file.Changed()) return Status::Error(file.Name() + ": " + refusal);

    std::error_code ec;
    if (std::filesystem::is_directory(target, ec))
        return Status::Error(target.string() + ": is a folder");

    std::optional<mode_t> mode;
    std::optional<struct timespec> mtime;
    if (original) {
        struct stat st {};
        if (::stat(original->c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
            if (options.keepTime) mtime = st.st_mtim;
        }
    }

    std::string error;
    auto temp = TempFileOutput::Create(target, &error);
    if (!temp) return Status::Error(error);

    Status written;
    if (!refusal.empty()) {
        // Unchanged file of a read-only format to another path: a plain copy.
        SourceFile source;
        written = source.Open(*original);
        if (written.ok()) written = source.CopyTo(*temp, 0, source.Size());
    } else {
        written = file.WriteTo(*temp);
    }
    if (written.ok() && temp->Failed()) written = Status::Error(temp->Error());
    if (!written.ok()) return written;
    Status flushed = temp->Flush();
    if (!flushed.ok()) return flushed;
    if (refusal.empty()) {
        Status verified = file.Verify(temp->Path());
        if (!verified.ok())
            return Status::Error(file.Name() +
                                 ": not written, the result failed its check: " + verified.message);
    }
    if (check) {
        Status checked = check(temp->Path());
        if (!checked.ok()) return Status::Error(file.Name() + ": not written: " + checked.message);
    }
    Status source = file.CheckSource();
    if (!source.ok()) return Status::Error(source.message + "; nothing was written");
    return temp->Commit(target, mode, mtime);
}

}  // namespace ipFilesNs
