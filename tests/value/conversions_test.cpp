/*
 * Checks the conversion of a variant from one type to another, by result code and by what the
 * variant holds afterwards. Most cases are rows of a table: a content is put into a fresh variant,
 * the type is changed in place, and the content is read back and compared, on failure too.
 * Separate tests cover what a row cannot express: a null variant, reference counts of interfaces,
 * a variant of the host, getters and setters that fail, and an allocator that gives out at each
 * step in turn. Failures are armed only around the conversion, since filling and reading a variant
 * may allocate too.
 */
#include "value/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "allocation_failure.h"
#include "meridel/com_ptr.h"
#include "meridel_host/reference_host.h"
#include "probe_object.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "value/variant.h"
#include "variant_content.h"

namespace {

using ipCOMNs::ComPtr;
using meridel_test::PrintTo;
using namespace value_test;

// The operands of | are promoted to int, so the result is cast back to the 16 bits of a type code.
// The function is constexpr and serves the table below as well as the tests.
constexpr std::uint16_t ArrayOf(std::uint16_t base) {
    return static_cast<std::uint16_t>(CipVT_Array | base);
}

// EXPECT is used because ASSERT returns without a value and cannot stand in a function that
// returns one. On failure the caller goes on with whatever the pointer holds.
ComPtr<CipVariant_i> NewVariant() {
    ComPtr<CipVariant_i> v;
    EXPECT_EQ(ipValueNs::CreateVariant(v.put()), cip::kOk);
    return v;
}

// One row: put source, convert to target, expect the code and the content.
struct ConversionCase {
    const char* name;
    Content source;
    // A bare type code or one with the array bit. Further bits do not take part: 0x2004 acts as
    // the type 4, UInt32.
    std::uint16_t target;
    CipResult code;
    // What the variant holds after the call, whatever the code. For refused conversions this is
    // mostly the source again, but a scalar sent to an interface array is left as a one-element
    // array of its own type, because that step comes first and is not undone.
    Content expected;
};

// The result for text beyond the range of a double: "1e400" gives the largest finite value and not
// infinity, as stream extraction does.
constexpr double kDoubleMax = std::numeric_limits<double>::max();
// The same limit for text read as float. A double too large for a float becomes infinite instead,
// so the two paths differ: the text "1e39" gives this value, the number 1e300 gives infinity.
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Integers keep their low bits: 70000 - 65536 = 4464. Text saturates at the type it is read as, so
// "70000" gives 65535 as UInt16. The 8-bit types are read as 16 bits first, so "300" gives 300 -
// 256 = 44 and "200" gives -56 as Int8. A rational counts as one 64-bit number with the numerator
// on top: 22 * 4294967296 + 10 = 94489280522. By the same rule the text "+7" becomes 0 over 7.
const ConversionCase kCases[] = {
    // Decisions before any conversion.
    {"SameTypeNothingDone", U16(7), CipVT_UInt16, cip::kNothingDone, U16(7)},
    {"SameArrayTypeNothingDone", Arr(CipVT_UInt16, {U16(1)}), ArrayOf(CipVT_UInt16),
     cip::kNothingDone, Arr(CipVT_UInt16, {U16(1)})},
    {"EmptyUnsupported", Empty(), CipVT_UInt16, cip::kTypeMismatch, Empty()},
    {"EmptyToArrayUnsupported", Empty(), ArrayOf(CipVT_UInt16), cip::kTypeMismatch, Empty()},
    {"ArrayNeverBecomesScalar", Arr(CipVT_UInt16, {U16(1)}), CipVT_UInt16, cip::kTypeMismatch,
     Arr(CipVT_UInt16, {U16(1)})},
    {"ArrayNeverBecomesOtherScalar", Arr(CipVT_UInt16, {U16(1)}), CipVT_UInt32, cip::kTypeMismatch,
     Arr(CipVT_UInt16, {U16(1)})},
    {"ScalarToItsOwnArray", U16(7), ArrayOf(CipVT_UInt16), cip::kOk, Arr(CipVT_UInt16, {U16(7)})},
    {"ScalarToTextArray", U16(7), ArrayOf(CipVT_String), cip::kOk, Arr(CipVT_String, {Str(u"7")})},
    {"TextToTextArray", Str(u"abc"), ArrayOf(CipVT_String), cip::kOk,
     Arr(CipVT_String, {Str(u"abc")})},
    {"ToInterfaceArrayStaysOneElementArray", U16(3), ArrayOf(CipVT_Interface), cip::kTypeMismatch,
     Arr(CipVT_UInt16, {U16(3)})},
    {"TargetEmpty", U16(7), CipVT_Empty, cip::kTypeMismatch, U16(7)},
    {"TargetInterface", U16(7), CipVT_Interface, cip::kTypeMismatch, U16(7)},
    {"TargetAboveInt64", U16(7), 16, cip::kTypeMismatch, U16(7)},
    {"TargetsOtherBitsIgnored", U16(7), 0x2004, cip::kOk, U32(7)},

    // Integer to integer: own signedness, then the low bits.
    {"UInt32ToUInt16LowBits", U32(70000), CipVT_UInt16, cip::kOk, U16(4464)},
    {"Int16ToUInt32SignExtends", I16(-1), CipVT_UInt32, cip::kOk, U32(4294967295u)},
    {"UInt16ToInt16", U16(65535), CipVT_Int16, cip::kOk, I16(-1)},
    {"UInt8ToInt8", U8(200), CipVT_Int8, cip::kOk, I8(-56)},
    {"Int8ToUInt64", I8(-1), CipVT_UInt64, cip::kOk, U64(0xFFFFFFFFFFFFFFFF)},
    {"UInt64ToInt32", U64(0xFFFFFFFFFFFFFFFF), CipVT_Int32, cip::kOk, I32(-1)},
    {"URationalIsItsWholeWord", URat(22, 10), CipVT_UInt64, cip::kOk, U64(94489280522)},
    {"SRationalIsItsWholeWord", SRat(-1, 1), CipVT_Int64, cip::kOk,
     I64(static_cast<std::int64_t>(0xFFFFFFFF00000001))},
    {"UInt8ToUndefined", U8(9), CipVT_Undefined, cip::kOk, Undef(9)},
    {"UInt64ToDoubleNearest", U64(0xFFFFFFFFFFFFFFFF), CipVT_Double, cip::kOk,
     Dbl(18446744073709551616.0)},
    {"Int32ToFloat", I32(-7), CipVT_Float, cip::kOk, Flt(-7.0f)},
    {"UInt64ToDoubleRounds", U64((1ULL << 53) + 1), CipVT_Double, cip::kOk, Dbl(0x1p53)},

    // Floating to integer: truncation toward zero; outside the range, the nearest limit.
    {"DoubleToInt32Truncates", Dbl(2.5), CipVT_Int32, cip::kOk, I32(2)},
    {"NegativeDoubleToInt32Truncates", Dbl(-2.5), CipVT_Int32, cip::kOk, I32(-2)},
    {"DoubleToInt16Truncates", Dbl(-2.7), CipVT_Int16, cip::kOk, I16(-2)},
    {"DoubleToUInt8Truncates", Dbl(2.9), CipVT_UInt8, cip::kOk, U8(2)},
    {"FloatToUInt16Truncates", Flt(3.99f), CipVT_UInt16, cip::kOk, U16(3)},
    {"DoubleAboveInt32Saturates", Dbl(1e10), CipVT_Int32, cip::kOk, I32(INT32_MAX)},
    {"NegativeDoubleToUnsignedSaturates", Dbl(-1.0), CipVT_UInt16, cip::kOk, U16(0)},
    {"NaNToUInt32GivesZero", Dbl(std::nan("")), CipVT_UInt32, cip::kOk, U32(0)},
    {"MinusInfinityToInt64", Dbl(-kInfinity), CipVT_Int64, cip::kOk, I64(INT64_MIN)},
    {"HugeDoubleToUInt64", Dbl(1e30), CipVT_UInt64, cip::kOk, U64(0xFFFFFFFFFFFFFFFF)},
    {"FloatToDoubleExact", Flt(0.1f), CipVT_Double, cip::kOk, Dbl(static_cast<double>(0.1f))},
    {"DoubleToFloatNearest", Dbl(0.1), CipVT_Float, cip::kOk, Flt(0.1f)},
    {"HugeDoubleToFloatIsInfinite", Dbl(1e300), CipVT_Float, cip::kOk,
     Flt(std::numeric_limits<float>::infinity())},

    // Number to text: the stream insertion's defaults.
    {"UInt8ToTextIsANumber", U8(200), CipVT_String, cip::kOk, Str(u"200")},
    {"UndefinedToTextIsANumber", Undef(65), CipVT_String, cip::kOk, Str(u"65")},
    {"Int8ToText", I8(-5), CipVT_String, cip::kOk, Str(u"-5")},
    {"FloatToText", Flt(2.2f), CipVT_String, cip::kOk, Str(u"2.2")},
    {"FloatTenthToText", Flt(0.1f), CipVT_String, cip::kOk, Str(u"0.1")},
    {"DoubleSmallFixed", Dbl(0.0001), CipVT_String, cip::kOk, Str(u"0.0001")},
    {"DoubleSmallScientific", Dbl(0.00001), CipVT_String, cip::kOk, Str(u"1e-05")},
    {"DoubleSixDigitsFixed", Dbl(123456.0), CipVT_String, cip::kOk, Str(u"123456")},
    {"DoubleSevenDigitsScientific", Dbl(1234567.0), CipVT_String, cip::kOk, Str(u"1.23457e+06")},
    {"DoubleNegativeZero", Dbl(-0.0), CipVT_String, cip::kOk, Str(u"-0")},
    {"DoubleInfinity", Dbl(kInfinity), CipVT_String, cip::kOk, Str(u"inf")},
    {"URationalToText", URat(22, 10), CipVT_String, cip::kOk, Str(u"94489280522")},
    {"Int64MinToText", I64(INT64_MIN), CipVT_String, cip::kOk, Str(u"-9223372036854775808")},
    {"UInt64MaxToText", U64(0xFFFFFFFFFFFFFFFF), CipVT_String, cip::kOk,
     Str(u"18446744073709551615")},

    // Text to number: the stream extraction, its failure state ignored.
    {"TextToUInt32", Str(u"12"), CipVT_UInt32, cip::kOk, U32(12)},
    {"NoNumberGivesZero", Str(u"abc"), CipVT_UInt32, cip::kOk, U32(0)},
    {"MinusOneToInt8", Str(u"-1"), CipVT_Int8, cip::kOk, I8(-1)},
    {"MinusOneToUInt16Wraps", Str(u"-1"), CipVT_UInt16, cip::kOk, U16(65535)},
    {"MinusOneToUInt8Wraps", Str(u"-1"), CipVT_UInt8, cip::kOk, U8(255)},
    {"MinusOneToUInt32Wraps", Str(u"-1"), CipVT_UInt32, cip::kOk, U32(4294967295u)},
    {"TrailingLettersStop", Str(u"12abc"), CipVT_UInt32, cip::kOk, U32(12)},
    {"OverflowToUInt16Saturates", Str(u"70000"), CipVT_UInt16, cip::kOk, U16(65535)},
    {"OverflowToInt16Saturates", Str(u"70000"), CipVT_Int16, cip::kOk, I16(32767)},
    {"UnderflowToInt16Saturates", Str(u"-70000"), CipVT_Int16, cip::kOk, I16(-32768)},
    {"ReadAs16BitThenLowByte", Str(u"300"), CipVT_UInt8, cip::kOk, U8(44)},
    {"ReadAsInt16ThenLowByte", Str(u"200"), CipVT_Int8, cip::kOk, I8(-56)},
    {"EmptyTextGivesZero", Str(u""), CipVT_Int32, cip::kOk, I32(0)},
    {"LeadingSpaceSkipped", Str(u" \t\n42"), CipVT_Int32, cip::kOk, I32(42)},
    {"IntegerStopsAtPoint", Str(u"3.7"), CipVT_Int32, cip::kOk, I32(3)},
    {"NoHexadecimal", Str(u"0x1F"), CipVT_UInt32, cip::kOk, U32(0)},
    {"Int64Saturates", Str(u"99999999999999999999"), CipVT_Int64, cip::kOk, I64(INT64_MAX)},
    {"UInt64Saturates", Str(u"99999999999999999999"), CipVT_UInt64, cip::kOk,
     U64(0xFFFFFFFFFFFFFFFF)},
    {"PlusSignToURational", Str(u"+7"), CipVT_URational, cip::kOk, URat(0, 7)},
    {"DanglingExponentGivesZero", Str(u"1e"), CipVT_Double, cip::kOk, Dbl(0)},
    {"ExponentThenLetters", Str(u"1.5e3x"), CipVT_Double, cip::kOk, Dbl(1500)},
    {"DoubleOverflowGivesMax", Str(u"1e400"), CipVT_Double, cip::kOk, Dbl(kDoubleMax)},
    {"DoubleNegativeOverflow", Str(u"-1e400"), CipVT_Double, cip::kOk, Dbl(-kDoubleMax)},
    {"DoubleUnderflowGivesZero", Str(u"1e-400"), CipVT_Double, cip::kOk, Dbl(0)},
    {"FloatOverflowGivesMax", Str(u"1e39"), CipVT_Float, cip::kOk, Flt(kFloatMax)},
    {"TextToFloat", Str(u"2.5"), CipVT_Float, cip::kOk, Flt(2.5f)},
    {"NonAsciiStopsANumber", Str(u"5\u00B2"), CipVT_Int32, cip::kOk, I32(5)},
    {"NoBreakSpaceIsNotSpace", Str(u"\u00A05"), CipVT_Int32, cip::kOk, I32(0)},

    // Arrays, element by element.
    {"TextArrayToUInt32Array", Arr(CipVT_String, {Str(u"1"), Str(u"2"), Str(u"3")}),
     ArrayOf(CipVT_UInt32), cip::kOk, Arr(CipVT_UInt32, {U32(1), U32(2), U32(3)})},
    {"TextArrayElementsReadAlone", Arr(CipVT_String, {Str(u"-1"), Str(u"x"), Str(u"7 ")}),
     ArrayOf(CipVT_UInt16), cip::kOk, Arr(CipVT_UInt16, {U16(65535), U16(0), U16(7)})},
    {"EmptyArrayToTextArray", Arr(CipVT_UInt16, {}), ArrayOf(CipVT_String), cip::kOk,
     Arr(CipVT_String, {})},
    {"EmptyArrayToUInt32Array", Arr(CipVT_UInt16, {}), ArrayOf(CipVT_UInt32), cip::kOk,
     Arr(CipVT_UInt32, {})},
    {"EmptyTextArrayToFloatArray", Arr(CipVT_String, {}), ArrayOf(CipVT_Float), cip::kOk,
     Arr(CipVT_Float, {})},
    {"UInt16ArrayToUInt8Array", Arr(CipVT_UInt16, {U16(1), U16(300)}), ArrayOf(CipVT_UInt8),
     cip::kOk, Arr(CipVT_UInt8, {U8(1), U8(44)})},
    {"Int16ArrayToTextArray", Arr(CipVT_Int16, {I16(-1), I16(2)}), ArrayOf(CipVT_String), cip::kOk,
     Arr(CipVT_String, {Str(u"-1"), Str(u"2")})},
    {"DoubleArrayToInt32Array", Arr(CipVT_Double, {Dbl(2.5), Dbl(-2.5)}), ArrayOf(CipVT_Int32),
     cip::kOk, Arr(CipVT_Int32, {I32(2), I32(-2)})},
    {"FloatArrayToDoubleArray", Arr(CipVT_Float, {Flt(0.5f)}), ArrayOf(CipVT_Double), cip::kOk,
     Arr(CipVT_Double, {Dbl(0.5)})},
    {"URationalArrayToTextArray", Arr(CipVT_URational, {URat(22, 10)}), ArrayOf(CipVT_String),
     cip::kOk, Arr(CipVT_String, {Str(u"94489280522")})},
    {"UndefinedArrayToUInt8Array", Arr(CipVT_Undefined, {Undef(7)}), ArrayOf(CipVT_UInt8), cip::kOk,
     Arr(CipVT_UInt8, {U8(7)})},
    {"TextScalarToNumberArray", Str(u"12"), ArrayOf(CipVT_Int16), cip::kOk,
     Arr(CipVT_Int16, {I16(12)})},
};

class ConversionTableTest : public meridel_test::LeakCheckedTestWithParam<ConversionCase> {};

TEST_P(ConversionTableTest, Converts) {
    const ConversionCase& c = GetParam();
    auto v = NewVariant();
    // Asserted, because a variant that was not filled would make the two checks below meaningless.
    ASSERT_EQ(Put(v.get(), c.source), cip::kOk);
    EXPECT_EQ(ipValueNs::ChangeVariantType(v.get(), c.target), c.code);
    // Also compared when the code reports a refusal, so a conversion that fails but damages the
    // value is caught.
    EXPECT_EQ(Read(v.get()), c.expected);
}

// ValuesIn copies the rows, and each becomes a test of its own. The generated names must differ
// from row to row, as GoogleTest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(Table, ConversionTableTest, ::testing::ValuesIn(kCases),
                         meridel_test::CaseName());

