// A program built against an installed Meridel: loads a photo with the file host and prints its
// GPS block as the policy encodes it (operation 0x80000034, a 179-byte record).
//
//   meridel-consumer PHOTO
//
// Exit status: 0 the block was printed; 1 the policy gave no block (no position in the file, or
// a failure); 2 the file could not be opened; 64 bad usage.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "meridel/meridel.h"
#include "meridel_files/file_host.h"
#include "meridel_host/reference_host.h"

namespace {

constexpr std::uint32_t kGpsBlockOperation = 0x80000034;

// Byte offsets in the block (after the 8-byte record header: validity flag, payload length).
constexpr std::size_t kLatitude = 8;  // degrees, minutes, seconds: three rationals
constexpr std::size_t kLatitudeRef = 32;
constexpr std::size_t kLongitude = 33;
constexpr std::size_t kLongitudeRef = 57;
constexpr std::size_t kAltitude = 58;
constexpr std::size_t kAltitudeRef = 66;
constexpr std::size_t kBlockSize = 179;

std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A rational field: denominator in bytes 0-3, numerator in bytes 4-7; NaN when absent.
double ReadRational(const std::vector<std::uint8_t>& b, std::size_t at) {
    const std::uint32_t denominator = ReadU32(b, at);
    return denominator == 0 ? NAN : static_cast<double>(ReadU32(b, at + 4)) / denominator;
}

double ReadDegrees(const std::vector<std::uint8_t>& b, std::size_t at) {
    return ReadRational(b, at) + ReadRational(b, at + 8) / 60 + ReadRational(b, at + 16) / 3600;
}

char Letter(std::uint8_t c) {
    return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '-';
}

void PrintBlock(const std::vector<std::uint8_t>& b) {
    std::printf("validity flag: %u, payload: %u bytes\n", ReadU32(b, 0), ReadU32(b, 4));
    std::printf("latitude: %.6f %c\n", ReadDegrees(b, kLatitude), Letter(b[kLatitudeRef]));
    std::printf("longitude: %.6f %c\n", ReadDegrees(b, kLongitude), Letter(b[kLongitudeRef]));
    const double altitude = ReadRational(b, kAltitude);
    if (std::isnan(altitude)) {
        std::printf("altitude: none\n");
    } else {
        std::printf("altitude: %.2f m %s sea level\n", altitude,
                    ReadU32(b, kAltitudeRef) == 1 ? "below" : "above");
    }
    for (std::size_t i = 0; i < b.size(); i += 16) {
        std::printf("%04zx:", i);
        for (std::size_t j = i; j < i + 16 && j < b.size(); ++j)
            std::printf(" %02x", b[j]);
        std::printf("\n");
    }
}

// Encodes the block into bytes; the policy's result code.
CipResult EncodeGpsBlock(ipHostNs::MetadataObject* metadata, std::vector<std::uint8_t>* bytes) {
    CipPolicyFactory_i* factory = nullptr;
    CipResult rc = CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory,
                                reinterpret_cast<void**>(&factory));
    if (CipFailed(rc)) return rc;
    CipPolicy_i* policy = nullptr;
    rc = factory->CreatePolicy(nullptr, nullptr, &policy);
    factory->Release();
    if (CipFailed(rc)) return rc;

    ipHostNs::BinaryRecord* record = ipHostNs::CreateBinaryRecord();
    rc = policy->Encode(kGpsBlockOperation, metadata, record);
    policy->Release();
    *bytes = record->Bytes();
    record->Release();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PHOTO\n", argc > 0 ? argv[0] : "meridel-consumer");
        return 64;
    }
    std::string error;
    const std::unique_ptr<ipFilesNs::File> file = ipFilesNs::Open(argv[1], {}, &error);
    if (!file) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::printf("%s: %s, format 0x%X\n", file->Name().c_str(),
                std::string(file->FormatName()).c_str(), static_cast<unsigned>(file->Format()));

    std::vector<std::uint8_t> block;
    const CipResult rc = EncodeGpsBlock(file->Metadata(), &block);
    if (CipFailed(rc) || block.size() < kBlockSize) {
        std::fprintf(stderr, "%s: no GPS block (result 0x%08X, %zu bytes)\n", argv[1],
                     static_cast<unsigned>(rc), block.size());
        return 1;
    }
    PrintBlock(block);
    // Every object the library made is released again.
    if (GetLivingObjectCount() != 0) {
        std::fprintf(stderr, "%d library objects still alive\n", GetLivingObjectCount());
        return 1;
    }
    return 0;
}
