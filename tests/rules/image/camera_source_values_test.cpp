// The fixed test values and the model-name fallback.
#include <gtest/gtest.h>

#include "meridel/operations.h"

#include <cstring>

#include "rules/image/camera_queries.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace meridel_test {
namespace {

using ipRulesNs::RuleFixedValueA;
using ipRulesNs::RuleFixedValueB;
using ipRulesNs::RuleModelNameFallback;
using meridel_test::PrintTo;

// Checks two rules that answer with a constant and one that picks a model name out of a string
// array, both directly and through the policy object. The direct calls pass null metadata and a
// null record, since these rules work on the passed value alone. The policy tests then show the
// same rules inside their lists, where a source must first be found before a rule has a value to
// work on.
double DoubleAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    double v = 0;
    // Copied with memcpy because the offset need not be aligned for a double. A record that is too
    // short gives 0, which matches neither constant.
    if (at + 8 <= b.size()) std::memcpy(&v, b.data() + at, 8);
    return v;
}

class FixedValues : public LeakCheckedTest {};

// The source holds the array {1, 2}, which has no relation to the answers: its presence is what
// matters, not its content. Without it the constant must not appear, and the encode fails.
TEST_F(FixedValues, AnswerTheirConstantWhenTheSourceIsPresent) {
    MetadataRef m =
        MakeMetadata(0x202, {{u"/$(MAKERNOTE)/{ushort=17}", Value::Array(CipVT_UInt16, {1, 2})}});
    const PolicyOutcome a = EncodeThroughPolicy(cip::code(cip::Op::FixedValueA), m.get());
    EXPECT_EQ(a.rc, cip::kOk);
    // An exact comparison is right here, as the constant is stored and read back as the same 8
    // bytes with no arithmetic between.
    EXPECT_EQ(DoubleAt(a.record, 8), 12.123456789);
    const PolicyOutcome b = EncodeThroughPolicy(cip::code(cip::Op::FixedValueB), m.get());
    EXPECT_EQ(b.rc, cip::kOk);
    EXPECT_EQ(DoubleAt(b.record, 8), 98.7654321);

    MetadataRef none = MakeMetadata(0x202);
    const PolicyOutcome absent = EncodeThroughPolicy(cip::code(cip::Op::FixedValueA), none.get());
    EXPECT_TRUE(CipFailed(absent.rc));
    EXPECT_EQ(U32At(absent.record, 0), 0u);
}

// The mode is judged before the pointers: mode 4 with a null value still gives kNotHandled, and
// only mode 1 goes on to report the null pointer.
TEST_F(FixedValues, Modes) {
    VariantRef value = MakeVariant();
    ipHostNs::AssignTo(value.get(), Value::UInt16(3));
    for (auto rule : {RuleFixedValueA, RuleFixedValueB, RuleModelNameFallback}) {
        EXPECT_EQ(rule(nullptr, 2, nullptr, value.get()), cip::kNotHandled);
        EXPECT_EQ(rule(nullptr, 4, nullptr, nullptr), cip::kNotHandled);
        EXPECT_EQ(rule(nullptr, 5, nullptr, value.get()), cip::kRuleBadMode);
        EXPECT_EQ(rule(nullptr, 1, nullptr, nullptr), cip::kRuleNullPointer);
    }
    // None of the calls above may alter the value, so it is checked once after all three rules
    // have run.
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::UInt16(3));
}

struct ModelCase {
    const char* name;
    Value input;
    CipResult rc;
    Value after;
};

class ModelNameFallback : public LeakCheckedTestWithParam<ModelCase> {};

// The variant is both input and output: {A, B, C} is replaced by the single string B. When there
// is no second string the rule returns kRuleAbsent and leaves the array as it was.
TEST_P(ModelNameFallback, TakesTheSecondString) {
    const ModelCase& c = GetParam();
    VariantRef value = MakeVariant();
    ipHostNs::AssignTo(value.get(), c.input);
    EXPECT_EQ(RuleModelNameFallback(nullptr, 1, nullptr, value.get()), c.rc);
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelNameFallback,
    ::testing::Values(
        ModelCase{"TwoStrings", Value::StringArray({u"A", u"B"}), cip::kOk, Value::String(u"B")},
        ModelCase{"ThreeStrings", Value::StringArray({u"A", u"B", u"C"}), cip::kOk,
                  Value::String(u"B")},
        ModelCase{"OneString", Value::StringArray({u"A"}), cip::kRuleAbsent,
                  Value::StringArray({u"A"})},
        ModelCase{"NoStrings", Value::StringArray({}), cip::kRuleAbsent, Value::StringArray({})},
        // Not a string array: left for the walk to refuse by its type.
        ModelCase{"NotAnArray", Value::String(u"A"), cip::kOk, Value::String(u"A")}),
    CaseName());

struct ModelListCase {
    const char* name;
    std::uint32_t operation;
    std::vector<Property> properties;
    CipResult rc;
    const char* text;  // expected UTF-16 text at offset 8 on success
};

class ModelNameLists : public LeakCheckedTestWithParam<ModelListCase> {};

// The IFD model is preferred and used as it stands; only without it is the camera directory's
// array taken, and then its second string, so {A, B} gives B.
TEST_P(ModelNameLists, IfdModelElseCameraDirectory) {
    const ModelListCase& c = GetParam();
    MetadataRef m = MakeMetadata(0x10E, c.properties);
    const PolicyOutcome out = EncodeThroughPolicy(c.operation, m.get());
    EXPECT_EQ(out.rc, c.rc);
    if (c.rc == cip::kOk) {
        ASSERT_GE(out.record.size(), 8u);
        // Everything after the header is compared, so extra bytes behind the text would fail as
        // well.
        EXPECT_EQ(HexOf({out.record.begin() + 8, out.record.end()}), Utf16Hex(c.text));
    } else {
        // A lone camera string leaves no name to write: the rule's kRuleAbsent comes back as the
        // result of the encode and the record stays marked invalid.
        EXPECT_EQ(U32At(out.record, 0), 0u);
    }
}

const Property kCameraModels{u"/$(DECAMERA)/{uint=0x080a}", Value::StringArray({u"A", u"B"})};

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelNameLists,
    ::testing::Values(
        ModelListCase{"QueryFallback", 0x40000002, {kCameraModels}, cip::kOk, "B"},
        ModelListCase{"OperationFallback", 0x80000003, {kCameraModels}, cip::kOk, "B"},
        ModelListCase{"IfdFirst",
                      0x40000002,
                      {{u"/$(IFD)/{ushort=0x0110}", Value::String(u"Z1")}, kCameraModels},
                      cip::kOk,
                      "Z1"},
        ModelListCase{"OneCameraString",
                      0x80000003,
                      {{u"/$(DECAMERA)/{uint=0x080a}", Value::StringArray({u"A"})}},
                      cip::kRuleAbsent,
                      ""}),
    CaseName());

}  // namespace
}  // namespace meridel_test
