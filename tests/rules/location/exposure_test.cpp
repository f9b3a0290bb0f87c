// Exposure value callbacks: the seconds / fraction split of the exposure time, the F-number
// from the F-number or the aperture value, the exposure bias; and the three operations through
// the policy object.
#include "rules/location/exposure.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include "meridel/meridel.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "tables/lists/lists.h"
#include "tables/rule_record.h"

namespace {

using ipPolicyNs::RuleCallback;
using namespace meridel_test;
using meridel_test::PrintTo;
using namespace ipRulesNs;

// Checks the exposure rules at three levels. Conversion rows call a callback in encode mode and
// compare what it leaves in place of the source value; mode rows try the other modes and check
// that the value is left alone; policy rows run a whole operation on a file and compare the packed
// record. A time is served by two callbacks on the same source, one for seconds and one for a 1/N
// fraction, split at 0.3 seconds so that a nonzero time shows in one of them. The last test ties
// operations and formats to their lists.
struct ConversionCase {
    const char* name;
    RuleCallback callback;
    // The type matters as much as the number: RuleExposureTimeEncode refuses a signed rational and
    // RuleExposureTimeFraction a float, both with kRuleBadType.
    Value input;
    CipResult rc;
    // In the saturated row the scalar 0x1FFFFFFFF is a packed rational, with the numerator 1 in
    // the upper 32 bits and the denominator 0xFFFFFFFF in the lower.
    Value output;  // checked when rc succeeds
};

class ExposureConversion : public meridel_test::LeakCheckedTestWithParam<ConversionCase> {};

TEST_P(ExposureConversion, ReplacesTheSourceValue) {
    const ConversionCase& c = GetParam();
    auto value = MakeVariant();
    ASSERT_EQ(ipHostNs::AssignTo(value.get(), c.input), cip::kOk);
    // Metadata and record are null, as these conversions work on the value alone.
    EXPECT_EQ(c.callback(nullptr, ipRulesNs::kModeEncode, nullptr, value.get()), c.rc);
    // After a failure nothing is asserted about the value, so a rule may leave it in either state.
    if (CipSucceeded(c.rc)) {
        EXPECT_EQ(ipHostNs::ValueOf(value.get()), c.output)
            << ipHostNs::ValueOf(value.get()).describe();
    }
}

// What the fraction callbacks leave when the seconds carry the time, and also for a time of zero.
// A source whose own denominator is zero is another matter: it fails with kRuleZeroDivisor and
// does not become 0/0.
const Value kNoFraction = Value::SRational(0, 0);

// 1/250 is 0.004, so the seconds are 0.0 and the fraction is 1/250; for 1/3 the seconds are
// 0.333333 and there is no fraction. Fractions get the numerator 1: 10/40 becomes 1/4. Seconds
// keep six significant digits, so 1234.567 becomes 1234.57, and F-numbers one decimal, so 56/9
// becomes 6.2. An aperture value A becomes 2^(A/2): 5 gives 5.657, rounded to 5.7, and 0 gives
// 1.0. For 256 that would be 2^128, past the largest float, hence the failure, whereas 0x80000000
// has its own answer, 0.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExposureConversion,
    ::testing::Values(
        ConversionCase{"Short1of250Seconds", RuleExposureTimeEncode, Value::URational(1, 250),
                       cip::kOk, Value::Float(0.0f)},
        ConversionCase{"Short1of250Fraction", RuleExposureTimeFraction, Value::URational(1, 250),
                       cip::kOk, Value::SRational(1, 250)},
        ConversionCase{"Third", RuleExposureTimeEncode, Value::URational(1, 3), cip::kOk,
                       Value::Float(0.333333f)},
        ConversionCase{"ThirdFraction", RuleExposureTimeFraction, Value::URational(1, 3), cip::kOk,
                       kNoFraction},
        // The single-precision 0.3 is not below the double 0.3: seconds, not a fraction.
        ConversionCase{"ThreeTenths", RuleExposureTimeEncode, Value::URational(3, 10), cip::kOk,
                       Value::Float(0.3f)},
        ConversionCase{"ThreeTenthsFraction", RuleExposureTimeFraction, Value::URational(3, 10),
                       cip::kOk, kNoFraction},
        ConversionCase{"TenFortiethsFraction", RuleExposureTimeFraction, Value::URational(10, 40),
                       cip::kOk, Value::SRational(1, 4)},
        ConversionCase{"FifteenSeconds", RuleExposureTimeEncode, Value::URational(15, 1), cip::kOk,
                       Value::Float(15.0f)},
        ConversionCase{"LongExposureRoundsToSixDigits", RuleExposureTimeEncode,
                       Value::URational(1234567, 1000), cip::kOk, Value::Float(1234.57f)},
        ConversionCase{"ZeroTimeSeconds", RuleExposureTimeEncode, Value::URational(0, 5), cip::kOk,
                       Value::Float(0.0f)},
        ConversionCase{"ZeroTimeFraction", RuleExposureTimeFraction, Value::URational(0, 5),
                       cip::kOk, kNoFraction},
        ConversionCase{"ZeroDenominatorSeconds",
                       RuleExposureTimeEncode,
                       Value::URational(1, 0),
                       cip::kRuleZeroDivisor,
                       {}},
        ConversionCase{"ZeroDenominatorZeroTime",
                       RuleExposureTimeFraction,
                       Value::URational(0, 0),
                       cip::kRuleZeroDivisor,
                       {}},
        ConversionCase{"ExposureTimeMustBeUnsigned",
                       RuleExposureTimeEncode,
                       Value::SRational(1, 250),
                       cip::kRuleBadType,
                       {}},
        ConversionCase{"ExposureTimeFractionMustBeUnsigned",
                       RuleExposureTimeFraction,
                       Value::Float(0.5f),
                       cip::kRuleBadType,
                       {}},
        ConversionCase{"ShutterSpeedFraction", RuleShutterSpeedFraction, Value::SRational(1, 60),
                       cip::kOk, Value::SRational(1, 60)},
        ConversionCase{"ShutterSpeedSeconds", RuleShutterSpeedEncode, Value::SRational(1, 60),
                       cip::kOk, Value::Float(0.0f)},
        ConversionCase{"ShutterSpeedLong", RuleShutterSpeedEncode, Value::SRational(2, 1), cip::kOk,
                       Value::Float(2.0f)},
        ConversionCase{"ShutterSpeedZeroDenominator",
                       RuleShutterSpeedFraction,
                       Value::SRational(1, 0),
                       cip::kRuleZeroDivisor,
                       {}},
        // The shortest time: N saturates instead of wrapping to a zero denominator.
        ConversionCase{"ShortestFractionSaturates", RuleExposureTimeFraction,
                       Value::URational(1, 0xFFFFFFFF), cip::kOk,
                       Value::Scalar(CipVT_SRational, 0x1FFFFFFFFull)},
        ConversionCase{"FNumber", RuleFNumberEncode, Value::URational(28, 10), cip::kOk,
                       Value::Float(2.8f)},
        ConversionCase{"FNumberOneDecimal", RuleFNumberEncode, Value::URational(56, 9), cip::kOk,
                       Value::Float(6.2f)},
        ConversionCase{"FNumberZeroDenominator",
                       RuleFNumberEncode,
                       Value::URational(28, 0),
                       cip::kRuleZeroDivisor,
                       {}},
        ConversionCase{"ApertureValue", RuleApertureValueEncode, Value::URational(5, 1), cip::kOk,
                       Value::Float(5.7f)},
        ConversionCase{"ApertureValueZero", RuleApertureValueEncode, Value::URational(0, 1),
                       cip::kOk, Value::Float(1.0f)},
        ConversionCase{"ApertureValueUnknown", RuleApertureValueEncode,
                       Value::URational(0x80000000u, 1), cip::kOk, Value::Float(0.0f)},
        ConversionCase{"ApertureValuePastFloatRange",
                       RuleApertureValueEncode,
                       Value::URational(256, 1),
                       cip::kRuleBadMode,
                       {}},
        ConversionCase{"ExposureBiasUnchanged", RuleExposureBiasEncode, Value::SRational(-1, 3),
                       cip::kOk, Value::SRational(-1, 3)}),
    CaseName());

