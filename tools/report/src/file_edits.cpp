// The edits on files: open, edit the metadata in memory, then list the changes (a dry run) or
// save through the save protocol. Nothing reaches the disk unless every step succeeded.
#include <functional>

#include "meridel_files/edit_lock.h"

#include "edit_support.h"
#include "edits.h"

namespace ipReportNs {
namespace {

std::string CheckWrite(const WriteOptions& write) {
    if (write.dryRun) return {};
    if (write.output && write.inPlace) return "give either an output or in place, not both";
    if (!write.output && !write.inPlace) return "refusing to write without an output or in place";
    return {};
}

std::unique_ptr<ipFilesNs::File> OpenForEdit(const std::filesystem::path& path,
                                             EditResult* result) {
    std::string error;
    std::unique_ptr<ipFilesNs::File> file = OpenFile(path, {}, &error);
    if (!file) result->error = error.empty() ? path.string() + ": cannot open" : error;
    return file;
}

EditResult EditFile(const std::filesystem::path& path, const WriteOptions& write,
                    const std::function<EditResult(ipFilesNs::File&)>& edit) {
    EditResult result;
    if (std::string refusal = CheckWrite(write); !refusal.empty()) {
        result.error = refusal;
        return result;
    }
    // In place, the lock is taken before the file is read, so that an editor that waited for
    // another reads that one's result.
    std::unique_ptr<ipFilesNs::EditLock> lock;
    if (write.inPlace && !write.dryRun) {
        std::string error;
        lock = ipFilesNs::EditLock::Acquire(path, write.lockTimeout, &error);
        if (!lock) {
            result.error = error;
            return result;
        }
    }
    std::unique_ptr<ipFilesNs::File> file = OpenForEdit(path, &result);
    if (!file) return result;
    return Commit(*file, edit(*file), write, lock.get());
}

}  // namespace

Json ToJson(const EditResult& result, const std::string& file) {
    Json j = Json::object();
    j["file"] = file;
    j["ok"] = result.ok;
    j["error"] = result.ok ? Json() : Json(result.error);
    j["changes"] = result.changes;
    j["written"] = result.written;
    return j;
}

EditResult Commit(ipFilesNs::File& file, EditResult edit, const WriteOptions& write,
                  const ipFilesNs::EditLock* lock) {
    if (!edit.ok) return edit;
    if (std::string refusal = CheckWrite(write); !refusal.empty()) {
        edit.ok = false;
        edit.error = refusal;
        return edit;
    }
    edit.changes = file.DescribeChanges();
    if (write.dryRun) return edit;
    if (file.Changed()) {
        if (std::string refusal = file.WriteRefusal(); !refusal.empty()) {
            edit.ok = false;
            edit.error = refusal;
            return edit;
        }
    } else if (write.inPlace) {
        return edit;  // nothing changed: the original is not touched
    }
    ipFilesNs::SaveOptions save;
    if (!write.inPlace) save.output = write.output;
    save.keepTime = write.keepTime;
    save.replaceOutput = write.overwrite;
    save.force = write.force;
    save.hardLinks = write.overwriteLinks ? ipFilesNs::SaveOptions::HardLinks::OverwriteInode
                                          : ipFilesNs::SaveOptions::HardLinks::Refuse;
    save.lock = lock;
    save.lockTimeout = write.lockTimeout;
    const ipFilesNs::Status status = ipFilesNs::Save(file, save);
    if (!status.ok()) {
        edit.ok = false;
        edit.error = status.message;
        return edit;
    }
    edit.written = true;
    return edit;
}

EditResult SetFile(const Engine& engine, const std::filesystem::path& path,
                   const SetRequest& request, const WriteOptions& write) {
    return EditFile(path, write,
                    [&](ipFilesNs::File& f) { return SetMetadata(engine, f.Metadata(), request); });
}

EditResult StripFile(const Engine& engine, const std::filesystem::path& path,
                     const StripRequest& request, const WriteOptions& write) {
    return EditFile(path, write, [&](ipFilesNs::File& f) {
        return StripMetadata(engine, f.Metadata(), request);
    });
}

EditResult ReconcileFile(const Engine& engine, const std::filesystem::path& path,
                         std::uint32_t flags, const WriteOptions& write) {
    return EditFile(path, write, [&](ipFilesNs::File& f) {
        return ReconcileMetadata(engine, f.Metadata(), flags);
    });
}

EditResult CopyMetadataFile(const Engine& engine, const std::filesystem::path& source,
                            const std::filesystem::path& destination, const WriteOptions& write) {
    EditResult result;
    std::unique_ptr<ipFilesNs::File> from = OpenForEdit(source, &result);
    if (!from) return result;
    return EditFile(destination, write, [&](ipFilesNs::File& to) {
        return CopyMetadataOnly(engine, from->Metadata(), to.Metadata());
    });
}

}  // namespace ipReportNs
