// The library's policy object, reached the way a caller reaches it, and one Encode or Decode
// call through it: shared by the geometry and camera rule tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "meridel/meridel.h"
#include "support/builders.h"

namespace meridel_test {

using PolicyRef = ipCOMNs::ComPtr<CipPolicy_i>;

inline PolicyRef MakePolicy() {
    ipCOMNs::ComPtr<CipPolicyFactory_i> factory;
    EXPECT_EQ(CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()),
              cip::kOk);
    PolicyRef policy;
    if (factory) {
        EXPECT_EQ(factory->CreatePolicy(nullptr, nullptr, policy.put()), cip::kOk);
    }
    return policy;
}

struct PolicyOutcome {
    CipResult rc = 0;
    std::vector<std::uint8_t> record;
};

// Encode of the operation on the metadata into a new record.
inline PolicyOutcome EncodeThroughPolicy(std::uint32_t operation, ipHostNs::MetadataObject* m) {
    PolicyRef policy = MakePolicy();
    RecordRef record = MakeRecord();
    PolicyOutcome out;
    out.rc = policy ? policy->Encode(operation, m, record.get()) : cip::kUnexpected;
    out.record = record->Bytes();
    return out;
}

// Decode of the record bytes into the metadata.
inline CipResult DecodeThroughPolicy(std::uint32_t operation, ipHostNs::MetadataObject* m,
                                     const std::vector<std::uint8_t>& bytes) {
    PolicyRef policy = MakePolicy();
    RecordRef record = MakeRecord();
    record->Assign(bytes);
    return policy ? policy->Decode(operation, m, record.get()) : cip::kUnexpected;
}

// Little-endian reads of record bytes in expectations.
inline std::uint32_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<std::uint32_t>(b[at] | b[at + 1] << 8) : 0xDEADBEEF;
}
inline std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) return 0xDEADBEEF;
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace meridel_test
