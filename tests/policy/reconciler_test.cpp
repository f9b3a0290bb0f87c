// The policy object: its interfaces, the mapping of walk results, the format test, Reconcile.
#include "policy/reconciler.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include "policy/caller_result.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/src/policy_internals.h"

namespace policy_test {
namespace {

using ipCOMNs::ComPtr;
using ipHostNs::Value;
using ipPolicyNs::CipMeridelReconciler;
using meridel_test::MakeMetadata;
using meridel_test::MakeRecord;

class ReconcilerTest : public meridel_test::LeakCheckedTest {};

TEST_F(ReconcilerTest, AnswersItsTwoInterfacesWithOneCount) {
    auto policy = meridel_test::MakeReconciler();
    ASSERT_TRUE(policy);
    ComPtr<CipPolicyInitialize_i> initialize;
    ASSERT_EQ(policy->QueryInterface(cip::kIidPolicyInitialize, initialize.putVoid()), cip::kOk);
    // The two interfaces sit at different addresses of one object, so comparing their pointers
    // directly says nothing about identity.
    EXPECT_NE(static_cast<void*>(initialize.get()), static_cast<void*>(policy.get()));

    // The root interface is the primary one, whichever interface it is asked through.
    ComPtr<CipUnknown_i> fromPolicy;
    ComPtr<CipUnknown_i> fromInitialize;
    ASSERT_EQ(policy->QueryInterface(cip::kIidUnknown, fromPolicy.putVoid()), cip::kOk);
    ASSERT_EQ(initialize->QueryInterface(cip::kIidUnknown, fromInitialize.putVoid()), cip::kOk);
    // COM callers compare root interface pointers to learn whether two interfaces belong to the
    // same object, so both queries must give the same address.
    EXPECT_EQ(static_cast<void*>(fromPolicy.get()), static_cast<void*>(policy.get()));
    EXPECT_EQ(static_cast<void*>(fromInitialize.get()), static_cast<void*>(policy.get()));
    ComPtr<CipPolicy_i> again;
    ASSERT_EQ(initialize->QueryInterface(cip::kIidPolicy, again.putVoid()), cip::kOk);
    EXPECT_EQ(again.get(), policy.get());

    // policy, initialize, two root references and again: five references on one count.
    EXPECT_EQ(initialize->AddRef(), 6u);
    // The reference added through one interface is given back through the other, which balances
    // only if both use the same count. The five that remain belong to the smart pointers above.
    EXPECT_EQ(policy->Release(), 5u);
    EXPECT_EQ(initialize->Initialize(), cip::kOk);
}

TEST_F(ReconcilerTest, RefusesUnknownInterfaceAndNullOut) {
    auto policy = meridel_test::MakeReconciler();
    CipGuid nearMiss = cip::kIidPolicy;
    // Flips one bit in the last byte of the identifier, so a comparison that stopped short of the
    // end would wrongly accept it.
    nearMiss.data4[7] ^= 1;
    // Starts out non-null so that the null found afterwards shows that the refused query cleared
    // it.
    void* out = policy.get();
    EXPECT_EQ(policy->QueryInterface(nearMiss, &out), cip::kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(policy->QueryInterface(cip::kIidPolicy, nullptr), cip::kNullPointer);
    // The count goes from 1 to 2, which shows that neither refused query left a reference behind.
    EXPECT_EQ(policy->AddRef(), 2u);
    EXPECT_EQ(policy->Release(), 1u);
}

TEST_F(ReconcilerTest, CreationForMissingInterfaceLeavesNoObject) {
    // Taken before the attempt, so that objects already alive for other reasons do not disturb the
    // comparison.
    const std::int32_t before = GetLivingObjectCount();
    // Any non-null value will do here; the variable's own address is simply at hand.
    void* out = &out;
    // The reconciler does not serve the variant interface, so creation has to fail, clear the
    // output and leave the living object count where it was.
    EXPECT_EQ(ipCOMNs::CreateInstance<CipMeridelReconciler>(cip::kIidVariant, &out),
              cip::kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(GetLivingObjectCount(), before);
}

TEST_F(ReconcilerTest, InformationalSuccessReachesCallerAsZeroUnlessNothingToDo) {
    struct Case {
        std::uint32_t walk;
        std::uint32_t caller;
    };
    // A walk result whose top two bits are 01 becomes 0 for the caller, as 0x4020C004 and
    // 0x7FFF1234 do, unless its low half is 0xE000; then it passes with its middle bits intact.
    // Results with other top bits pass unchanged, including 0x8020E000, which shares that low half
    // but is a failure.
    const Case cases[] = {
        {0x00000000, 0x00000000}, {0x4020C000, 0x00000000}, {0x4020C004, 0x00000000},
        {0x7FFF1234, 0x00000000}, {0x4020E000, 0x4020E000}, {0x4000E000, 0x4000E000},
        {0x00100001, 0x00100001}, {0x8020E000, 0x8020E000}, {0xC0230005, 0xC0230005},
        {0x80000081, 0x80000081},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ipPolicyNs::ToCallerResult(cip::code(c.walk)), cip::code(c.caller))
            << std::hex << c.walk;
    }
}

TEST_F(ReconcilerTest, OperationWithoutEntryForFormatReportsNothingToDo) {
    struct Case {
        std::uint32_t operation;
        std::uint32_t format;
    };
    // An operation no entry names, and one whose only entry is for JPEG files.
    const Case cases[] = {{0x80000000, 0x205}, {0x80000019, 0x305}};
    auto policy = meridel_test::MakeReconciler();
    for (const Case& c : cases) {
        auto metadata = MakeMetadata(c.format);
        // One known byte, so that a write or a change of size by any of the calls shows up in the
        // final comparison.
        auto record = MakeRecord("aa");
        // A missing entry is reported as nothing to do rather than as a failure, and the three
        // directions agree on it.
        EXPECT_EQ(policy->Encode(c.operation, metadata.get(), record.get()), cip::kNothingToDo);
        EXPECT_EQ(policy->Decode(c.operation, metadata.get(), record.get()), cip::kNothingToDo);
        EXPECT_EQ(policy->Remove(c.operation, metadata.get()), cip::kNothingToDo);
        EXPECT_EQ(meridel_test::HexOf(record->Bytes()), "aa");
    }
    auto record = MakeRecord();
    // A null metadata query is an error of the caller and must not be mistaken for a format
    // without an entry.
    EXPECT_EQ(policy->Encode(cip::code(cip::Op::ThumbnailSize), nullptr, record.get()),
              cip::kNullPointer);
}

TEST_F(ReconcilerTest, CheckFormatServesJpegAndTiffFamilies) {
    struct Case {
        std::uint32_t format;
        CipResult rc;
    };
    // The family is read from bits 8 to 11, so 0x0200 and 0x03FF mark the two ends of the served
    // range, and 0x10203 passes because the bit above the family is ignored.
    const Case cases[] = {
        {0x0205, cip::kOk},
        {0x030A, cip::kOk},
        {0x0200, cip::kOk},
        {0x03FF, cip::kOk},
        {0x10203, cip::kOk},
        {0x0614, cip::kFormatNotHandled},
        {0x0816, cip::kFormatNotHandled},
        {0x0110, cip::kFormatNotHandled},
        {0x0000, cip::kFormatNotHandled},
    };
    auto policy = meridel_test::MakeReconciler();
    for (const Case& c : cases) {
        auto metadata = MakeMetadata(c.format);
        EXPECT_EQ(policy->CheckFormat(metadata.get()), c.rc) << std::hex << c.format;
    }
    EXPECT_EQ(policy->CheckFormat(nullptr), cip::kNullPointer);
}

constexpr const char16_t* kFocalPlaneX = u"/$(EXIF)/{ushort=0xA20E}";
constexpr const char16_t* kFocalPlaneY = u"/$(EXIF)/{ushort=0xA20F}";
constexpr const char16_t* kFocalPlaneUnit = u"/$(EXIF)/{ushort=0xA210}";
constexpr const char16_t* kSubjectArea = u"/$(EXIF)/{ushort=0x9214}";
constexpr const char16_t* kOrientation = u"/$(IFD)/{ushort=0x0112}";
constexpr const char16_t* kMultiPicture = u"/app2/mpf";
// These four are kept or removed together, so one flag per case covers them. The multi-picture
// block and the orientation follow other rules and are checked on their own.
constexpr const char16_t* kResolutionPaths[] = {kFocalPlaneX, kFocalPlaneY, kFocalPlaneUnit,
                                                kSubjectArea};

// Builds a fresh set of properties for each case, runs Reconcile with that case's flags and then
// looks at what is left.
TEST_F(ReconcilerTest, ReconcileTidiesByFlagsAndFormat) {
    struct Case {
        const char* name;
        std::uint32_t format;
        std::uint32_t flags;
        bool withOrientation;
        bool resolutionRemoved;
        bool multiPictureRemoved;
        std::optional<Value> orientation;  // afterwards
    };
    // Bit 1 (0x2) removes the resolution properties and the multi-picture block, and for formats
    // 0x202 and 0x203 also sets an existing orientation to 1. Bits 0 and 31 do nothing singly;
    // together, as 0x80000001, they remove the resolution properties only. With 0x80000003 the
    // rule for bit 1 applies in full.
    const Case cases[] = {
        {"layout changed, JPEG 0x203", 0x203, 0x2, true, true, true, Value::UInt16(1)},
        {"layout changed, JPEG 0x202", 0x202, 0x2, true, true, true, Value::UInt16(1)},
        {"layout changed, no orientation", 0x203, 0x2, false, true, true, std::nullopt},
        {"layout changed, other format", 0x205, 0x2, true, true, true, Value::UInt16(6)},
        {"bit 1 with others", 0x203, 0x80000003, true, true, true, Value::UInt16(1)},
        {"bit 0 alone", 0x203, 0x1, true, false, false, Value::UInt16(6)},
        {"bit 31 alone", 0x203, 0x80000000, true, false, false, Value::UInt16(6)},
        {"bits 0 and 31", 0x203, 0x80000001, true, true, false, Value::UInt16(6)},
        {"no flags", 0x203, 0x0, true, false, false, Value::UInt16(6)},
    };
    auto policy = meridel_test::MakeReconciler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<meridel_test::Property> properties = {
            {kFocalPlaneX, Value::URational(300, 1)},
            {kFocalPlaneY, Value::URational(300, 1)},
            {kFocalPlaneUnit, Value::UInt16(2)},
            {kSubjectArea, Value::Array(CipVT_UInt16, {10, 20, 30})},
            {kMultiPicture, Value::Bytes({1, 2, 3, 4})},
        };
        // Added only on request, so the case without it can show that Reconcile resets an
        // orientation but does not create one.
        if (c.withOrientation) properties.push_back({kOrientation, Value::UInt16(6)});
        auto metadata = MakeMetadata(c.format, properties);
        ComPtr<CipEditOptions_i> options =
            ComPtr<CipEditOptions_i>::Adopt(ipHostNs::CreateEditOptions(c.flags));
        // The result is kOk whether or not anything was removed, so the checks below have to look
        // at the properties themselves.
        EXPECT_EQ(policy->Reconcile(nullptr, metadata.get(), options.get()), cip::kOk);
        for (const char16_t* path : kResolutionPaths) {
            EXPECT_EQ(metadata->Contains(path), !c.resolutionRemoved) << meridel_test::Narrow(path);
        }
        EXPECT_EQ(metadata->Contains(kMultiPicture), !c.multiPictureRemoved);
        // An empty optional stands for a property that is absent, so one comparison covers both
        // the value and its absence.
        EXPECT_EQ(metadata->Find(kOrientation), c.orientation);
    }
}

TEST_F(ReconcilerTest, ReconcileWithoutOptionsOrMetadataChangesNothing) {
    auto policy = meridel_test::MakeReconciler();
    // Both properties would be removed under flags 0x2, so their survival shows that null options
    // count as no flags at all.
    auto metadata = MakeMetadata(
        0x203, {{kFocalPlaneX, Value::URational(300, 1)}, {kMultiPicture, Value::Bytes({1})}});
    EXPECT_EQ(policy->Reconcile(nullptr, metadata.get(), nullptr), cip::kOk);
    EXPECT_TRUE(metadata->Contains(kFocalPlaneX));
    EXPECT_TRUE(metadata->Contains(kMultiPicture));
    auto options = ComPtr<CipEditOptions_i>::Adopt(ipHostNs::CreateEditOptions(0x2));
    // Null metadata is accepted here, unlike in CheckFormat and Encode, which answer kNullPointer.
    EXPECT_EQ(policy->Reconcile(nullptr, nullptr, options.get()), cip::kOk);
}

}  // namespace
}  // namespace policy_test
