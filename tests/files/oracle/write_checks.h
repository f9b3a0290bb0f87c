// The checks after every write through a file host: each edit is made on two fresh copies of
// the original, each saved in place (the copies, never the original); then, with one run of each
// tool over all results, exiftool must read what the edit meant, the pixels (photos) or the
// stream packets (movies) must be the original's, `exiftool -validate` must show no warning the
// original did not have, and the two saves must be identical bytes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/oracle/oracle_files.h"

namespace meridel_oracle {

struct WriteCase {
    fs::path original;
    std::string edit;  // for messages: "rating 3", "remove 0x80000035"
    // Makes the edit through the policy; a failed call means the policy does not take the
    // edit for this file (reported as a note, nothing is written).
    std::function<CipResult(ipFilesNs::File& file, const meridel_test::PolicyCaller& policy)> apply;
    // What exiftool must read in the result (before: exiftool's reading of the original);
    // returns the differences, empty when all is as meant.
    std::function<std::string(const nlohmann::json& before, const nlohmann::json& after)> expect;
    // A write the edit must make (the samples hold every target): failing to is a failure.
    bool mustWrite = false;
    // The host may refuse to save the edit (a removal of the image's own frame): then the file
    // must be left exactly as it was.
    bool mayRefuse = false;
};

enum class Content { Pixels, Streams };

struct WriteSummary {
    std::size_t written = 0;
    std::size_t notTaken = 0;   // the policy refused the edit for the file
    std::size_t unchanged = 0;  // the edit changed nothing (a removal with nothing to remove)
    std::size_t readOnly = 0;   // the host refuses writes for the format
    std::size_t refused = 0;    // saves refused where that is allowed, the file left as it was
};

// Runs the cases and reports every failed check with ADD_FAILURE (file, edit, what differed).
// `sources`, when given, holds for each case the file whose metadata the edit brings (a
// migration's source): that file's own exiftool warnings may travel with it.
WriteSummary RunWriteChecks(const std::vector<WriteCase>& cases, Content content,
                            const std::string& purpose, const std::vector<fs::path>& sources = {});

// The stills and movies the write checks run over: the samples and a representative part of
// the corpus (the whole corpus with MERIDEL_ORACLE_ALL=1 in the environment).
std::vector<fs::path> WriteStills();
std::vector<fs::path> WriteMovies();

}  // namespace meridel_oracle
