// A File of the file layer's own hosts (stills and movies): its written results must open again
// through Open as a new file would, which the save routine checks before accepting them.
#pragma once

#include "meridel_files/file_host.h"

namespace ipFilesNs {

class HostedFile : public File {};

}  // namespace ipFilesNs
