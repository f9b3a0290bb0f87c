// A fuzzed file's first bytes and name through the format registry: the first byte picks the
// name, the rest is the file. Every row's test reads only the bytes it is given, a read format
// always has a host, and the answer does not depend on how the bytes are held.
#include <cstdlib>
#include <string>
#include <vector>

#include "meridel_files/formats.h"

namespace {

const char* const kNames[] = {"f.jpg", "f.tif", "f.dng", "f.cr2",  "f.nef", "f.arw",
                              "f.iiq", "f.xmp", "f.mov", "f.heic", "f.cr3", "f"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
    // A copy of exactly the file's size, so a read past it is caught.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    ipFilesNs::FormatGuess guess = ipFilesNs::SniffFormat(name, bytes.data(), bytes.size());
    if (guess.supported != (guess.family != ipFilesNs::FileFamily::None)) std::abort();
    if (guess.supported && guess.name.empty()) std::abort();
    if (ipFilesNs::SniffFamily(name, bytes.data(), bytes.size()) != guess.family) std::abort();
    return 0;
}
