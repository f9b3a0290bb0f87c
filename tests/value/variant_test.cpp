/*
 * Tests the variant, a value that carries a type word with either one element or an array.
 * AllTypes turns the typed setters and getters into one table of callables, so that a test can try
 * each setter against each getter. Other tests move whole values in and out through Put and Read
 * and compare them as Content. A global probe object counts the interface references taken on it,
 * and the fixture requires that count to be zero after each test. The failure tests limit the
 * number of allocations to show what a variant holds when a call runs out of memory.
 */
#include "value/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "allocation_failure.h"
#include "meridel/com_ptr.h"
#include "probe_object.h"
#include "support/leak_check.h"
#include "variant_content.h"

namespace {

using ipCOMNs::ComPtr;
using namespace value_test;
using V = CipVariant_i;

// Uses EXPECT because ASSERT needs a function that returns void. If creation fails, the returned
// pointer is null and the calling test goes on to use it.
ComPtr<CipVariant_i> NewVariant() {
    ComPtr<CipVariant_i> v;
    EXPECT_EQ(ipValueNs::CreateVariant(v.put()), cip::kOk);
    return v;
}

// The four typed operations of one base type, called with a sample value.
struct TypeAccess {
    const char* name;
    std::uint16_t base;
    // Each callable takes the variant as its argument and returns just the result code, which
    // hides the element type and lets one loop handle types with different signatures.
    std::function<CipResult(V*)> setScalar;
    std::function<CipResult(V*)> setArray;  // two elements
    std::function<CipResult(V*)> getScalar;
    std::function<CipResult(V*)> getArray;
};

// Binds four member functions to one element type T. The sample is captured by value; for strings
// and interfaces that is only the pointer, so what it points to must outlive the table.
template <class T>
TypeAccess Access(const char* name, std::uint16_t base, T sample, CipResult (V::*set)(T),
                  CipResult (V::*setArray)(const T*, std::uint32_t), CipResult (V::*get)(T*),
                  CipResult (V::*getArray)(const T**, std::uint32_t*)) {
    return TypeAccess{
        name,
        base,
        [=](V* v) { return (v->*set)(sample); },
        [=](V* v) {
            const T items[2] = {sample, sample};
            return (v->*setArray)(items, 2);
        },
        [=](V* v) {
            T out{};
            const CipResult rc = (v->*get)(&out);
            // The scalar interface getter hands out a reference that the caller must release, or
            // the probe's count would stay above zero and fail TearDown. The test must be made at
            // compile time, since the other element types have no Release to call.
            if constexpr (std::is_same_v<T, CipUnknown_i*>) {
                if (rc == cip::kOk) out->Release();  // the getter's new reference
            }
            return rc;
        },
        [=](V* v) {
            const T* items = nullptr;
            std::uint32_t count = 0;
            // Nothing is released here: array getters lend the variant's own storage, interface
            // pointers included.
            return (v->*getArray)(&items, &count);
        },
    };
}

// Shared by the tests in this file and never freed through Release, so a count left over from one
// test would carry into the next.
ProbeObject gProbe;

std::vector<TypeAccess> AllTypes() {
    CipUnknown_i* probe = &gProbe;
    const char16_t* text = u"x";
    // Several entries share a C++ type: int64 with srational, uint64 with urational, uint8 with
    // undefined. Only the base word tells them apart, so it must match the functions beside it.
    // The integer entries name T explicitly, because the literal 5 would otherwise be deduced as
    // int and clash with the setter's signature.
    return {
        Access("interface", CipVT_Interface, probe, &V::SetInterface, &V::SetInterfaceArray,
               &V::GetInterface, &V::GetInterfaceArray),
        Access("double", CipVT_Double, 1.5, &V::SetDouble, &V::SetDoubleArray, &V::GetDouble,
               &V::GetDoubleArray),
        Access("float", CipVT_Float, 1.5f, &V::SetFloat, &V::SetFloatArray, &V::GetFloat,
               &V::GetFloatArray),
        Access<std::int64_t>("srational", CipVT_SRational, 5, &V::SetSRational,
                             &V::SetSRationalArray, &V::GetSRational, &V::GetSRationalArray),
        Access<std::int32_t>("int32", CipVT_Int32, 5, &V::SetInt32, &V::SetInt32Array, &V::GetInt32,
                             &V::GetInt32Array),
        Access<std::int16_t>("int16", CipVT_Int16, 5, &V::SetInt16, &V::SetInt16Array, &V::GetInt16,
                             &V::GetInt16Array),
        Access<std::int8_t>("int8", CipVT_Int8, 5, &V::SetInt8, &V::SetInt8Array, &V::GetInt8,
                            &V::GetInt8Array),
        Access<std::uint64_t>("urational", CipVT_URational, 5, &V::SetURational,
                              &V::SetURationalArray, &V::GetURational, &V::GetURationalArray),
        Access<std::uint32_t>("uint32", CipVT_UInt32, 5, &V::SetUInt32, &V::SetUInt32Array,
                              &V::GetUInt32, &V::GetUInt32Array),
        Access<std::uint16_t>("uint16", CipVT_UInt16, 5, &V::SetUInt16, &V::SetUInt16Array,
                              &V::GetUInt16, &V::GetUInt16Array),
        Access("string", CipVT_String, text, &V::SetString, &V::SetStringArray, &V::GetString,
               &V::GetStringArray),
        Access<std::uint8_t>("uint8", CipVT_UInt8, 5, &V::SetUInt8, &V::SetUInt8Array, &V::GetUInt8,
                             &V::GetUInt8Array),
        Access<std::int64_t>("int64", CipVT_Int64, 5, &V::SetInt64, &V::SetInt64Array, &V::GetInt64,
                             &V::GetInt64Array),
        Access<std::uint64_t>("uint64", CipVT_UInt64, 5, &V::SetUInt64, &V::SetUInt64Array,
                              &V::GetUInt64, &V::GetUInt64Array),
        Access<std::uint8_t>("undefined", CipVT_Undefined, 5, &V::SetUndefined,
                             &V::SetUndefinedArray, &V::GetUndefined, &V::GetUndefinedArray),
    };
}

std::uint16_t TypeOf(V* v) {
    // Starts at a value no test expects, so a getter that succeeds without writing its output is
    // noticed.
    std::uint16_t type = 0xFFFF;
    EXPECT_EQ(v->GetType(&type), cip::kOk);
    return type;
}

std::uint32_t CountOf(V* v) {
    std::uint32_t count = 0xFFFFFFFF;
    EXPECT_EQ(v->GetCount(&count), cip::kOk);
    return count;
}

class VariantTest : public meridel_test::LeakCheckedTest {
  protected:
    // Runs after the test body has destroyed its local variants, so a count above zero means a
    // reference that was never given back.
    void TearDown() override {
        EXPECT_EQ(gProbe.references, 0u) << "references to the probe object left";
        LeakCheckedTest::TearDown();
    }
};

TEST_F(VariantTest, NewVariantIsEmptyAndRefusesEveryGetter) {
    auto v = NewVariant();
    EXPECT_EQ(TypeOf(v.get()), CipVT_Empty);
    EXPECT_EQ(CountOf(v.get()), 0u);
    for (const TypeAccess& t : AllTypes()) {
        // A getter of the wrong type answers kNullPointer, the same code as for a null argument.
        // The code alone therefore does not tell a caller which of the two went wrong.
        EXPECT_EQ(t.getScalar(v.get()), cip::kNullPointer) << t.name;
        EXPECT_EQ(t.getArray(v.get()), cip::kNullPointer) << t.name;
    }
}

// Every setter gives its exact type word; only the getter of exactly that word answers.
TEST_F(VariantTest, EachTypeAnswersOnlyItsOwnGetter) {
    // Both loops must walk this same vector, because the matching entry is recognised by its
    // address. A second call to AllTypes would give equal entries at other addresses, and no
    // getter would be expected to succeed.
    const std::vector<TypeAccess> types = AllTypes();
    auto v = NewVariant();
    for (const TypeAccess& set : types) {
        SCOPED_TRACE(set.name);
        // The variant is reused on purpose: each setter has to replace the value the previous
        // round left, whatever its type.
        ASSERT_EQ(set.setScalar(v.get()), cip::kOk);
        EXPECT_EQ(TypeOf(v.get()), set.base);
        EXPECT_EQ(CountOf(v.get()), 1u);
        for (const TypeAccess& get : types) {
            EXPECT_EQ(get.getScalar(v.get()), &get == &set ? cip::kOk : cip::kNullPointer)
                << "scalar getter " << get.name;
            EXPECT_EQ(get.getArray(v.get()), cip::kNullPointer) << "array getter " << get.name;
        }

        ASSERT_EQ(set.setArray(v.get()), cip::kOk);
        // An array's type word is the base word with the array flag added, so the scalar getter of
        // the same base type must refuse it.
        EXPECT_EQ(TypeOf(v.get()), CipVT_Array | set.base);
        EXPECT_EQ(CountOf(v.get()), 2u);
        for (const TypeAccess& get : types) {
            EXPECT_EQ(get.getScalar(v.get()), cip::kNullPointer) << "scalar getter " << get.name;
            EXPECT_EQ(get.getArray(v.get()), &get == &set ? cip::kOk : cip::kNullPointer)
                << "array getter " << get.name;
        }
    }
    EXPECT_EQ(v->Clear(), cip::kOk);
    EXPECT_EQ(TypeOf(v.get()), CipVT_Empty);
    EXPECT_EQ(CountOf(v.get()), 0u);
}

TEST_F(VariantTest, ValuesRoundTrip) {
    const std::vector<Content> values = {
        U8(0xFF),
        Undef(0x80),
        U16(7),
        U32(0xFFFFFFFF),
        URat(22, 10),
        U64(0xFFFFFFFFFFFFFFFF),
        I8(-128),
        I16(-2),
        I32(-70000),
        SRat(-1, 3),
        I64(INT64_MIN),
        Flt(0.1f),
        Dbl(-2.5e-300),
        Str(u""),
        Str(u"Caf\u00E9 \U0001F600"),
        Arr(CipVT_UInt16, {U16(1), U16(65535)}),
        Arr(CipVT_Double, {Dbl(1.0), Dbl(-0.0)}),
        Arr(CipVT_String, {Str(u"a"), Str(u""), Str(u"ccc")}),
        Arr(CipVT_UInt8, {}),
        Arr(CipVT_String, {}),
    };
    for (const Content& value : values) {
        auto v = NewVariant();
        ASSERT_EQ(Put(v.get(), value), cip::kOk) << ::testing::PrintToString(value);
        // Content compares floating-point values by their bits, so the -0.0 in the table must keep
        // its sign; an ordinary comparison would accept 0.0 as equal.
        EXPECT_EQ(Read(v.get()), value);
        // A scalar counts as 1. For an array the count is the number of stored elements, numbers
        // plus texts, so the two empty arrays give 0.
        EXPECT_EQ(CountOf(v.get()),
                  (value.type & CipVT_Array) != 0 ? value.numbers.size() + value.texts.size() : 1u);
    }
}

// A rational is one word, numerator high: 22/10 is 0x000000160000000A, never divided.
TEST_F(VariantTest, RationalIsOnePackedWord) {
    auto v = NewVariant();
    // 22 is 0x16 and 10 is 0x0A. Reducing the fraction to 11/5 would give 0x0000000B00000005 and
    // fail the comparison.
    ASSERT_EQ(v->SetURational(0x000000160000000AULL), cip::kOk);
    std::uint64_t word = 0;
    ASSERT_EQ(v->GetURational(&word), cip::kOk);
    EXPECT_EQ(word, 0x000000160000000AULL);
    // Checks the helper by itself: a packing error in URat would go unseen in the round trip,
    // where the same word is both written and expected.
    EXPECT_EQ(URat(22, 10).numbers[0], 0x000000160000000AULL);
}

TEST_F(VariantTest, NullArgumentsChangeNothing) {
    auto v = NewVariant();
    const char16_t* noText = nullptr;
    // The callables capture the variant and noText by reference and are valid only inside this
    // test. A null array is refused even with count 0, so an empty array has to be set through a
    // non-null pointer, as the next test does.
    const std::vector<std::pair<const char*, std::function<CipResult()>>> calls = {
        {"SetString", [&] { return v->SetString(nullptr); }},
        {"SetInterface", [&] { return v->SetInterface(nullptr); }},
        {"SetUInt8Array count 0", [&] { return v->SetUInt8Array(nullptr, 0); }},
        {"SetStringArray count 0", [&] { return v->SetStringArray(nullptr, 0); }},
        {"SetInterfaceArray", [&] { return v->SetInterfaceArray(nullptr, 1); }},
        {"SetStringArray null element", [&] { return v->SetStringArray(&noText, 1); }},
        {"GetType", [&] { return v->GetType(nullptr); }},
        {"GetCount", [&] { return v->GetCount(nullptr); }},
        {"GetUInt16", [&] { return v->GetUInt16(nullptr); }},
        {"GetUInt16Array items",
         [&] {
             std::uint32_t n = 0;
             return v->GetUInt16Array(nullptr, &n);
         }},
        {"GetUInt16Array count",
         [&] {
             const std::uint16_t* items = nullptr;
             return v->GetUInt16Array(&items, nullptr);
         }},
        {"CopyTo", [&] { return v->CopyTo(nullptr); }},
        {"Clone", [&] { return v->Clone(nullptr); }},
    };
    for (const auto& [name, call] : calls) {
        // Sets the value again before each call, so that one call which wrongly changes it does
        // not make the later ones fail too.
        ASSERT_EQ(v->SetUInt16(7), cip::kOk);
        EXPECT_EQ(call(), cip::kNullPointer) << name;
        EXPECT_EQ(Read(v.get()), U16(7)) << name;
    }
}

TEST_F(VariantTest, EmptyArraysStillHaveAType) {
    auto v = NewVariant();
    // Supplies a valid address for an array of length 0. The 9 must never show up in the variant.
    const std::uint8_t bytes[1] = {9};
    ASSERT_EQ(v->SetUInt8Array(bytes, 0), cip::kOk);
    EXPECT_EQ(TypeOf(v.get()), CipVT_Array | CipVT_UInt8);
    EXPECT_EQ(CountOf(v.get()), 0u);
    const std::uint8_t* items = nullptr;
    std::uint32_t count = 5;
    ASSERT_EQ(v->GetUInt8Array(&items, &count), cip::kOk);
    // The pointer to the items is not null although there are none, so callers must go by the
    // count and not by the pointer.
    EXPECT_NE(items, nullptr);
    EXPECT_EQ(count, 0u);

    const char16_t* const texts[1] = {u"unused"};
    ASSERT_EQ(v->SetStringArray(texts, 0), cip::kOk);
    EXPECT_EQ(TypeOf(v.get()), CipVT_Array | CipVT_String);
    EXPECT_EQ(CountOf(v.get()), 0u);
}

// Setters read their input before they release the old value.
TEST_F(VariantTest, SetFromItsOwnValue) {
    auto v = NewVariant();
    ASSERT_EQ(v->SetString(u"same text"), cip::kOk);
    const char16_t* own = nullptr;
    ASSERT_EQ(v->GetString(&own), cip::kOk);
    // The argument points into the text the variant is about to replace. Releasing the old text
    // first would copy from freed memory.
    ASSERT_EQ(v->SetString(own), cip::kOk);
    EXPECT_EQ(Read(v.get()), Str(u"same text"));

    ASSERT_EQ(Put(v.get(), Arr(CipVT_UInt16, {U16(1), U16(2), U16(3)})), cip::kOk);
    const std::uint16_t* items = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(v->GetUInt16Array(&items, &count), cip::kOk);
    // Starts at the second element, so the source lies inside the old array and not at its
    // beginning: {1, 2, 3} becomes {2, 3}.
    ASSERT_EQ(v->SetUInt16Array(items + 1, 2), cip::kOk);
    EXPECT_EQ(Read(v.get()), Arr(CipVT_UInt16, {U16(2), U16(3)}));

    ASSERT_EQ(Put(v.get(), Arr(CipVT_String, {Str(u"a"), Str(u"b")})), cip::kOk);
    const char16_t* const* texts = nullptr;
    ASSERT_EQ(v->GetStringArray(&texts, &count), cip::kOk);
    // Here both the pointer table and the texts it points to belong to the variant, so both must
    // last until the copy is made.
    ASSERT_EQ(v->SetStringArray(texts, count), cip::kOk);
    EXPECT_EQ(Read(v.get()), Arr(CipVT_String, {Str(u"a"), Str(u"b")}));
}

TEST_F(VariantTest, CopyToUsesTheDestinationsSetters) {
    auto empty = NewVariant();
    auto destination = NewVariant();
    ASSERT_EQ(destination->SetUInt16(5), cip::kOk);
    // Success does not mean that the destination now equals the source. A caller who wants an
    // exact copy must clear the destination first.
    EXPECT_EQ(empty->CopyTo(destination.get()), cip::kOk);
    EXPECT_EQ(Read(destination.get()), U16(5)) << "an empty source leaves the destination";

    auto source = NewVariant();
    ASSERT_EQ(Put(source.get(), Arr(CipVT_String, {Str(u"one"), Str(u"two")})), cip::kOk);
    ASSERT_EQ(source->CopyTo(destination.get()), cip::kOk);
    ASSERT_EQ(source->SetString(u"changed"), cip::kOk);
    EXPECT_EQ(Read(destination.get()), Arr(CipVT_String, {Str(u"one"), Str(u"two")}))
        << "strings are copied, not shared";

    // Copying a variant to itself hands its own elements to its own setter, so it relies on the
    // same order as setting from its own value.
    ASSERT_EQ(destination->CopyTo(destination.get()), cip::kOk);
    EXPECT_EQ(Read(destination.get()), Arr(CipVT_String, {Str(u"one"), Str(u"two")}));
}

TEST_F(VariantTest, CloneIsANewObjectSharingInterfaces) {
    auto v = NewVariant();
    ASSERT_EQ(v->SetInterface(&gProbe), cip::kOk);
    EXPECT_EQ(gProbe.references, 1u);
    const std::int32_t living = GetLivingObjectCount();
    {
        ComPtr<CipVariant_i> copy;
        // The clone takes its own reference on the interface, which brings the count from 1 to 2.
        // GetInterface below adds a third for the caller, released at once; the end of the block
        // destroys the clone and leaves 1.
        ASSERT_EQ(v->Clone(copy.put()), cip::kOk);
        EXPECT_NE(copy.get(), v.get());
        EXPECT_EQ(GetLivingObjectCount(), living + 1);
        EXPECT_EQ(gProbe.references, 2u);
        CipUnknown_i* held = nullptr;
        ASSERT_EQ(copy->GetInterface(&held), cip::kOk);
        EXPECT_EQ(held, &gProbe);
        held->Release();
    }
    EXPECT_EQ(gProbe.references, 1u);
    ASSERT_EQ(v->Clear(), cip::kOk);
}

TEST_F(VariantTest, InterfaceReferencesAreExact) {
    // Declared outside the block so that it outlives the variant, whose destruction still has to
    // release it.
    ProbeObject other;
    {
        auto v = NewVariant();
        ASSERT_EQ(v->SetInterface(&gProbe), cip::kOk);
        // Setting the object already held takes one reference and gives one back, so the count
        // stays at 1.
        ASSERT_EQ(v->SetInterface(&gProbe), cip::kOk);  // the held object again
        EXPECT_EQ(gProbe.references, 1u);
        ASSERT_EQ(v->SetInterface(&other), cip::kOk);
        EXPECT_EQ(gProbe.references, 0u);
        EXPECT_EQ(other.references, 1u);

        // Null elements are kept and skipped; an object listed twice holds two references.
        CipUnknown_i* const items[4] = {&gProbe, nullptr, &gProbe, &other};
        ASSERT_EQ(v->SetInterfaceArray(items, 4), cip::kOk);
        // The array lists the probe at index 0 and index 2, which makes two references; the null
        // at index 1 takes none but still counts as one of the four elements.
        EXPECT_EQ(gProbe.references, 2u);
        EXPECT_EQ(other.references, 1u);
        CipUnknown_i* const* held = nullptr;
        std::uint32_t count = 0;
        ASSERT_EQ(v->GetInterfaceArray(&held, &count), cip::kOk);
        ASSERT_EQ(count, 4u);
        EXPECT_EQ(held[1], nullptr);
        EXPECT_EQ(gProbe.references, 2u) << "the array getter lends, takes nothing";

        // The array passed in is the one being replaced. Each object's new references have to be
        // taken before the old ones go, or a real object held only here could be destroyed on the
        // way. The totals end where they began.
        ASSERT_EQ(v->SetInterfaceArray(held, count), cip::kOk);  // from its own elements
        EXPECT_EQ(gProbe.references, 2u);
        ASSERT_EQ(v->Clear(), cip::kOk);
        EXPECT_EQ(gProbe.references, 0u);
        EXPECT_EQ(other.references, 0u);

        // Left set on purpose, so that the end of the block, and not Clear, has to give the
        // references back.
        ASSERT_EQ(v->SetInterfaceArray(items, 4), cip::kOk);
    }
    // The last release clears the value.
    EXPECT_EQ(gProbe.references, 0u);
    EXPECT_EQ(other.references, 0u);
}

TEST_F(VariantTest, QueryInterfaceAnswersVariantAndUnknown) {
    auto v = NewVariant();
    for (const CipGuid& iid : {cip::kIidVariant, cip::kIidUnknown}) {
        void* out = nullptr;
        ASSERT_EQ(v->QueryInterface(iid, &out), cip::kOk);
        EXPECT_EQ(out, static_cast<void*>(v.get()));
        // QueryInterface added a reference, so this release leaves 1, the one owned by v.
        EXPECT_EQ(v->Release(), 1u);
    }
    void* out = &out;
    EXPECT_EQ(v->QueryInterface(cip::kIidStream, &out), cip::kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(v->QueryInterface(cip::kIidVariant, nullptr), cip::kNullPointer);
}

TEST_F(VariantTest, CreateVariantRefusesNullAndSurvivesAllocationFailure) {
    EXPECT_EQ(ipValueNs::CreateVariant(nullptr), cip::kNullPointer);
    const std::int32_t living = GetLivingObjectCount();
    // The pointer's own address serves as a recognisable value that is not null. A failed creation
    // must leave it alone, whereas a refused QueryInterface sets its output to null.
    CipVariant_i* out = reinterpret_cast<CipVariant_i*>(&out);
    CipResult rc;
    {
        AllocationFailure failure(0);
        rc = ipValueNs::CreateVariant(&out);
    }
    EXPECT_EQ(rc, cip::kOutOfMemory);
    EXPECT_EQ(out, reinterpret_cast<CipVariant_i*>(&out)) << "out pointer left untouched";
    EXPECT_EQ(GetLivingObjectCount(), living);
}

// Whatever allocation fails, the result is 0x80100040 and the variant holds its old value or
// (array setters) nothing.
TEST_F(VariantTest, AllocationFailureLeavesOldValueOrEmpty) {
    struct Case {
        const char* name;
        std::function<CipResult(V*)> set;
        Content expected;
        // False means that the old value must survive a failure, as with SetString. True also
        // accepts an empty variant, since an array setter may have dropped the old value before it
        // fails.
        bool emptyOnFailure;
    };
    // Inputs are built beforehand: nothing but the call under test may allocate.
    CipUnknown_i* const objects[2] = {&gProbe, nullptr};
    const std::uint16_t numbers[1] = {1};
    const char16_t* const texts[2] = {u"a", u"b"};
    const std::vector<Case> cases = {
        {"SetString", [](V* v) { return v->SetString(u"new"); }, Str(u"new"), false},
        {"SetUInt16Array", [&](V* v) { return v->SetUInt16Array(numbers, 1); },
         Arr(CipVT_UInt16, {U16(1)}), true},
        {"SetStringArray", [&](V* v) { return v->SetStringArray(texts, 2); },
         Arr(CipVT_String, {Str(u"a"), Str(u"b")}), true},
        {"SetInterfaceArray", [&](V* v) { return v->SetInterfaceArray(objects, 2); }, Empty(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = NewVariant();
        // Allows 0 allocations, then 1, then 2, until the setter finishes without being refused
        // one. A setter that makes two allocations thus fails in rounds 0 and 1 and succeeds in
        // round 2, so each of its failure points is tried without knowing their number beforehand.
        for (std::size_t allowed = 0;; ++allowed) {
            // Restores the old value each round, because a failed array setter may have left the
            // variant empty.
            ASSERT_EQ(v->SetString(u"old"), cip::kOk);
            CipResult rc;
            bool triggered;
            {
                AllocationFailure failure(allowed);
                rc = c.set(v.get());
                // Has to be read while the guard still exists. It tells a setter that never
                // reached its limit from one that was refused memory, whatever code the setter
                // returned.
                triggered = failure.triggered();
            }
            if (!triggered) {
                EXPECT_EQ(rc, cip::kOk);
                // An expected type of empty marks the interface case, whose result is not compared
                // here. It does not mean that the variant should be empty after success.
                if (c.expected.type != CipVT_Empty) {
                    EXPECT_EQ(Read(v.get()), c.expected);
                }
                break;
            }
            EXPECT_EQ(rc, cip::kOutOfMemory) << "failing allocation " << allowed;
            const Content now = Read(v.get());
            if (c.emptyOnFailure) {
                EXPECT_TRUE(now == Str(u"old") || now == Empty()) << ::testing::PrintToString(now);
            } else {
                EXPECT_EQ(now, Str(u"old"));
            }
            // The setter may fail after taking references for part of the array, and it must
            // return those before it reports the failure.
            EXPECT_EQ(gProbe.references, 0u) << "references taken were given back";
        }
        // After the round that succeeded, the interface case still holds the probe; clearing gives
        // that reference back.
        ASSERT_EQ(v->Clear(), cip::kOk);
    }
}

TEST_F(VariantTest, CloneFailureLeavesNoObject) {
    auto v = NewVariant();
    ASSERT_EQ(v->SetString(u"text"), cip::kOk);
    const std::int32_t living = GetLivingObjectCount();
    // The first allocation is the new variant, the second its copy of the text.
    for (std::size_t allowed = 0; allowed < 2; ++allowed) {
        // With 0 allowed the variant itself cannot be created. With 1 it exists but its text
        // cannot be copied, so Clone must destroy the half-made object and leave the output null.
        // The living count checks that in both rounds.
        CipVariant_i* copy = nullptr;
        CipResult rc;
        {
            AllocationFailure failure(allowed);
            rc = v->Clone(&copy);
        }
        EXPECT_EQ(rc, cip::kOutOfMemory);
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(GetLivingObjectCount(), living);
    }
}

}  // namespace
