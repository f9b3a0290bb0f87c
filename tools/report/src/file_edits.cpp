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

std::string CheckWrite(const WriteOptions& write) {
    if (write.sidecar && (write.output || write.inPlace))
        return "give --sidecar alone: the sidecar is edited in place";
    if (write.dryRun || write.sidecar) return {};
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

}  // namespace

EditResult EditFile(const std::filesystem::path& path, const WriteOptions& write,
                    const FileEdit& edit, const WrittenCheck& check) {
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
    return CommitChecked(*file, edit(*file), write, check, lock.get());
}

// The written result read back with the file's own host and searched for every private class
// the strip removed: anything left refuses the write, naming what and where.
ipFilesNs::Status CheckStripped(ipFilesNs::File& file, const std::filesystem::path& written,
                                const StripRequest& request) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(written, ec);
    if (ec) return ipFilesNs::Status::Error("the result cannot be read back: " + ec.message());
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
        if (!in) return ipFilesNs::Status::Error("the result cannot be read back");
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        if (got != bytes.size()) return ipFilesNs::Status::Error("the result cannot be read back");
        again = ipFilesNs::OpenMemory(std::move(bytes), file.Name(), {}, &error);
    }
    if (!again) return ipFilesNs::Status::Error("the result cannot be read back: " + error);
    const std::vector<std::string> left = PrivateLeft(*again->Metadata(), request, true);
    if (left.empty()) return ipFilesNs::Status::Ok();
    return ipFilesNs::Status::Error(PrivateLeftText(left));
}

std::string PrivateLeftText(const std::vector<std::string>& left) {
    constexpr std::size_t kShown = 6;
    std::string text = "private data would remain: ";
    for (std::size_t i = 0; i < left.size() && i < kShown; ++i)
        text += (i ? "; " : "") + left[i];
    if (left.size() > kShown) text += "; and " + std::to_string(left.size() - kShown) + " more";
    return text;
}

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
    save.replaceOutput = write.overwrite;
    save.force = write.force;
    save.hardLinks = write.overwriteLinks ? ipFilesNs::SaveOptions::HardLinks::OverwriteInode
                                          : ipFilesNs::SaveOptions::HardLinks::Refuse;
    save.lock = lock;
    save.lockTimeout = write.lockTimeout;
    ipFilesNs::WrittenCheck checkWritten;
    if (check)
        checkWritten = [&](const std::filesystem::path& written) { return check(file, written); };
    const ipFilesNs::Status status = ipFilesNs::Save(file, save, checkWritten);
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
        [&](ipFilesNs::File& f, const std::filesystem::path& written) {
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
    std::unique_ptr<ipFilesNs::File> from = OpenForEdit(source, &result);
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
        if (!to.Changed()) {
            copied.ok = false;
            copied.error = "nothing to copy from " + source.string();
        }
        return copied;
    };
    return write.sidecar ? EditSidecarOf(destination, write, copy)
                         : EditFile(destination, write, copy);
}

}  // namespace ipReportNs
