// Edits that go to a file's XMP sidecar instead of the file, and the sidecars a strip of the
// file strips with it. Every write is the save protocol's: an existing sidecar is replaced in
// place under its lock, a new one is saved to its path (refused when one appeared meanwhile).
#include <system_error>

#include "edit_support.h"
#include "edits.h"

namespace ipReportNs {
namespace {

namespace fs = std::filesystem;

EditResult Failed(std::string error) {
    EditResult result;
    result.error = std::move(error);
    return result;
}

EditResult Noted(const std::string& note) {
    EditResult result;
    result.ok = true;
    result.changes.push_back(note);
    Change change;
    change.kind = "note";
    change.note = note;
    result.details.push_back(change);
    return result;
}

// The existing sidecar edited in place (or to write.target.output), named in the result.
EditResult EditExisting(const fs::path& sidecar, WriteOptions write, const FileEdit& edit,
                        const WrittenCheck& check) {
    // The path passed on is already the sidecar, so this copy of the options must not ask for a
    // sidecar again.
    write.sidecar = false;
    using Kind = ipFilesNs::EditTarget::Kind;
    // A dry run keeps its kind. Otherwise the kind the caller set is replaced by one that follows
    // from whether an output path is present.
    if (write.target.kind != Kind::DryRun)
        write.target.kind = write.target.output ? Kind::Output : Kind::InPlace;
    EditResult result = EditFile(sidecar, write, edit, check);
    // Set on failure too, so the caller can tell which sidecar an error belongs to.
    result.sidecar = (write.target.output ? *write.target.output : sidecar).string();
    return result;
}

// A new sidecar of file: an empty packet with the edit, saved where none is (a dry run lists
// it).
EditResult EditNew(const fs::path& file, const fs::path& sidecar, WriteOptions write,
                   const FileEdit& edit, const WrittenCheck& check) {
    const std::string_view empty = ipFilesNs::EmptySidecarPacket();
    std::string error;
    std::unique_ptr<ipFilesNs::File> made = ipFilesNs::OpenMemory(
        std::vector<std::uint8_t>(empty.begin(), empty.end()), sidecar.string(), {}, &error);
    if (!made) return Failed(sidecar.string() + ": " + error);
    EditResult result = edit(*made);
    result.sidecar = sidecar.string();
    // Only a successful edit that changed nothing ends here. A failed one goes on to CommitChecked
    // with ok false.
    if (result.ok && !made->Changed()) return result;  // nothing to hold: no sidecar is made
    write.sidecar = false;
    if (!write.target.DryRun()) write.target.kind = ipFilesNs::EditTarget::Kind::Output;
    write.target.output = sidecar;
    write.target.replaceOutput = false;
    result = CommitChecked(*made, std::move(result), write, check, nullptr);
    // CommitChecked took the earlier result by move and returned another, so the name is set
    // again.
    result.sidecar = sidecar.string();
    // Runs only after a real write, since otherwise this call has put no sidecar on disk to give a
    // mode to.
    if (result.written) ipFilesNs::GiveNewSidecarMode(file, sidecar);
    return result;
}

// A missing key, null, "" and [] count as no value, as does a report that is not an object. Zero,
// false and an empty object count as values.
bool HasValue(const Json& report, const char* key) {
    if (!report.is_object() || !report.contains(key)) return false;
    const Json& v = report[key];
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return !v.is_null() && !(v.is_array() && v.empty());
}

}  // namespace

void KeepSidecarXmp(ipFilesNs::File& file) {
    constexpr std::uint32_t kSidecarFormat = 0x30F;
    ipHostNs::MetadataObject* metadata = file.Metadata();
    // Metadata of any other format is left untouched.
    if (file.Format() != kSidecarFormat) return;
    const auto xmp = ipHostNs::CanonicalPath(u"/$(XMP)", metadata->Format());
    if (!xmp) return;
    std::vector<std::u16string> outside;
    // The check after the prefix keeps whole path segments apart: if the XMP root were /xmp, then
    // /xmp and /xmp/a would stay while /xmpx would be listed for removal.
    for (const auto& [path, value] : metadata->Properties())
        if (!(path.starts_with(*xmp) && (path.size() == xmp->size() || path[xmp->size()] == u'/')))
            outside.push_back(path);
    // Erasing waits for a second loop so the properties are not changed while they are being
    // walked.
    for (const std::u16string& path : outside)
        metadata->Erase(path);
}

// A path that is itself a sidecar is edited directly, and an existing sidecar is edited where it
// is. Only when there is none is a new one built, and file itself is not written in any of the
// three cases.
EditResult EditSidecarOf(const fs::path& file, const WriteOptions& write, const FileEdit& edit,
                         const WrittenCheck& check) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return Failed(file.string() + ": no such file");
    if (ipFilesNs::IsSidecarName(file)) return EditExisting(file, write, edit, check);
    const fs::path sidecar = ipFilesNs::SidecarPathOf(file, write.sidecarForm);
    if (fs::exists(sidecar, ec)) return EditExisting(sidecar, write, edit, check);
    return EditNew(file, sidecar, write, edit, check);
}

