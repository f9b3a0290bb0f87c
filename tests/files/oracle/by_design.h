// The files and fields where the policy by design reads another source than the one exiftool
// shows, so the oracle comparison does not hold for them. docs/oracles.md has the same table
// with the reasons at length; every row here names its reason.
#pragma once

#include <string>
#include <string_view>

namespace meridel_oracle {

struct ByDesign {
    const char* file;   // a corpus or sample file name, or "*" for every file
    const char* field;  // the PolicyView field
    const char* reason;
};

// The row that excuses a difference on this file and field, or nullptr.
const ByDesign* ByDesignDifference(std::string_view file, std::string_view field);

}  // namespace meridel_oracle
