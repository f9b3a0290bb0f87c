#include "migrate_test_support.h"

#include "com/com_ptr.h"

namespace meridel_test {

CipResult MigrateThroughPolicy(CipMetadataQuery_i* source, CipMetadataQuery_i* destination) {
    ipCOMNs::ComPtr<CipPolicyFactory_i> factory;
    CipResult rc = CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid());
    if (CipFailed(rc)) return rc;
    ipCOMNs::ComPtr<CipPolicy_i> policy;
    rc = factory->CreatePolicy(nullptr, nullptr, policy.put());
    if (CipFailed(rc)) return rc;
    return policy->Migrate(source, destination, nullptr);
}

std::vector<Property> JpegImageStructure() {
    using ipHostNs::Value;
    return {
        {u"/dqt", Value::Bytes({0xD1, 0xD1})}, {u"/sof/width", Value::UInt16(640)},
        {u"/sof/height", Value::UInt16(480)},  {u"/dht", Value::Bytes({0xD2, 0xD2})},
        {u"/sos", Value::Bytes({0xD3, 0xD3})},
    };
}

}  // namespace meridel_test
