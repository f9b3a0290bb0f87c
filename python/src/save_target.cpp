/*
 * Turns the out and in_place arguments into save options, then runs the save and returns the path
 * written. An unset output stands for saving in place, both in what SaveTarget returns and in the
 * path SaveOrThrow reports.
 */
#include "save_target.h"

#include <filesystem>

#include "errors.h"
#include "values.h"

namespace meridelPyNs {

ipFilesNs::SaveOptions SaveTarget(const std::string& file, pybind11::handle out, bool inPlace,
                                  bool keepTime) {
    ipFilesNs::SaveOptions options;
    options.keepTime = keepTime;
    if (out.is_none()) {
        if (!inPlace)
            throw ArgumentProblem("give out=PATH, or in_place=True to replace the file", file);
        return options;
    }
    if (inPlace) throw ArgumentProblem("give either out= or in_place=True, not both", file);
    const std::string target = PathArgument(out, "out");
    std::error_code ec;
    // Compares the files themselves, so another spelling of the path or a link to the same file is
    // refused too. An output that does not exist yet passes.
    if (std::filesystem::equivalent(target, file, ec) && !ec)
        throw ArgumentProblem("out is the file itself; pass in_place=True to replace it", file);
    options.output = target;
    return options;
}

std::string SaveOrThrow(ipFilesNs::File& file, const ipFilesNs::SaveOptions& options) {
    const ipFilesNs::Status saved = ipFilesNs::Save(file, options);
    if (!saved.ok()) {
        // Name the file the message is about: the output when it names it, else the original.
        std::string target = file.Name();
        // Matches at the start only: with output b.jpg, "b.jpg: no space" names b.jpg, and other
        // messages name the original.
        if (options.output && saved.message.rfind(options.output->string() + ":", 0) == 0)
            target = options.output->string();
        throw FileProblemFrom(target, saved.message);
    }
    if (options.output) return options.output->string();
    return file.Name();
}

}  // namespace meridelPyNs