struct ModeCase {
    const char* name;
    RuleCallback callback;
    CipResult decode;
    // kOk for the two callbacks that yield seconds and kNotHandled for the other five.
    CipResult remove;
};

class ExposureModes : public meridel_test::LeakCheckedTestWithParam<ModeCase> {};

// Runs each callback through every mode but a working encode, on one variant, so that a change
// made by any of these calls shows in the final comparison.
TEST_P(ExposureModes, AnswerEachModeByTheirTable) {
    const ModeCase& c = GetParam();
    auto value = MakeVariant();
    // An unsigned rational serves for all rows, even for callbacks that are otherwise given a
    // signed one, because the answers below do not depend on the type.
    ASSERT_EQ(ipHostNs::AssignTo(value.get(), Value::URational(1, 250)), cip::kOk);
    EXPECT_EQ(c.callback(nullptr, ipRulesNs::kModeDecode, nullptr, value.get()), c.decode);
    // Remove comes without a value, so a callback has to answer this mode before it checks the
    // pointer. The same null is an error in encode mode.
    EXPECT_EQ(c.callback(nullptr, ipRulesNs::kModeRemove, nullptr, nullptr), c.remove);
    // 3 is not one of the modes, and kRuleBadMode keeps that apart from kNotHandled, the answer to
    // a known mode that the callback does not serve.
    EXPECT_EQ(c.callback(nullptr, 3, nullptr, value.get()), cip::kRuleBadMode);
    EXPECT_EQ(c.callback(nullptr, ipRulesNs::kModeEncode, nullptr, nullptr), cip::kRuleNullPointer);
    // Nothing but mode 1 touches the value.
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::URational(1, 250));
}

