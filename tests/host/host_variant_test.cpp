// The host's variant class behaves as the variant contract says, including the edge cases
// the library relies on (null arguments, exact-type getters, self-assignment, references).
#include <gtest/gtest.h>

#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "meridel_host/reference_host.h"
#include "support/builders.h"
#include "support/leak_check.h"

namespace {

using ipHostNs::Value;

// The current reference count of an object.
std::uint32_t RefCount(CipUnknown_i* object) {
    // The temporary reference makes the count readable: AddRef raises it by one and Release
    // returns what is left, so an object with two holders gives 2 and ends with 2. The object must
    // still be alive, since both calls go through it.
    object->AddRef();
    return object->Release();
}

// Gives each test one fresh, empty variant in v_. Tests that create further objects release them
// themselves.
class HostVariant : public meridel_test::LeakCheckedTest {
  protected:
    // The variant is created after the base class's set-up and released before its tear-down, so
    // it lives entirely inside the span the base class covers. Keep that nesting when adding
    // objects here.
    void SetUp() override {
        LeakCheckedTest::SetUp();
        v_ = ipHostNs::CreateHostVariant();
        ASSERT_NE(v_, nullptr);
    }
    // googletest runs TearDown even when an ASSERT in SetUp has failed, so v_ can still be null
    // here.
    void TearDown() override {
        if (v_ != nullptr) v_->Release();
        LeakCheckedTest::TearDown();
    }

    // A helper that returns a value cannot use ASSERT, so a failed call is recorded by EXPECT and
    // the starting 0xFFFF is returned.
    std::uint16_t Type() {
        std::uint16_t type = 0xFFFF;
        EXPECT_EQ(v_->GetType(&type), cip::kOk);
        return type;
    }
    // Starts at 0xFFFF so that a call that writes nothing cannot pass for the counts of 0, 1 or 3
    // that the tests expect.
    std::uint32_t Count() {
        std::uint32_t count = 0xFFFF;
        EXPECT_EQ(v_->GetCount(&count), cip::kOk);
        return count;
    }

