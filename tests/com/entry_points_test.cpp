// The exported functions, the factory and create-by-class.
#include <gtest/gtest.h>

#include "meridel/operations.h"

#include "com/create_instance.h"
#include "meridel/com_ptr.h"
#include "meridel/meridel.h"
#include "support/case_name.h"
#include "support/leak_check.h"

namespace {

using ipCOMNs::ComPtr;
using meridel_test::LeakCheckedTest;
using meridel_test::PrintTo;

// Exercises the exported CreateObject, the factory it hands out and the internal
// CreateInstanceByClass, along with the result-code helpers. Successful creations are held in
// ComPtr, so references are dropped when a test ends. Refusals are mostly table-driven, through
// CreateCase rows fed to one parameterized body. Tests that care about leaks compare
// GetLivingObjectCount with a value taken before the call, so they depend on differences and not
// on an absolute count.
class EntryPointsTest : public LeakCheckedTest {};

TEST_F(EntryPointsTest, CreateObjectMakesTheFactoryWithOneReference) {
    const std::int32_t before = GetLivingObjectCount();
    ComPtr<CipPolicyFactory_i> factory;
    ASSERT_EQ(CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()),
              cip::kOk);
    ASSERT_TRUE(factory);
    EXPECT_EQ(GetLivingObjectCount(), before + 1);
    // AddRef answers the new count, so 2 here proves that creation left exactly one reference. The
    // Release on the next line restores it to 1, which lets reset() drop the last reference and
    // destroy the object.
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    factory.reset();
    EXPECT_EQ(GetLivingObjectCount(), before);
}

// One refused call: the two identifiers, either of which may be null, whether the out pointer
// itself is null, and the code expected back.
struct CreateCase {
    const char* name;
    const CipGuid* classId;
    const CipGuid* interfaceId;
    bool nullOut;
    CipResult expected;
};

class CreateObjectCases : public meridel_test::LeakCheckedTestWithParam<CreateCase> {};

TEST_P(CreateObjectCases, AnswersWithTheCodeAndLeavesNoObject) {
    const CreateCase& c = GetParam();
    const std::int32_t before = GetLivingObjectCount();
    // A non-null start value makes it visible that the call cleared the pointer; starting from
    // null, the check below would pass even if nothing were written.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CreateObject(c.classId, c.interfaceId, c.nullOut ? nullptr : &out), c.expected);
    // Clearing is asserted for kNoInterface alone. The rows expecting kClassNotAvailable or a null
    // class identifier make no statement about what out holds afterwards.
    if (!c.nullOut && c.expected == cip::kNoInterface) {
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(GetLivingObjectCount(), before);
}

// The third row is wrong in two ways, an unreachable class and a null out pointer. Expecting
// kNullPointer there fixes the order of the checks: the pointer is tested before the class.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CreateObjectCases,
    ::testing::Values(CreateCase{"PolicyClassIsNotReachable", &cip::kClsidPolicy, &cip::kIidPolicy,
                                 false, cip::kClassNotAvailable},
                      CreateCase{"MemoryStreamClassIsNotReachable", &cip::kClsidMemoryStream,
                                 &cip::kIidMemoryStream, false, cip::kClassNotAvailable},
                      CreateCase{"NullOutWinsOverWrongClass", &cip::kClsidPolicy, &cip::kIidPolicy,
                                 true, cip::kNullPointer},
                      CreateCase{"NullClassIdentifier", nullptr, &cip::kIidPolicyFactory, false,
                                 cip::kNullPointer},
                      CreateCase{"FactoryWithoutPolicyInterface", &cip::kClsidFactory,
                                 &cip::kIidPolicy, false, cip::kNoInterface}),
    meridel_test::CaseName());

TEST_F(EntryPointsTest, IdentifierDifferingInLastByteIsAnotherClass) {
    CipGuid almost = cip::kClsidFactory;
    // Flipping one bit of the final byte leaves the other fifteen equal, so a comparison that
    // stopped early would wrongly find the factory.
    almost.data4[7] ^= 0x01;
    void* out = nullptr;
    EXPECT_EQ(CreateObject(&almost, &cip::kIidPolicyFactory, &out), cip::kClassNotAvailable);
    EXPECT_FALSE(almost == cip::kClsidFactory);
}

TEST_F(EntryPointsTest, ResultClassesAreReadBySign) {
    EXPECT_TRUE(CipSucceeded(cip::kHandled));
    EXPECT_TRUE(CipFailed(cip::kNothingToDo));
    EXPECT_STREQ(cip::ResultName(cip::kNothingToDo), "NothingToDo");
    EXPECT_EQ(cip::ResultName(0x12345678), nullptr);
}

TEST_F(EntryPointsTest, FactoryAnswersItsInterfacesOnly) {
    ComPtr<CipPolicyFactory_i> factory;
    ASSERT_EQ(CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()), 0);
    ComPtr<CipUnknown_i> unknown;
    EXPECT_EQ(factory->QueryInterface(cip::kIidUnknown, unknown.putVoid()), cip::kOk);
    // Both interfaces must give the same address, since COM identity is decided by comparing the
    // CipUnknown_i pointers.
    EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(factory.get()));
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->QueryInterface(cip::kIidPolicy, &out), cip::kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->QueryInterface(cip::kIidUnknown, nullptr), cip::kNullPointer);
}

TEST_F(EntryPointsTest, CreatePolicyIgnoresItsFirstArgumentsAndMakesIndependentObjects) {
    ComPtr<CipPolicyFactory_i> factory;
    ASSERT_EQ(CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()), 0);
    int junk = 0;
    ComPtr<CipPolicy_i> first, second;
    ASSERT_EQ(factory->CreatePolicy(nullptr, nullptr, first.put()), cip::kOk);
    // Unrelated but valid addresses stand in for the first two arguments; the result must match
    // the call with nulls.
    ASSERT_EQ(factory->CreatePolicy(&junk, &factory, second.put()), cip::kOk);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(factory->CreatePolicy(nullptr, nullptr, nullptr), cip::kNullPointer);
    factory.reset();  // policy objects outlive the factory
    // The null arguments are deliberate: getting kNullPointer back shows the policy still answers
    // calls after the factory reference is gone.
    EXPECT_EQ(first->Encode(cip::code(cip::Op::ThumbnailSize), nullptr, nullptr),
              cip::kNullPointer);
}

TEST_F(EntryPointsTest, CreateInstanceByClassMakesTheThreeClasses) {
    struct Case {
        const CipGuid* classId;
        const CipGuid* interfaceId;
    };
    const Case cases[] = {{&cip::kClsidPolicy, &cip::kIidPolicy},
                          {&cip::kClsidMemoryStream, &cip::kIidStream},
                          {&cip::kClsidFactory, &cip::kIidPolicyFactory}};
    for (const Case& c : cases) {
        ComPtr<CipUnknown_i> object;
        EXPECT_EQ(ipCOMNs::CreateInstanceByClass(*c.classId, *c.interfaceId, object.putVoid()),
                  cip::kOk);
        EXPECT_TRUE(object);
    }
    void* out = nullptr;
    // Having a class identifier is not enough: the host variant's is refused here, as CreateObject
    // refuses the policy's.
    EXPECT_EQ(ipCOMNs::CreateInstanceByClass(cip::kClsidHostVariant, cip::kIidVariant, &out),
              cip::kClassNotAvailable);
    EXPECT_EQ(ipCOMNs::CreateInstanceByClass(cip::kClsidPolicy, cip::kIidPolicy, nullptr),
              cip::kNullPointer);
}

}  // namespace
