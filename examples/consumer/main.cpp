// A program built against an installed Meridel: loads a photo with the file host and prints its
// GPS block as the policy encodes it (operation 0x80000034, a 179-byte record), decoded with the
// record decoders (libmeridel-records).
//
//   meridel-consumer PHOTO
//
// Exit status: 0 the block was printed; 1 the policy gave no block (no position in the file, or
// a failure); 2 the file could not be opened; 64 bad usage.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meridel/meridel.h"
#include "meridel/records/location.h"
#include "meridel/records/record_reader.h"
#include "meridel_files/file_host.h"
#include "meridel_host/reference_host.h"

namespace {

namespace records = meridel::records;

constexpr std::uint32_t kGpsBlockOperation = 0x80000034;

double Degrees(const std::array<std::uint64_t, 3>& dms) {
    const auto part = [](std::uint64_t packed) {
        return records::RationalValue(packed).value_or(NAN);
    };
    return part(dms[0]) + part(dms[1]) / 60 + part(dms[2]) / 3600;
}

char Letter(std::uint8_t c) {
    return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '-';
}

// The block as the record decoders read it, then its bytes.
void PrintBlock(const std::vector<std::uint8_t>& b) {
    const records::RecordReader header(b.data(), b.size());
    std::printf("validity flag: %u, payload: %u bytes\n", header.u32(0), header.u32(4));
    const records::GpsPosition gps =
        records::DecodeGpsPosition(b.data(), b.size(), records::kGpsBlockSize);
    std::printf("latitude: %.6f %c\n", Degrees(gps.latitude), Letter(gps.latitudeRef));
    std::printf("longitude: %.6f %c\n", Degrees(gps.longitude), Letter(gps.longitudeRef));
    if (const std::optional<double> altitude = records::RationalValue(gps.altitude)) {
        std::printf("altitude: %.2f m %s sea level\n", *altitude,
                    gps.altitudeRef == 1 ? "below" : "above");
    } else {
        std::printf("altitude: none\n");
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
    if (CipFailed(rc) || block.size() < records::kGpsBlockSize) {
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
