// Placeholder until the movie host lands.
#include "common/hosts.h"

namespace ipFilesNs {

std::unique_ptr<File> OpenMovie(SourceFile, std::vector<std::uint8_t>, std::string name,
                                const OpenOptions&, std::string* error) {
    *error = name + ": format not supported yet";
    return nullptr;
}

}  // namespace ipFilesNs
