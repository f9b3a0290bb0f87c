// The edit target: one decision of where a result goes, turned into the save protocol's options.
#include "meridel_files/edit_target.h"

namespace ipFilesNs {

// The output path is passed on for Kind::Output alone; a target of another kind may hold one too,
// and it stays out of the save options.
SaveOptions EditTarget::ForSave(const EditLock* lock) const {
    SaveOptions save;
    if (kind == Kind::Output) save.output = output;
    save.keepTime = keepTime;
    save.replaceOutput = replaceOutput;
    save.force = force;
    save.hardLinks = hardLinks;
    save.lock = lock;
    save.lockTimeout = lockTimeout;
    return save;
}

// A dry run with an output names it even though nothing was written, while an in-place edit names
// the file only once it was written and ignores any output.
std::optional<std::string> EditTarget::ReportedOutput(const std::string& file, bool written) const {
    if (output && kind != Kind::InPlace) return output->string();
    if (kind == Kind::InPlace && written) return file;
    return std::nullopt;
}

EditTarget ChooseTarget(const TargetRequest& request, const std::filesystem::path& file,
                        const std::filesystem::path& relative, bool singleInput) {
    EditTarget target;
    target.keepTime = request.keepTime;
    target.replaceOutput = request.replaceOutput;
    target.force = request.force;
    target.lockTimeout = request.lockTimeout;
    target.hardLinks = request.inPlace == TargetRequest::InPlace::Overwrite
                           ? SaveOptions::HardLinks::OverwriteInode
                           : SaveOptions::HardLinks::Refuse;
    // With several inputs, output "out" and relative "a/b.jpg" give "out/a/b.jpg"; relative must
    // not be absolute, or /= would discard "out". A single input "a/b.jpg" gives "out/b.jpg" if
    // "out" is a directory, and otherwise "out" itself.
    if (request.output) {
        std::filesystem::path out = *request.output;
        std::error_code ec;
        if (!singleInput)
            out /= relative;
        else if (std::filesystem::is_directory(out, ec))
            out /= file.filename();
        target.output = std::move(out);
    }
    // The order decides: a dry run wins over in place, which wins over an output.
    if (request.dryRun)
        target.kind = EditTarget::Kind::DryRun;
    else if (request.inPlace != TargetRequest::InPlace::No)
        target.kind = EditTarget::Kind::InPlace;
    else if (target.output)
        target.kind = EditTarget::Kind::Output;
    return target;
}

}  // namespace ipFilesNs
