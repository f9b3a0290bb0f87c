// The host's packet object (an XMP packet, a thumbnail or preview image: any object that saves
// bytes through the packet writer interface) and the stream that collects what it saves.
#pragma once

#include <string>

#include "meridel/host.h"

namespace ipHostNs {

// Asks the writer to save its packet into a host stream and returns the bytes it wrote.
CipResult CollectPacket(CipPacketWriter_i* writer, std::string& bytes);

// The bytes any object saves through its packet writer interface; kHostNoInterface when it has
// none.
CipResult CollectObjectBytes(CipUnknown_i* object, std::string& bytes);

// The bytes of a packet object made by CreatePacketObject, or nullptr for any other object.
const std::string* HostPacketBytes(const CipUnknown_i* object);

}  // namespace ipHostNs