// The seconds callback accepts remove while its fraction partner declines it, so a pair that
// shares one source reports a single kOk.
INSTANTIATE_TEST_SUITE_P(
    Callbacks, ExposureModes,
    ::testing::Values(
        ModeCase{"ExposureTimeEncode", RuleExposureTimeEncode, cip::kNotHandled, cip::kOk},
        ModeCase{"ShutterSpeedEncode", RuleShutterSpeedEncode, cip::kNotHandled, cip::kOk},
        ModeCase{"ExposureTimeFraction", RuleExposureTimeFraction, cip::kNotHandled,
                 cip::kNotHandled},
        ModeCase{"ShutterSpeedFraction", RuleShutterSpeedFraction, cip::kNotHandled,
                 cip::kNotHandled},
        ModeCase{"FNumberEncode", RuleFNumberEncode, cip::kNotHandled, cip::kNotHandled},
        ModeCase{"ApertureValueEncode", RuleApertureValueEncode, cip::kNotHandled,
                 cip::kNotHandled},
        ModeCase{"ExposureBiasEncode", RuleExposureBiasEncode, cip::kNotHandled, cip::kNotHandled}),
    CaseName());

// Through the policy object, as a caller asks for the display values.
struct PolicyCase {
    const char* name;
    // In these rows 0x80000038 produces the exposure time, 0x80000039 the F-number and 0x8000003A
    // the exposure bias.
    std::uint32_t operation;
    std::uint32_t format;
    std::vector<Property> properties;
    CipResult rc;
    // Little-endian: a u32 of 1, a u32 with the payload size, then the payload. A rational is
    // written with the denominator first, so 1/250 reads fa 00 00 00 01 00 00 00.
    const char* record;  // hex of the whole record when rc is 0
};

class ExposurePolicy : public meridel_test::LeakCheckedTestWithParam<PolicyCase> {};

TEST_P(ExposurePolicy, EncodesTheDisplayRecord) {
    const PolicyCase& c = GetParam();
    auto metadata = MakeMetadata(c.format, c.properties);
    const PolicyOutcome out = EncodeThroughPolicy(c.operation, metadata.get());
    EXPECT_EQ(out.rc, c.rc);
    // Failing rows carry an empty string, and what the record holds after a failure is not pinned
    // down.
    if (c.rc == cip::kOk) {
        EXPECT_EQ(HexOf(out.record), c.record);
    }
}

