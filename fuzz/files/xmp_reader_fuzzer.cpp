// The own XMP reader on arbitrary bytes: it reads them or refuses them with a message, never
// outside them, and reads the same bytes to the same leaves every time.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "xmp/xmp_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view packet(reinterpret_cast<const char*>(data), size);
    std::vector<ipFilesNs::XmpLeaf> first, second;
    auto a = ipFilesNs::DecodeXmp(packet, &first);
    auto b = ipFilesNs::DecodeXmp(packet, &second);
    if (!a.ok() && a.message.empty()) std::abort();
    if (a.ok() != b.ok() || first.size() != second.size()) std::abort();
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i].path.empty() || first[i].path != second[i].path ||
            first[i].values != second[i].values)
            std::abort();
        if (!first[i].isArray && first[i].values.size() != 1) std::abort();
    }
    return 0;
}
