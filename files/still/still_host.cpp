// Placeholder until the still-image host lands.
#include "common/hosts.h"

namespace ipFilesNs {

std::unique_ptr<File> OpenStill(std::vector<std::uint8_t>, std::string name, SourceFile,
                                const OpenOptions&, std::string* error) {
    *error = name + ": format not supported yet";
    return nullptr;
}

}  // namespace ipFilesNs
