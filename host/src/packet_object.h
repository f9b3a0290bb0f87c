// The XMP packet object and the stream that collects what a packet writer saves.
#pragma once

#include <string>

#include "meridel/host.h"

namespace ipHostNs {

// Asks the writer to save its packet into a host stream and returns the bytes it wrote.
CipResult CollectPacket(CipPacketWriter_i* writer, std::string& bytes);

}  // namespace ipHostNs
