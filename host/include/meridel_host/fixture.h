// JSON fixtures: one file's metadata (format code, sub-key, container, typed properties by
// path, an optional XMP packet), loaded into a metadata object and written back.
#pragma once

#include <string>

#include "meridel_host/reference_host.h"

namespace ipHostNs {

struct FixtureError {
    int line = 0;
    int column = 0;
    std::string message;
};

// Loads a fixture; on failure returns nullptr and fills error (line, column, problem).
MetadataObject* LoadFixture(const std::string& json, FixtureError* error);
MetadataObject* LoadFixtureFile(const std::string& path, FixtureError* error);
// Writes a metadata object as a fixture that LoadFixture reads back to the same content.
std::string SaveFixture(const MetadataObject& metadata);

}  // namespace ipHostNs
