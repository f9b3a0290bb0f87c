// Loads libmeridel.so with dlopen() as a real caller does and runs one encode through the
// reference host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "meridel/operations.h"

#include "meridel/meridel.h"
#include "meridel_host/reference_host.h"

namespace {

using CreateObjectFn = CipResult (*)(const CipGuid*, const CipGuid*, void**);
using LivingCountFn = std::int32_t (*)();

// Resolves the two exports by name into function pointers, which are valid only until TearDown
// closes the handle.
class SharedLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NOW resolves symbols at load, so a missing one fails here and not in the middle of
        // a test; RTLD_LOCAL keeps the library's names from serving other libraries.
        handle_ = dlopen(MERIDEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        createObject_ = reinterpret_cast<CreateObjectFn>(dlsym(handle_, "CreateObject"));
        livingCount_ = reinterpret_cast<LivingCountFn>(dlsym(handle_, "GetLivingObjectCount"));
        ASSERT_NE(createObject_, nullptr);
        ASSERT_NE(livingCount_, nullptr);
    }
    void TearDown() override {
        // Runs even when an assertion in SetUp failed, so the handle may be null.
        if (handle_ != nullptr) dlclose(handle_);
    }

    void* handle_ = nullptr;
    CreateObjectFn createObject_ = nullptr;
    LivingCountFn livingCount_ = nullptr;
};

TEST_F(SharedLibrary, EncodesThumbnailSizeThroughTheReferenceHost) {
    ASSERT_EQ(livingCount_(), 0);
    const std::int32_t hostBefore = ipHostNs::LiveObjectCount();

    CipPolicyFactory_i* factory = nullptr;
    ASSERT_EQ(createObject_(&cip::kClsidFactory, &cip::kIidPolicyFactory,
                            reinterpret_cast<void**>(&factory)),
              cip::kOk);
    CipPolicy_i* policy = nullptr;
    ASSERT_EQ(factory->CreatePolicy(nullptr, nullptr, &policy), cip::kOk);
    // One for the factory and one for the policy; host objects are counted separately.
    EXPECT_EQ(livingCount_(), 2);

    ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(0x205);
    ASSERT_TRUE(metadata->Put(u"/sof/width", ipHostNs::Value::UInt16(160)));
    ASSERT_TRUE(metadata->Put(u"/sof/height", ipHostNs::Value::UInt16(120)));
    ipHostNs::BinaryRecord* record = ipHostNs::CreateBinaryRecord();

    EXPECT_EQ(policy->Encode(cip::code(cip::Op::ThumbnailSize), metadata, record), cip::kOk);
    // The last four bytes are width 160 and height 120 as 16-bit values, low byte first.
    const std::vector<std::uint8_t> expected = {1, 0, 0, 0, 4, 0, 0, 0, 160, 0, 120, 0};
    EXPECT_EQ(record->Bytes(), expected);

    record->Release();
    metadata->Release();
    policy->Release();
    factory->Release();
    // The library's objects must be gone before TearDown, which unloads the code their methods
    // run.
    EXPECT_EQ(livingCount_(), 0);
    EXPECT_EQ(ipHostNs::LiveObjectCount(), hostBefore);
}

TEST_F(SharedLibrary, OnlyTheFactoryIsReachable) {
    void* out = nullptr;
    EXPECT_EQ(createObject_(&cip::kClsidPolicy, &cip::kIidPolicy, &out), cip::kClassNotAvailable);
    // The class and interface are right here, so the null out is the only cause for refusal.
    EXPECT_EQ(createObject_(&cip::kClsidFactory, &cip::kIidPolicyFactory, nullptr),
              cip::kNullPointer);
    EXPECT_EQ(livingCount_(), 0);
}

}  // namespace
