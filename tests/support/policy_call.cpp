/*
 * Gets a policy object through the public entry point and runs rule operations on it. Record bytes
 * travel in host records made for a single call: encode copies them out after the call, decode
 * loads them before it. The free functions at the end build a temporary PolicyCaller each time, so
 * no policy object carries over between them, while one PolicyCaller keeps the same object for a
 * series of calls.
 */
#include "support/policy_call.h"

#include <gtest/gtest.h>

#include "support/builders.h"

namespace meridel_test {

PolicyRef MakePolicy() {
    ipCOMNs::ComPtr<CipPolicyFactory_i> factory;
    // EXPECT rather than ASSERT, since an ASSERT macro cannot return from a function that yields a
    // value. Execution goes on after a failure, so the factory is tested before use.
    EXPECT_EQ(CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()),
              cip::kOk);
    PolicyRef policy;
    if (factory) {
        EXPECT_EQ(factory->CreatePolicy(nullptr, nullptr, policy.put()), cip::kOk);
    }
    return policy;
}

PolicyOutcome PolicyCaller::encode(std::uint32_t operation, CipMetadataQuery_i* metadata) const {
    PolicyOutcome out;
    out.rc = encode(operation, metadata, &out.record);
    return out;
}

// The pointer must not be null. *record is replaced whatever Encode answers, so after a failure it
// shows what the record held at that point, and earlier contents are lost.
CipResult PolicyCaller::encode(std::uint32_t operation, CipMetadataQuery_i* metadata,
                               std::vector<std::uint8_t>* record) const {
    const RecordRef made = MakeRecord();
    const CipResult rc =
        policy_ ? policy_->Encode(operation, metadata, made.get()) : cip::kUnexpected;
    *record = made->Bytes();
    return rc;
}

CipResult PolicyCaller::decode(std::uint32_t operation, CipMetadataQuery_i* metadata,
                               const std::vector<std::uint8_t>& record) const {
    const RecordRef made = RecordHolding(record);
    return policy_ ? policy_->Decode(operation, metadata, made.get()) : cip::kUnexpected;
}

CipResult PolicyCaller::remove(std::uint32_t operation, CipMetadataQuery_i* metadata) const {
    return policy_ ? policy_->Remove(operation, metadata) : cip::kUnexpected;
}

CipResult PolicyCaller::migrate(CipMetadataQuery_i* source, CipMetadataQuery_i* destination) const {
    return policy_ ? policy_->Migrate(source, destination, nullptr) : cip::kUnexpected;
}

PolicyOutcome EncodeThroughPolicy(std::uint32_t operation, CipMetadataQuery_i* metadata) {
    return PolicyCaller().encode(operation, metadata);
}

CipResult DecodeThroughPolicy(std::uint32_t operation, CipMetadataQuery_i* metadata,
                              const std::vector<std::uint8_t>& record) {
    return PolicyCaller().decode(operation, metadata, record);
}

CipResult RemoveThroughPolicy(std::uint32_t operation, CipMetadataQuery_i* metadata) {
    return PolicyCaller().remove(operation, metadata);
}

CipResult MigrateThroughPolicy(CipMetadataQuery_i* source, CipMetadataQuery_i* destination) {
    return PolicyCaller().migrate(source, destination);
}

const meridel::tables::RuleRecord* ListFor(std::uint32_t operation, std::uint32_t format) {
    return meridel::tables::BuiltInList(operation, format);
}

}  // namespace meridel_test