// The exposure time payload has 12 bytes: seconds as a float, then the fraction. 15 seconds is
// 0x41700000, stored as 00 00 70 41, followed by 0/0. When a source is absent the next one is
// tried, so tag 0x9201 stands in for 0x829A and 0x9202 for 0x829D. The F-number 2.8 is 0x40333333
// and 5.7 is 0x40B66666, four bytes each. In the bias -1/3 the 3 comes first, then -1 as ff ff ff
// ff.
INSTANTIATE_TEST_SUITE_P(
    Operations, ExposurePolicy,
    ::testing::Values(PolicyCase{"ShortExposureAsFraction",
                                 0x80000038,
                                 0x203,
                                 {{u"/$(EXIF)/{ushort=0x829A}", Value::URational(1, 250)}},
                                 cip::kOk,
                                 "01 00 00 00 0c 00 00 00 00 00 00 00 fa 00 00 00 01 00 00 00"},
                      PolicyCase{"LongExposureAsSeconds",
                                 0x80000038,
                                 0x203,
                                 {{u"/$(EXIF)/{ushort=0x829A}", Value::URational(15, 1)}},
                                 cip::kOk,
                                 "01 00 00 00 0c 00 00 00 00 00 70 41 00 00 00 00 00 00 00 00"},
                      PolicyCase{"ShutterSpeedWhenNoExposureTime",
                                 0x80000038,
                                 0x203,
                                 {{u"/$(EXIF)/{ushort=0x9201}", Value::SRational(1, 60)}},
                                 cip::kOk,
                                 "01 00 00 00 0c 00 00 00 00 00 00 00 3c 00 00 00 01 00 00 00"},
                      // A zero denominator is not an absent value: the walk stops although the
                      // shutter speed value would serve.
                      PolicyCase{"ZeroDenominatorEndsTheWalk",
                                 0x80000038,
                                 0x203,
                                 {{u"/$(EXIF)/{ushort=0x829A}", Value::URational(1, 0)},
                                  {u"/$(EXIF)/{ushort=0x9201}", Value::SRational(1, 60)}},
                                 cip::kRuleZeroDivisor,
                                 ""},
                      PolicyCase{"ExposureTimeOnlyForOneFormat",
                                 0x80000038,
                                 0x202,
                                 {{u"/$(EXIF)/{ushort=0x829A}", Value::URational(1, 250)}},
                                 cip::kNothingToDo,
                                 ""},
                      PolicyCase{"FNumber",
                                 0x80000039,
                                 0x203,
                                 {{u"/$(EXIF)/{ushort=0x829D}", Value::URational(28, 10)}},
                                 cip::kOk,
                                 "01 00 00 00 04 00 00 00 33 33 33 40"},
                      PolicyCase{"ApertureValueWhenNoFNumber",
                                 0x80000039,
                                 0x203,
                                 {{u"/$(EXIF)/{ushort=0x9202}", Value::URational(5, 1)}},
                                 cip::kOk,
                                 "01 00 00 00 04 00 00 00 66 66 b6 40"},
                      PolicyCase{"ExposureBiasAnyFormat",
                                 0x8000003A,
                                 0x30A,
                                 {{u"/$(EXIF)/{ushort=0x9204}", Value::SRational(-1, 3)}},
                                 cip::kOk,
                                 "01 00 00 00 08 00 00 00 03 00 00 00 ff ff ff ff"}),
    CaseName());

class ExposureDispatch : public meridel_test::LeakCheckedTest {};

// Compares list addresses, so an operation must lead to the named list itself and not to another
// one with the same entries.
TEST_F(ExposureDispatch, ListsSitInTheirPlaces) {
    for (std::uint32_t format : {0x203u}) {
        EXPECT_EQ(ListFor(cip::code(cip::Op::ExposureTime), format), ipPolicyNs::kExposureTime);
        EXPECT_EQ(ListFor(cip::code(cip::Op::FNumber), format), ipPolicyNs::kFNumber);
    }
    // A null list means that the format has no sources for the operation; for 0x202 the policy row
    // above sees this as kNothingToDo.
    for (std::uint32_t format : {0x202u, 0x30Au, 0x614u}) {
        EXPECT_EQ(ListFor(cip::code(cip::Op::ExposureTime), format), nullptr) << std::hex << format;
        EXPECT_EQ(ListFor(cip::code(cip::Op::FNumber), format), nullptr) << std::hex << format;
    }
    // The bias list is found for every format tried, including 0 and the two, 0x30A and 0x614,
    // that have no list for exposure time or F-number.
    for (std::uint32_t format : {0x0u, 0x203u, 0x30Au, 0x614u, 0x917u})
        EXPECT_EQ(ListFor(cip::code(cip::Op::ExposureBias), format), ipPolicyNs::kExposureBias)
            << std::hex << format;
}

}  // namespace
