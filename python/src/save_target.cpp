/*
 * Turns the out/in_place choice into an edit target, refusing contradictory arguments before
 * anything is written, and then runs the save, raising a failed status as an exception.
 */
#include "save_target.h"

#include <filesystem>

#include "errors.h"
#include "values.h"

namespace meridelPyNs {

ipFilesNs::EditTarget SaveTarget(const std::string& file, pybind11::handle out, bool inPlace,
                                 bool keepTime) {
    ipFilesNs::EditTarget target;
    target.keepTime = keepTime;
    if (out.is_none()) {
        if (!inPlace)
            throw ArgumentProblem("give out=PATH, or in_place=True to replace the file", file);
        target.kind = ipFilesNs::EditTarget::Kind::InPlace;
        return target;
    }
    if (inPlace) throw ArgumentProblem("give either out= or in_place=True, not both", file);
    const std::string path = PathArgument(out, "out");
    std::error_code ec;
    // An output that does not exist yet makes equivalent set ec and return false, so a new path is
    // accepted. An existing path is compared by file identity, which catches links and other
    // spellings of the same file.
    if (std::filesystem::equivalent(path, file, ec) && !ec)
        throw ArgumentProblem("out is the file itself; pass in_place=True to replace it", file);
    target.kind = ipFilesNs::EditTarget::Kind::Output;
    target.output = path;
    return target;
}

std::string SaveOrThrow(ipFilesNs::File& file, const ipFilesNs::EditTarget& target) {
    const ipFilesNs::Status saved = ipFilesNs::Save(file, target);
    const std::string output = target.output ? target.output->string() : std::string();
    if (!saved.ok()) throw FileProblemOf(saved, file.Name(), output);
    return target.output ? output : file.Name();
}

}  // namespace meridelPyNs
