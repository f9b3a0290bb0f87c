// The edits on files: open, edit the metadata in memory, then list the changes (a dry run) or
// save through the save protocol. Nothing reaches the disk unless every step succeeded.
#include <cstdio>
#include <functional>
#include <optional>

#include "meridel_files/edit_lock.h"
#include "meridel_files/output_file.h"

#include "edit_support.h"
#include "edits.h"
#include "tag_path.h"

namespace ipReportNs {
namespace {

// forEdit: the file will be saved, so what was loaded is kept for the save to compare with.
std::unique_ptr<ipFilesNs::File> OpenForEdit(const std::filesystem::path& path, EditResult* result,
                                             bool forEdit = true) {
    ipFilesNs::OpenOptions options;
    options.forEdit = forEdit;
    ipFilesNs::Status error;
    std::unique_ptr<ipFilesNs::File> file = OpenFile(path, options, &error);
    if (!file) Fail(result, error);
    return file;
}

}  // namespace

EditResult EditFile(const std::filesystem::path& path, const WriteOptions& write,
                    const FileEdit& edit, const WrittenCheck& check) {
    EditResult result;
    // In place, the lock is taken before the file is read, so that an editor that waited for
    // another reads that one's result.
    std::unique_ptr<ipFilesNs::EditLock> lock;
    if (write.target.InPlace()) {
        ipFilesNs::Status error;
        lock = ipFilesNs::EditLock::Acquire(path, write.target.lockTimeout, &error);
        if (!lock) {
            Fail(&result, error);
            return result;
        }
    }
    std::unique_ptr<ipFilesNs::File> file = OpenForEdit(path, &result);
    if (!file) return result;
    return CommitChecked(*file, edit(*file), write, check, lock.get());
}

// The written result read back with the file's own host and searched for every private class
// the strip removed: anything left refuses the write, naming what and where. The save routine's
// own opening of the result serves when it has one; otherwise the result is read here.
ipFilesNs::Status CheckStripped(ipFilesNs::File& file, const ipFilesNs::WrittenResult& result,
                                const StripRequest& request) {
    if (result.reopened != nullptr) return NothingPrivateLeft(*result.reopened, request);
    const std::filesystem::path& written = result.path;
    std::error_code ec;
    const auto size = std::filesystem::file_size(written, ec);
    if (ec)
        return ipFilesNs::Status::SystemError(ec.value(),
                                              "the result cannot be read back: " + ec.message());
    std::string error;
    std::unique_ptr<ipFilesNs::File> again;
    // A large result (a movie) is read from the disk as its host reads files; a small one from
    // memory under the original's name, which tells its type where the bytes alone do not (a
    // sidecar; the temporary name has no extension).
    constexpr std::uintmax_t kReadInPlace = 32u << 20;
    if (size > kReadInPlace) {
        again = ipFilesNs::Open(written, {}, &error);
        if (again && again->Format() != file.Format()) again.reset();
    }
    if (!again) {
        std::vector<std::uint8_t> bytes(size);
        std::FILE* in = std::fopen(written.c_str(), "rb");
        if (!in)
            return ipFilesNs::Status::Error(ipFilesNs::ErrorCode::Io,
                                            "the result cannot be read back");
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        if (got != bytes.size())
            return ipFilesNs::Status::Error(ipFilesNs::ErrorCode::Io,
                                            "the result cannot be read back");
        again = ipFilesNs::OpenMemory(std::move(bytes), file.Name(), {}, &error);
    }
    if (!again)
        return ipFilesNs::Status::Error(ipFilesNs::ErrorCode::WouldLoseData,
                                        "the result cannot be read back: " + error);
    return NothingPrivateLeft(*again, request);
}

ipFilesNs::Status NothingPrivateLeft(ipFilesNs::File& result, const StripRequest& request) {
    const std::vector<std::string> left = PrivateLeft(*result.Metadata(), request, true);
    if (left.empty()) return ipFilesNs::Status::Ok();
    return ipFilesNs::Status::Error(ipFilesNs::ErrorCode::PolicyRefused, PrivateLeftText(left));
}

std::string PrivateLeftText(const std::vector<std::string>& left) {
    constexpr std::size_t kShown = 6;
    std::string text = "private data would remain: ";
    for (std::size_t i = 0; i < left.size() && i < kShown; ++i)
        text += (i ? "; " : "") + left[i];
    if (left.size() > kShown) text += "; and " + std::to_string(left.size() - kShown) + " more";
    return text;
}

void Fail(EditResult* result, const ipFilesNs::FileError& error) {
    result->ok = false;
    result->error = error.message.empty() ? "failed" : error.message;
    result->failure = error;
    result->failure.message = result->error;
    if (result->failure.code == ipFilesNs::ErrorCode::None)
        result->failure.code = ipFilesNs::ErrorCode::Failed;
}

std::string ErrorCodeText(const EditResult& result) {
    if (result.ok) return {};
    if (result.failure.code == ipFilesNs::ErrorCode::None)
        return std::string(ipFilesNs::ErrorCodeName(ipFilesNs::ErrorCode::PolicyRefused));
    return std::string(ipFilesNs::ErrorCodeName(result.failure.code));
}

Json ToJson(const EditResult& result, const std::string& file) {
    Json j = Json::object();
    SetFileName(j, file);
    j["ok"] = result.ok;
    j["error"] = result.ok ? Json() : Json(ValidUtf8(result.error));  // it names the file
    j["error_code"] = result.ok ? Json() : Json(ErrorCodeText(result));
    Json changes = Json::array();
    for (const Change& c : result.details)
        changes.push_back(ToJson(c));
    j["changes"] = std::move(changes);
    j["written"] = result.written;
    if (!result.sidecar.empty()) j["sidecar"] = ValidUtf8(result.sidecar);
    if (!result.sidecars.empty()) {
        Json sidecars = Json::array();
        for (const EditResult& s : result.sidecars)
            sidecars.push_back(ToJson(s, s.sidecar));
        j["sidecars"] = std::move(sidecars);
    }
    return j;
}

EditResult Commit(ipFilesNs::File& file, EditResult edit, const WriteOptions& write,
                  const ipFilesNs::EditLock* lock) {
    return CommitChecked(file, std::move(edit), write, {}, lock);
}

EditResult CommitChecked(ipFilesNs::File& file, EditResult edit, const WriteOptions& write,
                         const WrittenCheck& check, const ipFilesNs::EditLock* lock) {
    if (!edit.ok) return edit;
    ListChanges(&edit, file.DescribeChanges(), write.internalPaths);
    if (write.target.DryRun()) return edit;
    if (file.Changed()) {
        if (std::string refusal = file.WriteRefusal(); !refusal.empty()) {
            Fail(&edit, ipFilesNs::Status::Error(ipFilesNs::ErrorCode::WouldLoseData, refusal));
            return edit;
        }
    } else if (write.target.InPlace()) {
        return edit;  // nothing changed: the original is not touched
    }
    ipFilesNs::WrittenCheck checkWritten;
    if (check)
        checkWritten = [&](const ipFilesNs::WrittenResult& written) {
            return check(file, written);
        };
    const ipFilesNs::Status status = ipFilesNs::Save(file, write.target, lock, checkWritten);
    if (!status.ok()) {
        Fail(&edit, status);
        return edit;
    }
    edit.written = true;
    return edit;
}

EditResult SetFile(const Engine& engine, const std::filesystem::path& path,
                   const SetRequest& request, const WriteOptions& write) {
    if (write.sidecar) return SetSidecar(engine, path, request, write);
    return EditFile(path, write,
                    [&](ipFilesNs::File& f) { return SetMetadata(engine, f.Metadata(), request); });
}

EditResult StripFile(const Engine& engine, const std::filesystem::path& path,
                     const StripRequest& request, const WriteOptions& write) {
    if (write.sidecar) return StripSidecars(engine, path, request, write);
    EditResult result = EditFile(
        path, write,
        [&](ipFilesNs::File& f) { return StripMetadata(engine, f.Metadata(), request); },
        [&](ipFilesNs::File& f, const ipFilesNs::WrittenResult& written) {
            return CheckStripped(f, written, request);
        });
    if (result.ok) StripSidecarsBeside(engine, path, request, write, &result);
    return result;
}

EditResult ReconcileFile(const Engine& engine, const std::filesystem::path& path,
                         std::uint32_t flags, const WriteOptions& write) {
    return EditFile(path, write, [&](ipFilesNs::File& f) {
        return ReconcileMetadata(engine, f.Metadata(), flags);
    });
}

namespace {

// What only the destination's container holds: its colour profile (which describes its own
// pixels) and its IPTC block. Some containers have a place for neither.
using PathTest = std::function<bool(std::u16string_view)>;

void Revert(ipHostNs::MetadataObject* metadata, const Properties& to, const PathTest& test) {
    std::vector<std::u16string> extra;
    for (const auto& [path, value] : metadata->Properties())
        if (test(path) && !to.contains(path)) extra.push_back(path);
    for (const std::u16string& path : extra)
        metadata->Erase(path);
    for (const auto& [path, value] : to)
        if (test(path)) (void)metadata->Store(path, value);
}

bool Builds(ipFilesNs::File& file) {
    ipFilesNs::MemoryOutput out;
    return file.WriteTo(out).ok();
}

bool IsSubImage(std::u16string_view path) {
    for (std::size_t at = path.find(u"subifd"); at != std::u16string_view::npos;
         at = path.find(u"subifd", at + 1)) {
        const std::size_t end = at + 6;
        if (at > 0 && (path[at - 1] == u'/' || path[at - 1] == u']') &&
            (end == path.size() || path[end] == u'/'))
            return true;
    }
    return false;
}

// The destination keeps its own images and how they are shown: the sub-images of a
// TIFF-family source (a DNG's raw data and previews, with their strip and tile positions), its
// orientation and its EXIF image dimensions, and, unless the destination is a DNG itself, the DNG
// tags that describe the source's raw data (version, colour matrices, calibration) never travel.
void KeepImageStructure(ipHostNs::MetadataObject* metadata, const Properties& before) {
    const auto ifd0 = ipHostNs::CanonicalPath(u"/$(IFD)", metadata->Format());
    const auto exif = ipHostNs::CanonicalPath(u"/$(EXIF)", metadata->Format());
    auto tagIn = [](const std::optional<std::u16string>& dir,
                    std::u16string_view path) -> std::optional<unsigned> {
        if (!dir || !path.starts_with(*dir) || path.size() <= dir->size() ||
            path[dir->size()] != u'/' || path.find(u'/', dir->size() + 1) != path.npos)
            return std::nullopt;
        return LastTagNumber(path);
    };
    bool dng = false;
    for (const auto& [path, value] : before)
        dng = dng || tagIn(ifd0, path) == 0xc612u;  // DNGVersion
    Revert(metadata, before, [&](std::u16string_view path) {
        if (IsSubImage(path)) return true;
        if (const auto tag = tagIn(ifd0, path))
            return *tag == 0x0112 || (!dng && *tag >= 0xc612 && *tag <= 0xcdff);
        // The compressed image's components and bits, and its pixel dimensions.
        if (const auto tag = tagIn(exif, path))
            return *tag == 0x9101 || *tag == 0x9102 || *tag == 0xa002 || *tag == 0xa003;
        return false;
    });
}

// A copy the destination cannot write leaves out what it took from the source for the colour
// profile, then the IPTC block, then both, so that the other facts still travel. A destination
// that still refuses fails on saving, saying why.
void LeaveOutWhatCannotBeWritten(ipFilesNs::File& file, const Properties& before) {
    if (!file.WriteRefusal().empty() || Builds(file)) return;
    ipHostNs::MetadataObject* metadata = file.Metadata();
    const auto iptc = ipHostNs::CanonicalPath(u"/$(IPTC)", metadata->Format());
    const PathTest isProfile = [](std::u16string_view path) { return path.ends_with(u"/icc"); };
    const PathTest isIptc = [&](std::u16string_view path) {
        return iptc && path.starts_with(*iptc) &&
               (path.size() == iptc->size() || path[iptc->size()] == u'/');
    };
    const Properties copied = metadata->Properties();
    for (const PathTest* test : {&isProfile, &isIptc}) {
        Revert(metadata, before, *test);
        if (Builds(file)) return;
        Revert(metadata, copied, *test);
    }
    Revert(metadata, before, isProfile);
    Revert(metadata, before, isIptc);
}

}  // namespace

EditResult CopyMetadataFile(const Engine& engine, const std::filesystem::path& source,
                            const std::filesystem::path& destination, const WriteOptions& write) {
    EditResult result;
    std::unique_ptr<ipFilesNs::File> from = OpenForEdit(source, &result, false);
    if (!from) return result;
    const FileEdit copy = [&](ipFilesNs::File& to) {
        const bool hadThumbnail = HasThumbnail(*to.Metadata());
        const Properties before = to.Metadata()->Properties();
        EditResult copied = CopyMetadataOnly(engine, from->Metadata(), to.Metadata());
        if (!copied.ok) return copied;
        KeepImageStructure(to.Metadata(), before);
        CopyFacts(engine, from->Metadata(), to.Metadata(), hadThumbnail);
        LeaveOutWhatCannotBeWritten(to, before);
        KeepSidecarXmp(to);
        // Never "written" for a file left as it was.
        if (!to.Changed())
            Fail(&copied, ipFilesNs::Status::Error(ipFilesNs::ErrorCode::PolicyRefused,
                                                   "nothing to copy from " + source.string()));
        return copied;
    };
    return write.sidecar ? EditSidecarOf(destination, write, copy)
                         : EditFile(destination, write, copy);
}

}  // namespace ipReportNs
