// Orientation (operation 0x8000000E): code to angle in encode, angle to code in decode.
#include "rules/image/orientation.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace meridel_test {
namespace {

using ipRulesNs::RuleOrientationDecode;
using ipRulesNs::RuleOrientationEncode;
using meridel_test::PrintTo;

// Checks the orientation rules in both directions, through the policy and by calling the callbacks
// directly. The encode cases store an orientation code or an image property, run the operation and
// read the angle from a ten-byte record; the decode cases feed such a record in and look at what
// the file holds afterwards. The angle is a u16 at offset 8, behind a u32 that is 1 when there is
// an angle and a u32 that gives its size, 2. The last fixture covers modes, null arguments and
// failing reads, which the tables do not reach.
const std::u16string kIfdOrientation = u"/$(IFD)/{ushort=0x0112}";

struct EncodeCase {
    const char* name;
    std::vector<Property> properties;
    CipResult rc;
    // In degrees; compared when rc is kOk, so failing rows just carry 0.
    std::uint16_t angle;
};

class OrientationEncode : public LeakCheckedTestWithParam<EncodeCase> {};

TEST_P(OrientationEncode, CodeBecomesAngle) {
    const EncodeCase& c = GetParam();
    MetadataRef m = MakeMetadata(0x202, c.properties);
    const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::Orientation), m.get());
    EXPECT_EQ(out.rc, c.rc);
    // The record has its full ten bytes after a failure too. The leading u32 is then 0, which
    // tells a missing angle from an upright angle of 0.
    ASSERT_EQ(out.record.size(), 10u);
    if (c.rc == cip::kOk) {
        EXPECT_EQ(U32At(out.record, 0), 1u);
        EXPECT_EQ(U16At(out.record, 8), c.angle);
    } else {
        EXPECT_EQ(U32At(out.record, 0), 0u);
    }
}

// Element 3 holds the angle, 180. It is what encode reports when the file has no orientation tag.
const Property kImagePropAngle180{u"/ImageProp/{uint=0x1810}",
                                  Value::Array(CipVT_UInt32, {640, 480, 0, 180})};

// Codes 1, 3, 6 and 8 give 0, 180, 90 and 270 degrees. Code 0 is malformed like the mirrored code
// 5; it is not taken for upright.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrientationEncode,
    ::testing::Values(
        EncodeCase{"Upright", {{kIfdOrientation, Value::UInt16(1)}}, cip::kOk, 0},
        EncodeCase{"UpsideDown", {{kIfdOrientation, Value::UInt16(3)}}, cip::kOk, 180},
        EncodeCase{"Right", {{kIfdOrientation, Value::UInt16(6)}}, cip::kOk, 90},
        EncodeCase{"Left", {{kIfdOrientation, Value::UInt16(8)}}, cip::kOk, 270},
        // A mirrored code fails the operation without trying the angle source.
        EncodeCase{"Mirrored",
                   {{kIfdOrientation, Value::UInt16(5)}, kImagePropAngle180},
                   cip::kRuleMalformed,
                   0},
        EncodeCase{"Zero", {{kIfdOrientation, Value::UInt16(0)}}, cip::kRuleMalformed, 0},
        EncodeCase{"ImagePropAngle", {kImagePropAngle180}, cip::kOk, 180}),
    CaseName());

struct DecodeCase {
    const char* name;
    std::uint32_t format;
    std::u16string target;
    // When false, the file is built with no properties at all and has to stay that way.
    bool targetPresent;
    std::uint16_t angle;
    CipResult rc;
    Value written;  // the target's value afterwards (when present)
};

class OrientationDecode : public LeakCheckedTestWithParam<DecodeCase> {};

TEST_P(OrientationDecode, AngleBecomesCodeWhereOneIsStored) {
    const DecodeCase& c = GetParam();
    std::vector<Property> props;
    if (c.targetPresent) {
        // The starting value, code 1 or angle 0, differs from the expected one in each row that
        // has a target, so a decode that writes nothing cannot pass.
        props.push_back({c.target, c.format == 0x10E ? Value::Array(CipVT_UInt32, {640, 480, 0, 0})
                                                     : Value::UInt16(1)});
    }
    MetadataRef m = MakeMetadata(c.format, props);
    // The angle goes in low byte first: 270 is 0x010E, so the last two bytes are 0x0E and 0x01.
    std::vector<std::uint8_t> record = {1,
                                        0,
                                        0,
                                        0,
                                        2,
                                        0,
                                        0,
                                        0,
                                        static_cast<std::uint8_t>(c.angle),
                                        static_cast<std::uint8_t>(c.angle >> 8)};
    EXPECT_EQ(DecodeThroughPolicy(cip::code(cip::Op::Orientation), m.get(), record), c.rc);
    if (!c.targetPresent) {
        EXPECT_TRUE(m->Properties().empty()) << "nothing may be written";
        return;
    }
    // Format 0x10E keeps the angle inside an array, so the comparison picks out element 3 instead
    // of the whole property.
    const std::u16string path = c.format == 0x10E ? c.target + u"[3]" : c.target;
    const std::optional<Value> now = m->Find(path);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(*now, c.written) << now->describe();
}