    // Owned by the fixture with one reference, which TearDown gives back.
    CipVariant_i* v_ = nullptr;
};

// An empty variant still reports its type and count successfully; only the value getters refuse.
TEST_F(HostVariant, NewVariantIsEmptyAndRefusesEveryGetter) {
    EXPECT_EQ(Type(), CipVT_Empty);
    EXPECT_EQ(Count(), 0u);
    std::uint16_t u16 = 0;
    const char16_t* text = nullptr;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t n = 0;
    CipUnknown_i* object = nullptr;
    // The code for a value of the wrong type is the same as for a null output pointer, so a caller
    // cannot tell the two apart by the result alone.
    EXPECT_EQ(v_->GetUInt16(&u16), cip::kNullPointer);
    EXPECT_EQ(v_->GetString(&text), cip::kNullPointer);
    EXPECT_EQ(v_->GetUInt8Array(&bytes, &n), cip::kNullPointer);
    EXPECT_EQ(v_->GetInterface(&object), cip::kNullPointer);
    EXPECT_EQ(v_->GetType(nullptr), cip::kNullPointer);
}

// A getter must match both the element type and the shape of the value. The scalar 7 has a count
// of 1, yet it is neither served as a one-element array nor widened to 32 bits.
TEST_F(HostVariant, ScalarGettersNeedExactlyTheirType) {
    ASSERT_EQ(v_->SetUInt16(7), cip::kOk);
    EXPECT_EQ(Count(), 1u);
    std::uint16_t value = 0;
    EXPECT_EQ(v_->GetUInt16(&value), cip::kOk);
    EXPECT_EQ(value, 7);
    const std::uint16_t* items = nullptr;
    std::uint32_t n = 0;
    std::uint32_t wide = 0;
    EXPECT_EQ(v_->GetUInt16Array(&items, &n), cip::kNullPointer);
    EXPECT_EQ(v_->GetUInt32(&wide), cip::kNullPointer);
    EXPECT_EQ(v_->GetUInt16(nullptr), cip::kNullPointer);
}

// The pointer is checked even when the count is zero, so null is refused while a valid pointer
// with count 0 stores a typed, empty array. That differs from an empty variant, because the type
// keeps its array flag.
TEST_F(HostVariant, EmptyArraysNeedAPointerAndKeepABuffer) {
    EXPECT_EQ(v_->SetUInt8Array(nullptr, 0), cip::kNullPointer);
    // C++ has no zero-length arrays, so one unused element supplies the address.
    const std::uint8_t none[1] = {};
    ASSERT_EQ(v_->SetUInt8Array(none, 0), cip::kOk);
    EXPECT_EQ(Type(), CipVT_UInt8 | CipVT_Array);
    EXPECT_EQ(Count(), 0u);
    const std::uint8_t* items = nullptr;
    // Starts at 1 so that the 0 checked below must have been written by the getter.
    std::uint32_t n = 1;
    ASSERT_EQ(v_->GetUInt8Array(&items, &n), cip::kOk);
    EXPECT_NE(items, nullptr);
    EXPECT_EQ(n, 0u);

    const char16_t* const noTexts[1] = {u""};
    ASSERT_EQ(v_->SetStringArray(noTexts, 0), cip::kOk);
    EXPECT_EQ(Type(), CipVT_String | CipVT_Array);
    EXPECT_EQ(Count(), 0u);
}

TEST_F(HostVariant, RationalWordIsKeptAsGiven) {
    // The high half is 0x16, or 22, and the low half is 0x0A, or 10. The pair comes back as 22 and
    // 10, not reduced to 11 and 5.
    ASSERT_EQ(v_->SetURational(0x000000160000000AULL), cip::kOk);
    std::uint64_t word = 0;
    ASSERT_EQ(v_->GetURational(&word), cip::kOk);
    EXPECT_EQ(word, 0x000000160000000AULL);
    EXPECT_EQ(ipHostNs::ValueOf(v_), Value::URational(22, 10));
}

TEST_F(HostVariant, SetsFromItsOwnBuffers) {
    ASSERT_EQ(v_->SetString(u"Canon EOS 40D"), cip::kOk);
    const char16_t* own = nullptr;
    ASSERT_EQ(v_->GetString(&own), cip::kOk);
    // The source is the text the variant itself holds, so the setter has to copy it before letting
    // go of the old buffer. Afterwards own may be stale, which is why the text is fetched again.
    ASSERT_EQ(v_->SetString(own), cip::kOk);
    const char16_t* text = nullptr;
    ASSERT_EQ(v_->GetString(&text), cip::kOk);
    EXPECT_EQ(std::u16string(text), u"Canon EOS 40D");

    const std::uint16_t values[3] = {1, 2, 3};
    ASSERT_EQ(v_->SetUInt16Array(values, 3), cip::kOk);
    const std::uint16_t* items = nullptr;
    std::uint32_t n = 0;
    ASSERT_EQ(v_->GetUInt16Array(&items, &n), cip::kOk);
    // The source starts inside the current buffer: from {1, 2, 3}, skipping one element and taking
    // two must give {2, 3}.
    ASSERT_EQ(v_->SetUInt16Array(items + 1, 2), cip::kOk);
    EXPECT_EQ(ipHostNs::ValueOf(v_), Value::Array(CipVT_UInt16, {2, 3}));

    const char16_t* const texts[2] = {u"sea", u"sky"};
    ASSERT_EQ(v_->SetStringArray(texts, 2), cip::kOk);
    const char16_t* const* ownTexts = nullptr;
    ASSERT_EQ(v_->GetStringArray(&ownTexts, &n), cip::kOk);
    // Both levels belong to the variant here, the table of pointers and the texts behind it, so
    // neither may go before the new copy is complete.
    ASSERT_EQ(v_->SetStringArray(ownTexts, n), cip::kOk);
    EXPECT_EQ(ipHostNs::ValueOf(v_), Value::StringArray({u"sea", u"sky"}));
}

TEST_F(HostVariant, RefusesNullTextsAndKeepsTheOldValue) {
    ASSERT_EQ(v_->SetUInt32(5), cip::kOk);
    EXPECT_EQ(v_->SetString(nullptr), cip::kNullPointer);
    // The null comes after a good text, so a setter that replaced its value while walking the list
    // would already have lost the 5.
    const char16_t* const texts[2] = {u"a", nullptr};
    EXPECT_EQ(v_->SetStringArray(texts, 2), cip::kNullPointer);
    EXPECT_EQ(v_->SetInterface(nullptr), cip::kNullPointer);
    EXPECT_EQ(ipHostNs::ValueOf(v_), Value::UInt32(5));
}

TEST_F(HostVariant, CopyFromEmptyLeavesTheDestination) {
    CipVariant_i* destination = ipHostNs::CreateHostVariant();
    ASSERT_EQ(destination->SetUInt32(5), cip::kOk);
    // Copying from an empty variant succeeds but changes nothing, so it cannot be used to clear a
    // destination.
    EXPECT_EQ(v_->CopyTo(destination), cip::kOk);
    EXPECT_EQ(ipHostNs::ValueOf(destination), Value::UInt32(5));
    EXPECT_EQ(v_->CopyTo(nullptr), cip::kNullPointer);
    destination->Release();
}

// The count goes from 1 at creation to 2 when stored, 3 with the clone and 4 with the fetched
// pointer, then back to 1 once each holder lets go.
TEST_F(HostVariant, InterfaceValuesHoldOneReference) {
    CipUnknown_i* object = ipHostNs::CreateEditOptions(0);
    ASSERT_EQ(RefCount(object), 1u);
    ASSERT_EQ(v_->SetInterface(object), cip::kOk);
    EXPECT_EQ(RefCount(object), 2u);
    ASSERT_EQ(v_->SetInterface(object), cip::kOk);  // the object it already holds
    EXPECT_EQ(RefCount(object), 2u);

    CipVariant_i* clone = nullptr;
    ASSERT_EQ(v_->Clone(&clone), cip::kOk);
    EXPECT_EQ(RefCount(object), 3u);
    CipUnknown_i* got = nullptr;
    // The getter adds a reference for the caller, who must release it.
    ASSERT_EQ(clone->GetInterface(&got), cip::kOk);
    EXPECT_EQ(got, object);
    EXPECT_EQ(RefCount(object), 4u);
    got->Release();
    clone->Release();
    EXPECT_EQ(v_->Clear(), cip::kOk);
    EXPECT_EQ(RefCount(object), 1u);
    object->Release();
}

TEST_F(HostVariant, ClearReleasesOnlyTheNonNullElements) {
    CipUnknown_i* first = ipHostNs::CreateEditOptions(0);
    CipUnknown_i* second = ipHostNs::CreateEditOptions(0);
    // Unlike the single setter, the array setter accepts a null element. It counts towards the
    // three elements but holds no reference, so Clear has to skip it.
    CipUnknown_i* const items[3] = {first, nullptr, second};
    ASSERT_EQ(v_->SetInterfaceArray(items, 3), cip::kOk);
    EXPECT_EQ(RefCount(first), 2u);
    EXPECT_EQ(Count(), 3u);
    EXPECT_EQ(v_->Clear(), cip::kOk);
    EXPECT_EQ(Type(), CipVT_Empty);
    EXPECT_EQ(RefCount(first), 1u);
    EXPECT_EQ(RefCount(second), 1u);
    first->Release();
    second->Release();
}

TEST_F(HostVariant, AnswersOnlyItsInterfaces) {
    void* out = nullptr;
    ASSERT_EQ(v_->QueryInterface(cip::kIidVariant, &out), cip::kOk);
    EXPECT_EQ(out, v_);
    // Each successful query adds a reference, given back through the interface type that was asked
    // for.
    static_cast<CipVariant_i*>(out)->Release();
    ASSERT_EQ(v_->QueryInterface(cip::kIidUnknown, &out), cip::kOk);
    EXPECT_EQ(out, v_);
    static_cast<CipUnknown_i*>(out)->Release();
    // At this point out still holds the pointer from the previous query, so the null checked next
    // shows that a failed query overwrites it.
    EXPECT_EQ(v_->QueryInterface(cip::kIidStream, &out), cip::kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(v_->QueryInterface(cip::kIidVariant, nullptr), cip::kNullPointer);
}

// Every type goes into a variant, through CopyTo into a second one, and back out unchanged.
class VariantTransfer : public meridel_test::LeakCheckedTestWithParam<Value> {};

// The type is compared as well as the value, so a copy that kept the numbers but changed their
// type would fail.
TEST_P(VariantTransfer, RoundTripsThroughCopyTo) {
    CipVariant_i* first = ipHostNs::CreateHostVariant();
    CipVariant_i* second = ipHostNs::CreateHostVariant();
    ASSERT_EQ(ipHostNs::AssignTo(first, GetParam()), cip::kOk);
    ASSERT_EQ(first->CopyTo(second), cip::kOk);
    std::uint16_t type = 0;
    ASSERT_EQ(second->GetType(&type), cip::kOk);
    EXPECT_EQ(type, GetParam().type());
    EXPECT_EQ(ipHostNs::ValueOf(second), GetParam()) << ipHostNs::ValueOf(second).describe();
    first->Release();
    second->Release();
}

// Signed values are passed as 64-bit patterns, so -5 goes in as 0xFFFFFFFFFFFFFFFB and must come
// back as the same Int8. The list also covers values with the top bit set, a text outside ASCII,
// an empty text inside an array, and empty arrays, which must keep their type.
INSTANTIATE_TEST_SUITE_P(
    Types, VariantTransfer,
    ::testing::Values(Value::UInt8(200), Value::Scalar(CipVT_Int8, static_cast<std::uint64_t>(-5)),
                      Value::Scalar(CipVT_Undefined, 0x7F), Value::UInt16(0xBEEF), Value::Int16(-2),
                      Value::UInt32(0xFFFFFFFF), Value::Int32(-70000),
                      Value::Scalar(CipVT_UInt64, 0x0123456789ABCDEFULL),
                      Value::Scalar(CipVT_Int64, static_cast<std::uint64_t>(-1)),
                      Value::Float(1.5f), Value::Double(-0.25), Value::URational(313, 1000),
                      Value::SRational(-1, 3), Value::String(u"Köln"),
                      Value::Array(CipVT_UInt16, {1, 2, 65535}),
                      Value::Array(CipVT_Int32, {static_cast<std::uint64_t>(-1), 7}),
                      Value::Array(CipVT_URational, {0x0000002300000001ULL, 0x0000001800000001ULL}),
                      Value::Array(CipVT_Double, {}), Value::Bytes({0xFF, 0xD8, 0xFF, 0xE0}),
                      Value::Array(CipVT_UInt8, {1, 2}), Value::StringArray({u"a", u"", u"c"}),
                      Value::StringArray({})));

}  // namespace
