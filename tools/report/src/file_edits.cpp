// The edits on files: open, edit the metadata in memory, then list the changes (a dry run) or
// save through the save protocol. Nothing reaches the disk unless every step succeeded.
#include <functional>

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
    std::unique_ptr<ipFilesNs::File> file = OpenForEdit(path, &result);
    if (!file) return result;
    return Commit(*file, edit(*file), write);
}

}  // namespace

Json ToJson(const EditResult& result, const std::string& file) {
    Json j = Json::object();
    SetFileName(j, file);
    j["ok"] = result.ok;
    j["error"] = result.ok ? Json() : Json(ValidUtf8(result.error));  // it names the file
    Json changes = Json::array();
    for (const Change& c : result.details)
        changes.push_back(ToJson(c));
    j["changes"] = std::move(changes);
    j["written"] = result.written;
    return j;
}

EditResult Commit(ipFilesNs::File& file, EditResult edit, const WriteOptions& write) {
    if (!edit.ok) return edit;
    if (std::string refusal = CheckWrite(write); !refusal.empty()) {
        edit.ok = false;
        edit.error = refusal;
        return edit;
    }
    ListChanges(&edit, file.DescribeChanges(), write.internalPaths);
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