class ConversionTest : public meridel_test::LeakCheckedTest {};

TEST_F(ConversionTest, NullVariant) {
    EXPECT_EQ(ipValueNs::ChangeVariantType(nullptr, CipVT_UInt16), cip::kNullPointer);
}

// An interface is refused as a source both alone and in an array, even when the target is an array
// of interfaces. The reference count shows that the refused conversions neither leak a reference
// nor drop one.
TEST_F(ConversionTest, InterfacesAreNeverConverted) {
    // Lives on the stack and is declared outside the inner block, so it is still there when the
    // variant releases its reference.
    ProbeObject probe;
    {
        auto v = NewVariant();
        ASSERT_EQ(v->SetInterface(&probe), cip::kOk);
        EXPECT_EQ(ipValueNs::ChangeVariantType(v.get(), CipVT_String), cip::kTypeMismatch);
        EXPECT_EQ(ipValueNs::ChangeVariantType(v.get(), ArrayOf(CipVT_Interface)),
                  cip::kTypeMismatch);
        CipUnknown_i* const items[1] = {&probe};
        // Replaces the single interface by an array holding the same object. The old reference has
        // to be given back, which is why the count below is 1 and not 2.
        ASSERT_EQ(v->SetInterfaceArray(items, 1), cip::kOk);
        EXPECT_EQ(ipValueNs::ChangeVariantType(v.get(), ArrayOf(CipVT_UInt32)), cip::kTypeMismatch);
        EXPECT_EQ(probe.references, 1u);
    }
    // The block has ended and the variant is gone, so a count above 0 would be a reference lost in
    // a conversion.
    EXPECT_EQ(probe.references, 0u);
}