// Decode turns 90, 180 and 270 into codes 6, 3 and 8. An angle without a code, such as 45, still
// succeeds and replaces the stored 1 with 0. Format 0x10E takes the angle itself, as a 32-bit
// number. A missing tag is not created; the answer is kRuleAbsent.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrientationDecode,
    ::testing::Values(
        DecodeCase{"JpegRight", 0x202, kIfdOrientation, true, 90, cip::kOk, Value::UInt16(6)},
        DecodeCase{"JpegWithoutTag", 0x202, kIfdOrientation, false, 90, cip::kRuleAbsent, {}},
        DecodeCase{"UnknownAngle", 0x203, kIfdOrientation, true, 45, cip::kOk, Value::UInt16(0)},
        DecodeCase{"ZpxAngleItself", 0x10E, u"/ImageProp/{uint=0x1810}", true, 270, cip::kOk,
                   Value::UInt32(270)},
        DecodeCase{"Mp4", 0x816, u"/moov/uuid/VKTH/VKDA/app1/ifd/{ushort=0x0112}", true, 270,
                   cip::kOk, Value::UInt16(8)},
        DecodeCase{"QuickTime", 0x614, u"/moov/udta/VKTH/VKDA/app1/ifd/{ushort=0x0112}", true, 180,
                   cip::kOk, Value::UInt16(3)}),
    CaseName());

class OrientationCallbacks : public LeakCheckedTest {};

TEST_F(OrientationCallbacks, ModesAndArguments) {
    MetadataRef m = MakeMetadata(0x202);
    RecordRef record = MakeRecord("01 00 00 00 02 00 00 00 5a 00");
    VariantRef value = MakeVariant();
    ipHostNs::AssignTo(value.get(), Value::UInt16(6));
    // Modes 2 and 4 are known but not served here, while 7 is no mode at all. Mode 4 comes with a
    // null record and value, so the mode has to be judged before those pointers.
    EXPECT_EQ(RuleOrientationEncode(m.get(), 2, record.get(), value.get()), cip::kNotHandled);
    EXPECT_EQ(RuleOrientationEncode(m.get(), 4, nullptr, nullptr), cip::kNotHandled);
    EXPECT_EQ(RuleOrientationEncode(m.get(), 7, record.get(), value.get()), cip::kRuleBadMode);
    EXPECT_EQ(RuleOrientationEncode(m.get(), 1, record.get(), nullptr), cip::kRuleNullPointer);
    // None of the calls above may convert the value: it still holds code 6, not the angle 90.
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::UInt16(6));

    // The decode callback mirrors this: mode 1 is not its own and 0 is unknown. In mode 2 it needs
    // both the metadata and the record.
    EXPECT_EQ(RuleOrientationDecode(m.get(), 1, record.get(), value.get()), cip::kNotHandled);
    EXPECT_EQ(RuleOrientationDecode(m.get(), 4, nullptr, nullptr), cip::kNotHandled);
    EXPECT_EQ(RuleOrientationDecode(m.get(), 0, record.get(), value.get()), cip::kRuleBadMode);
    EXPECT_EQ(RuleOrientationDecode(nullptr, 2, record.get(), value.get()), cip::kRuleNullPointer);
    EXPECT_EQ(RuleOrientationDecode(m.get(), 2, nullptr, value.get()), cip::kRuleNullPointer);
}

// The value holds 6 as a 32-bit number where the code is stored as a 16-bit one. The expected
// kNullPointer is not the kRuleNullPointer that the callback gives for a null value, so the two
// must not be merged. Metadata and record are null and play no part in this path.
TEST_F(OrientationCallbacks, EncodeOfAValueOfAnotherTypeReturnsTheGetterFailure) {
    VariantRef value = MakeVariant();
    ipHostNs::AssignTo(value.get(), Value::UInt32(6));
    EXPECT_EQ(RuleOrientationEncode(nullptr, 1, nullptr, value.get()), cip::kNullPointer);
}

TEST_F(OrientationCallbacks, DecodeOfAShortRecordReturnsTheRecordsFailure) {
    MetadataRef m = MakeMetadata(0x202, {{kIfdOrientation, Value::UInt16(1)}});
    // Eight bytes end right where the angle would begin, at offset 8. The rule must fail before it
    // writes, so the stored code stays 1.
    RecordRef record = MakeRecord("01 00 00 00 00 00 00 00");
    const CipResult rc = RuleOrientationDecode(m.get(), 2, record.get(), nullptr);
    EXPECT_TRUE(CipFailed(rc));
    EXPECT_EQ(m->Find(kIfdOrientation), Value::UInt16(1));
}

}  // namespace
}  // namespace meridel_test
