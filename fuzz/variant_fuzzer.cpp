// ChangeVariantType over fuzzed variants and targets, on the library's and the host's variant.
#include "fuzz_input.h"
#include "meridel/com_ptr.h"
#include "value/conversions.h"
#include "value/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace meridel_fuzz;
    Input in(data, size);
    // One node read as a property, then copied into both kinds of variant.
    auto metadata = ipCOMNs::ComPtr<ipHostNs::MetadataObject>::Adopt(ReadTree(in, 0x203, 0));
    const auto properties = metadata->Properties();
    for (const auto& [path, value] : properties) {
        const std::uint16_t target = in.u16();
        ipCOMNs::ComPtr<CipVariant_i> own;
        if (CipFailed(ipValueNs::CreateVariant(own.put()))) continue;
        auto host = ipCOMNs::ComPtr<CipVariant_i>::Adopt(ipHostNs::CreateHostVariant());
        ipHostNs::AssignTo(host.get(), value);
        static_cast<void>(host->CopyTo(own.get()));
        static_cast<void>(ipValueNs::ChangeVariantType(own.get(), target));
        static_cast<void>(ipValueNs::ChangeVariantType(host.get(), target));
        static_cast<void>(
            ipValueNs::ChangeVariantType(own.get(), static_cast<std::uint16_t>(target ^ 0x1000)));
    }
    return 0;
}