// The conversion goes through the interface only, so the host's variant converts as well.
TEST_F(ConversionTest, ConvertsTheHostsVariant) {
    auto v = ComPtr<CipVariant_i>::Adopt(ipHostNs::CreateHostVariant());
    ASSERT_TRUE(v);
    ASSERT_EQ(Put(v.get(), Arr(CipVT_String, {Str(u"4"), Str(u"-2")})), cip::kOk);
    EXPECT_EQ(ipValueNs::ChangeVariantType(v.get(), ArrayOf(CipVT_Int8)), cip::kOk);
    EXPECT_EQ(Read(v.get()), Arr(CipVT_Int8, {I8(4), I8(-2)}));
    // The same variant is used again: the setter replaces the array by a scalar. The conversion
    // that follows then has both steps to do, from scalar to array and from number to text.
    ASSERT_EQ(v->SetUInt16(7), cip::kOk);
    EXPECT_EQ(ipValueNs::ChangeVariantType(v.get(), ArrayOf(CipVT_String)), cip::kOk);
    EXPECT_EQ(Read(v.get()), Arr(CipVT_String, {Str(u"7")}));
}

// A code of its own, so that getting it back shows that the conversion passed on the result of the
// getter or setter instead of replacing it.
constexpr CipResult kRefused = static_cast<CipResult>(0x88770005);

