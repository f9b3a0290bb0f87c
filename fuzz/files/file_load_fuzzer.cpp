// A fuzzed file through the file layer: the first byte picks the name (and so the type the
// bytes are taken for when their magic does not tell), the rest is the file. It is opened from
// memory, every operation of the policy encodes over it, an unchanged render must give the input
// back, and after the privacy removal the render must open again.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "meridel/com_ptr.h"
#include "meridel/operations.h"
#include "meridel_files/file_host.h"
#include "policy_call.h"

namespace {

const char* const kNames[] = {"fuzz.jpg", "fuzz.tif", "fuzz.dng", "fuzz.cr2",
                              "fuzz.nef", "fuzz.arw", "fuzz.rw2", "fuzz.xmp",
                              "fuzz.mov", "fuzz.mp4", "fuzz.3gp", "fuzz.m4v"};

void EncodeEverything(ipHostNs::MetadataObject* metadata) {
    for (const auto& operation : cip::kOperations) {
        auto record =
            ipCOMNs::ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
        (void)meridel_fuzz::Policy()->Encode(cip::code(operation.op), metadata, record.get());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    std::string error;
    auto file = ipFilesNs::OpenMemory(bytes, name, {}, &error);
    if (!file) {
        if (error.empty()) std::abort();  // a refusal must say why
        return 0;
    }
    EncodeEverything(file->Metadata());
    std::vector<std::uint8_t> unchanged;
    if (!file->Changed() && ipFilesNs::Render(*file, &unchanged).ok() && unchanged != bytes)
        std::abort();  // an unchanged file renders as its own bytes
    (void)meridel_fuzz::Policy()->Remove(cip::code(cip::Op::PrivacyRemoval), file->Metadata());
    std::vector<std::uint8_t> stripped;
    if (ipFilesNs::Render(*file, &stripped).ok()) {
        auto again = ipFilesNs::OpenMemory(std::move(stripped), name, {}, &error);
        if (!again) {  // the layer wrote a file it cannot read
            std::fprintf(stderr, "stripped render does not open again: %s\n", error.c_str());
            std::abort();
        }
    }
    return 0;
}
