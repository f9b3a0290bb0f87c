// A File of the file layer's own hosts (stills and movies): its written results must open again
// through Open as a new file would, which the save routine checks before accepting them.
#pragma once

#include "meridel_files/file_host.h"

namespace ipFilesNs {

class HostedFile : public File {
  public:
    // Verifies a result the save routine already read back and opened again (again, from the
    // bytes at written). A host that can compare with that opening does, so the result is
    // parsed once; by default the host reads it again itself.
    virtual Status VerifyReopened(const std::filesystem::path& written, File& again) {
        (void)again;
        return Verify(written);
    }
};

}  // namespace ipFilesNs