// A variant whose UInt8 getter and UInt32 setter fail.
class RefusingVariant : public ipValueNs::CipVariant {
  public:
    // Blocks the reading side: a UInt8 value can be stored but not fetched.
    CipResult GetUInt8(std::uint8_t*) override { return kRefused; }
    // Blocks the writing side and stores nothing, so the earlier value stays. Everything else is
    // inherited and works as usual.
    CipResult SetUInt32(std::uint32_t) override { return kRefused; }
};

TEST_F(ConversionTest, FailingGettersAndSettersArePassedOn) {
    ComPtr<CipVariant_i> v;
    ASSERT_EQ(ipCOMNs::CreateInstance<RefusingVariant>(cip::kIidVariant, v.putVoid()), cip::kOk);
    ASSERT_EQ(v->SetUInt8(1), cip::kOk);
    EXPECT_EQ(ipValueNs::ChangeVariantType(v.get(), CipVT_UInt16), kRefused);
    // The array target fails on the same getter, since the scalar must be read before it can be
    // wrapped. No one-element array is left behind here.
    EXPECT_EQ(ipValueNs::ChangeVariantType(v.get(), ArrayOf(CipVT_UInt16)), kRefused);
    std::uint16_t type = 0;
    // The type is asked for instead of the content, because the value could only be fetched
    // through the getter that refuses.
    ASSERT_EQ(v->GetType(&type), cip::kOk);
    EXPECT_EQ(type, CipVT_UInt8) << "value unchanged";

    ASSERT_EQ(v->SetUInt16(7), cip::kOk);
    // Here the read of the 7 succeeds and the failure comes when the result is written back, which
    // must leave the UInt16 in place.
    EXPECT_EQ(ipValueNs::ChangeVariantType(v.get(), CipVT_UInt32), kRefused);
    EXPECT_EQ(Read(v.get()), U16(7));
}

