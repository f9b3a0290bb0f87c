// The box layer and the movie host's reading on arbitrary bytes: a tree that reads without being
// truncated writes back to exactly the input; the host opens the bytes or refuses them with a
// message, and never reads outside them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bmff/box_reader.h"
#include "meridel_files/file_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ipFilesNs;
    std::vector<std::uint8_t> bytes(data, data + size);
    {
        bmff::ByteSource source(bytes);
        bmff::BoxTree tree;
        if (bmff::ReadBoxTree(source, &tree).ok() && !tree.truncated) {
            MemoryOutput out;
            if (!bmff::WriteBoxTree(tree, source, out).ok() || out.Bytes() != bytes) std::abort();
        }
    }
    std::string error;
    auto file = OpenMemory(std::move(bytes), "fuzz.mov", {}, &error);
    if (!file && error.empty()) std::abort();
    if (file) (void)file->Metadata()->Properties();
    return 0;
}
