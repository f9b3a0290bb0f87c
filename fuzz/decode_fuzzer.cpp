// Decode of any dispatch entry: a fuzzed metadata tree and a fuzzed binary record.
#include "meridel/com_ptr.h"
#include "policy_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace meridel_fuzz;
    Input in(data, size);
    const Target t = ReadTarget(in);
    auto metadata =
        ipCOMNs::ComPtr<ipHostNs::MetadataObject>::Adopt(ReadTree(in, t.format, t.subKey));
    auto record = ipCOMNs::ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
    record->Assign(in.rest());
    static_cast<void>(Policy()->Decode(t.operation, metadata.get(), record.get()));
    return 0;
}
