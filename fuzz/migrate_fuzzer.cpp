// Migration between two fuzzed trees of JPEG or TIFF formats (and neighbours no table serves).
#include "meridel/com_ptr.h"
#include "policy_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace meridel_fuzz;
    Input in(data, size);
    const std::uint32_t formats[] = {0x203, 0x205, 0x30A, 0x30B, 0x202, 0x614};
    const std::uint32_t from = formats[in.u8() % 6], to = formats[in.u8() % 6];
    auto source = ipCOMNs::ComPtr<ipHostNs::MetadataObject>::Adopt(ReadTree(in, from, 0));
    auto destination = ipCOMNs::ComPtr<ipHostNs::MetadataObject>::Adopt(ReadTree(in, to, 0));
    static_cast<void>(Policy()->Migrate(source.get(), destination.get(), nullptr));
    return 0;
}
