// One run of the tool: the factory, a policy object and the fixture's metadata object, all
// released when the session ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meridel/com_ptr.h"
#include "meridel/meridel.h"
#include "meridel_files/file_host.h"
#include "meridel_host/fixture.h"

namespace meridel_tool {

class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False (with a message on stderr) when the library or the fixture could not be loaded.
    bool ok() const { return static_cast<bool>(policy_); }
    CipPolicy_i* policy() const { return policy_.get(); }

    // Opens a photo, a movie or a fixture; nullptr and a message naming the file (and for a
    // fixture the line and column) on failure.
    ipHostNs::MetadataObject* Load(const std::string& path);

  private:
    ipCOMNs::ComPtr<CipPolicy_i> policy_;
    std::vector<std::unique_ptr<ipFilesNs::File>> loaded_;
};

// Parses a number given in decimal or with a 0x prefix.
bool ParseNumber(const std::string& text, std::uint32_t* out);
// A record given as hex text, or as a file holding hex text or raw bytes.
bool ParseRecordArgument(const std::string& arg, std::vector<std::uint8_t>* out);

}  // namespace meridel_tool
