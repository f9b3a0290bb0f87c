// Encode, then remove, of any dispatch entry over a fuzzed metadata tree.
#include "meridel/com_ptr.h"
#include "policy_call.h"

// The order of reads from the input is fixed: target, tree, then one length byte and the record's
// initial bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace meridel_fuzz;
    Input in(data, size);
    const Target t = ReadTarget(in);
    auto metadata =
        ipCOMNs::ComPtr<ipHostNs::MetadataObject>::Adopt(ReadTree(in, t.format, t.subKey));
    auto record = ipCOMNs::ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
    record->Assign(in.bytes(in.u8()));
    static_cast<void>(Policy()->Encode(t.operation, metadata.get(), record.get()));
    // Remove works on the tree as Encode left it. Both statuses are ignored, so a refusal does not
    // end the run.
    static_cast<void>(Policy()->Remove(t.operation, metadata.get()));
    return 0;
}