// Whatever allocation fails, the code is 0x80100040 and the variant holds its old value, the
// one-element array of its old value, or (an array setter failed) nothing.
TEST_F(ConversionTest, AllocationFailureAtEveryStep) {
    // The rows take different routes: array to array of numbers, to text and from text, a scalar
    // wrapped and then converted, and single values in both directions between text and double.
    const struct {
        Content source;
        std::uint16_t target;
        Content expected;
    } cases[] = {
        {Arr(CipVT_UInt16, {U16(1), U16(2)}), ArrayOf(CipVT_UInt32),
         Arr(CipVT_UInt32, {U32(1), U32(2)})},
        {Arr(CipVT_UInt16, {U16(1), U16(2)}), ArrayOf(CipVT_String),
         Arr(CipVT_String, {Str(u"1"), Str(u"2")})},
        {Arr(CipVT_String, {Str(u"1"), Str(u"2")}), ArrayOf(CipVT_Double),
         Arr(CipVT_Double, {Dbl(1), Dbl(2)})},
        {U16(7), ArrayOf(CipVT_String), Arr(CipVT_String, {Str(u"7")})},
        {Str(u"1234567890123.500000"), CipVT_Double, Dbl(1234567890123.5)},
        {Dbl(2.5), CipVT_String, Str(u"2.5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.source));
        auto v = NewVariant();
        // The state between wrapping a scalar and converting its element: the same content with
        // the array bit added. For a source that is an array already the bit is set, and this
        // equals the source.
        Content oneElement = c.source;
        oneElement.type |= CipVT_Array;
        // Allows 0 allocations, then 1, then 2, and so on, so each allocation of the conversion is
        // the first to fail in one pass. The loop has no bound of its own; it ends when a pass
        // needs no more allocations than it was allowed.
        for (std::size_t allowed = 0;; ++allowed) {
            // Filled again in each pass, as the failed one before may have left another state, and
            // done before the allocator is armed so that it cannot fail itself.
            ASSERT_EQ(Put(v.get(), c.source), cip::kOk);
            CipResult rc;
            bool triggered;
            {
                // The block keeps the failure to the conversion alone. Its end disarms the
                // allocator before Read and the checks, which may allocate themselves.
                AllocationFailure failure(allowed);
                rc = ipValueNs::ChangeVariantType(v.get(), c.target);
                // Asked while the object is alive and kept outside the block. It tells a pass in
                // which an allocation was refused from one that ran to its end.
                triggered = failure.triggered();
            }
            const Content now = Read(v.get());
            // Nothing was refused, so this pass is an ordinary conversion and must give the full
            // result. It also shows that the failed passes left the variant usable.
            if (!triggered) {
                EXPECT_EQ(rc, cip::kOk);
                EXPECT_EQ(now, c.expected);
                break;
            }
            EXPECT_EQ(rc, cip::kOutOfMemory) << "failing allocation " << allowed;
            // A half-converted array is not among the accepted states: elements must be converted
            // aside and stored together.
            EXPECT_TRUE(now == c.source || now == oneElement || now == Empty())
                << ::testing::PrintToString(now);
        }
    }
}

}  // namespace