// Gives relative edits a starting point: where the sidecar has no value of its own, the file's
// value is put into the request. Where the sidecar has one, the request stays relative to that.
SetRequest SidecarSetRequest(const SetRequest& request, const Json& fileReport,
                             const Json& sidecarReport) {
    SetRequest out = request;
    const bool relativeKeywords = !request.addKeywords.empty() || !request.removeKeywords.empty();
    // An explicit keyword list in the request wins, so the file's keywords are not consulted then.
    if (!request.keywords && relativeKeywords && !HasValue(sidecarReport, "keywords") &&
        HasValue(fileReport, "keywords")) {
        std::vector<std::string> keywords;
        for (const Json& k : fileReport["keywords"])
            if (k.is_string()) keywords.push_back(k.get<std::string>());
        // The add and remove lists stay in the request beside this list. With a and b in the file
        // and c to add, the result carries keywords a, b and addKeywords c.
        out.keywords = keywords;
    }
    if (request.shiftSeconds && !HasValue(sidecarReport, "capture_time") &&
        HasValue(fileReport, "capture_time") && fileReport["capture_time"].is_string()) {
        if (auto moved = ShiftDateText(fileReport["capture_time"].get<std::string>(),
                                       *request.shiftSeconds)) {
            // Keeps at most the first 19 characters, enough for a four-digit year through seconds
            // with single separators; whatever follows is dropped.
            out.captureTime = moved->substr(0, 19);
            // The time is already moved, so leaving the shift in the request would ask for it
            // twice. If ShiftDateText gives nothing, the shift stays as it was.
            out.shiftSeconds.reset();
        }
    }
    return out;
}

EditResult SetSidecar(const Engine& engine, const fs::path& path, const SetRequest& request,
                      const WriteOptions& write) {
    SetRequest asked = request;
    // Only relative edits need the two reports, so a request with absolute values alone skips
    // reading them.
    if (!ipFilesNs::IsSidecarName(path) &&
        (request.shiftSeconds || !request.addKeywords.empty() || !request.removeKeywords.empty())) {
        const fs::path sidecar = ipFilesNs::SidecarPathOf(path, write.sidecarForm);
        std::error_code ec;
        // With no sidecar the report is a null Json, which HasValue treats as lacking every key.
        const Json sidecarReport = fs::exists(sidecar, ec) ? InfoPath(engine, sidecar) : Json();
        asked = SidecarSetRequest(request, InfoPath(engine, path), sidecarReport);
    }
    return EditSidecarOf(
        path, write, [&](ipFilesNs::File& f) { return SetMetadata(engine, f.Metadata(), asked); });
}

EditResult StripSidecars(const Engine& engine, const fs::path& path, const StripRequest& request,
                         const WriteOptions& write) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return Failed(path.string() + ": no such file");
    const FileEdit strip = [&](ipFilesNs::File& f) {
        return StripMetadata(engine, f.Metadata(), request);
    };
    const WrittenCheck check = [&](ipFilesNs::File& f, const ipFilesNs::WrittenResult& written) {
        return CheckStripped(f, written, request);
    };
    if (ipFilesNs::IsSidecarName(path)) return EditExisting(path, write, strip, check);
    std::vector<fs::path> sidecars;
    // Present takes every sidecar found beside the file; another form names a single path, used
    // only if it is a regular file.
    if (write.sidecarForm == ipFilesNs::SidecarForm::Present) {
        sidecars = ipFilesNs::SidecarsBeside(path);
    } else if (fs::path named = ipFilesNs::SidecarPathOf(path, write.sidecarForm);
               fs::is_regular_file(named, ec)) {
        sidecars.push_back(named);
    }
    // Having nothing to strip is a success with a note, not an error.
    if (sidecars.empty()) return Noted("no XMP sidecar beside the file; nothing to strip");
    EditResult result = EditExisting(sidecars[0], write, strip, check);
    // The first sidecar's result is the main one and later ones are nested in it. The loop stops
    // at the first failure, whose error is copied up, and sidecars already stripped are not rolled
    // back.
    for (std::size_t i = 1; i < sidecars.size() && result.ok; ++i) {
        EditResult more = EditExisting(sidecars[i], write, strip, check);
        if (!more.ok) {
            result.ok = false;
            result.error = more.error;
        }
        result.sidecars.push_back(std::move(more));
    }
    return result;
}

// Adds the sidecars' results to the caller's result, which must not be null. ok is only ever
// lowered here, so an earlier failure survives.
void StripSidecarsBeside(const Engine& engine, const fs::path& path, const StripRequest& request,
                         const WriteOptions& write, EditResult* result) {
    const FileEdit strip = [&](ipFilesNs::File& f) {
        return StripMetadata(engine, f.Metadata(), request);
    };
    const WrittenCheck check = [&](ipFilesNs::File& f, const ipFilesNs::WrittenResult& written) {
        return CheckStripped(f, written, request);
    };
    for (const fs::path& sidecar : ipFilesNs::SidecarsBeside(path)) {
        // Copied afresh for each sidecar because the output path below differs from one to the
        // next.
        WriteOptions to = write;
        if (write.target.output) {
            // Beside the output, in the sidecar's own form.
            const bool base =
                sidecar == ipFilesNs::SidecarPathOf(path, ipFilesNs::SidecarForm::Base);
            to.target.output = ipFilesNs::SidecarPathOf(
                *write.target.output,
                base ? ipFilesNs::SidecarForm::Base : ipFilesNs::SidecarForm::WithExtension);
        }
        EditResult stripped = EditExisting(sidecar, to, strip, check);
        // Unlike the loop in StripSidecars, this one carries on after a failure. With several
        // failures the top-level error is the last one, while each nested result keeps its own.
        if (!stripped.ok) {
            result->ok = false;
            result->error = stripped.error;
        }
        result->sidecars.push_back(std::move(stripped));
    }
}

}  // namespace ipReportNs
