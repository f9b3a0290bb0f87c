// The CR3 block reader on arbitrary bytes: it joins the CMT blocks or refuses them with a
// message, never reading outside the input; a joined stream is a TIFF stream with IFD0 at 8.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "cr3/cr3_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ipFilesNs::cr3::Cr3Blocks blocks;
    ipFilesNs::Status s = ipFilesNs::cr3::ReadCr3Blocks({data, size}, &blocks);
    if (!s.ok() && s.message.empty()) std::abort();
    if (s.ok() && !blocks.tiff.empty()) {
        if (blocks.tiff.size() < 8 || blocks.tiff[4] + blocks.tiff[7] != 8) std::abort();
    }
    return 0;
}
