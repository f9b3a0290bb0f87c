// The names the save protocol gives its temporary files (".NAME.meridel-PID-N.tmp" beside the
// target), for callers that walk folders and must pass over them.
#pragma once

#include <string>

namespace ipFilesNs {

// Whether a file name is one of the save protocol's temporaries.
bool IsTemporaryName(const std::string& fileName);

}  // namespace ipFilesNs
