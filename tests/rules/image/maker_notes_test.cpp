// Maker-note derived values: rotation in both layouts, item 130, the ratio record, focal-plane
// resolution and the decode callbacks, through the callbacks and the policy object.
#include "rules/image/maker_notes.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include <string>
#include <vector>

#include "rules/common/record_bytes.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/src/values.h"
#include "tables/rule_record.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;

constexpr std::uint32_t kRotationOperation = cip::code(cip::Op::CameraRotation);
constexpr std::uint32_t kItem130Operation = cip::code(cip::Op::MakerNoteTag0011Item130);
constexpr std::uint32_t kRatioOperation = cip::code(cip::Op::MakerNoteRatio);
constexpr std::uint32_t kFocalPlaneOperation = cip::code(cip::Op::FocalPlaneResolution);
constexpr std::uint32_t kTag13Operation = cip::code(cip::Op::MakerNoteTag0013);
constexpr std::uint32_t kTag01Operation = cip::code(cip::Op::MakerNoteTag0001Item3);
constexpr std::uint32_t kCustomRenderedOperation = cip::code(cip::Op::CustomRendered);

constexpr const char16_t* kTag04 = u"/$(MAKERNOTE)/{ushort=0x0004}";
constexpr const char16_t* kTag11 = u"/$(MAKERNOTE)/{ushort=0x0011}";
constexpr const char16_t* kTag34 = u"/$(MAKERNOTE)/{ushort=0x0034}";
// The presence of this property puts the rotation code in item 1 of tag 0x0004. Without it, and
// without a sub key that selects the same layout, the code sits in the high byte of item 12.
const Property kSecondLayout = {u"/$(MAKERNOTE)/{ushort=0x003f}", Value::UInt32(1)};

// The angle is in degrees, as stored in the record, not the small code held in the maker note.
struct RotationCase {
    const char* name;
    std::uint32_t subKey;
    std::vector<Property> properties;
    std::uint32_t angle;
};

class MakerNoteRotationTest : public meridel_test::LeakCheckedTestWithParam<RotationCase> {};

TEST_P(MakerNoteRotationTest, EncodesTheAngle) {
    const RotationCase& c = GetParam();
    auto metadata = MakeMetadata(0x203, c.properties, c.subKey);
    const auto out = meridel_test::EncodeThroughPolicy(kRotationOperation, metadata.get());
    ASSERT_EQ(out.rc, cip::kOk);
    // Eight bytes print as 16 digits and 7 spaces, hence 23 characters. They are the 1 and the
    // data size of 4, and the angle follows at offset 8, which makes 12 bytes in all.
    EXPECT_EQ(HexOf(out.record).substr(0, 23), "01 00 00 00 04 00 00 00");
    EXPECT_EQ(out.record.size(), 12u);
    EXPECT_EQ(meridel_test::U32At(out.record, 8), c.angle);
}

// Codes 1, 2 and 3 mean 90, 180 and 270. Two rows fill both items with different codes, so reading
// the wrong layout shows up: with the selector, item 1 = 2 gives 180 although item 12 would give
// 270. Without it, 0x03FF gives 270, since its high byte is 3 and the low byte is ignored. Finding
// no known code gives angle 0 and kOk, not an error.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MakerNoteRotationTest,
    ::testing::Values(
        RotationCase{"SecondLayoutBySelector",
                     0,
                     {kSecondLayout, {kTag04, ItemsWith(CipVT_UInt16, 13, {{1, 2}, {12, 0x0300}})}},
                     180},
        RotationCase{"SecondLayoutBySubKey",
                     0x01668000,
                     {{kTag04, ItemsWith(CipVT_UInt16, 13, {{1, 1}})}},
                     90},
        RotationCase{"FirstLayoutHighByte",
                     0,
                     {{kTag04, ItemsWith(CipVT_UInt16, 13, {{1, 2}, {12, 0x03FF}})}},
                     270},
        RotationCase{
            "UnknownCodeIsZero", 0x80000000, {{kTag04, ItemsWith(CipVT_UInt16, 13, {{1, 9}})}}, 0}),
    meridel_test::CaseName());

class MakerNoteTest : public meridel_test::LeakCheckedTest {};

// Decoding has to choose the layout by the same rule as encoding, or a written angle would not
// read back.
TEST_F(MakerNoteTest, RotationDecodesIntoTheLayoutsItem) {
    auto first = MakeMetadata(0x30A, {{kTag04, ItemsWith(CipVT_UInt16, 13, {})}});
    // 0x5a is 90 degrees, code 1, which goes into the high byte of item 12 as 0x0100.
    ASSERT_EQ(
        meridel_test::DecodeThroughPolicy(kRotationOperation, first.get(),
                                          meridel_test::BytesFromHex("01000000 04000000 5a000000")),
        cip::kOk);
    EXPECT_EQ(first->Find(kTag04), ItemsWith(CipVT_UInt16, 13, {{12, 0x0100}}));

    auto second = MakeMetadata(0x203, {kSecondLayout, {kTag04, ItemsWith(CipVT_UInt16, 13, {})}});
    // The bytes 0e 01 are 0x010e = 270 degrees, code 3. With the selector present it is stored
    // plainly in item 1, and item 12 stays zero.
    ASSERT_EQ(
        meridel_test::DecodeThroughPolicy(kRotationOperation, second.get(),
                                          meridel_test::BytesFromHex("01000000 04000000 0e010000")),
        cip::kOk);
    EXPECT_EQ(second->Find(kTag04), ItemsWith(CipVT_UInt16, 13, {{1, 3}}));

    // Only right angles have a code.
    auto record = MakeRecord("01000000 04000000 2d000000");
    // 0x2d is 45 degrees. The callback is called directly here to check its own result code, and
    // the 3 written by the previous step must survive the refusal.
    EXPECT_EQ(
        ipRulesNs::RuleMakerNoteTag04(second.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
        cip::kRuleMalformed);
    EXPECT_EQ(second->Find(kTag04), ItemsWith(CipVT_UInt16, 13, {{1, 3}}));
}

TEST_F(MakerNoteTest, RotationWithoutTheTagFails) {
    auto metadata = MakeMetadata(0x203);
    const auto out = meridel_test::EncodeThroughPolicy(kRotationOperation, metadata.get());
    // The test fixes the sign of the failure and not a particular code. The next check makes sure
    // that the record does not start with the 1 that a filled one has.
    EXPECT_LT(out.rc, 0);
    EXPECT_EQ(meridel_test::U32At(out.record, 0), 0u);
}

TEST_F(MakerNoteTest, Item130) {
    // Index 130 needs at least 131 elements; the shorter array further down has 130 and therefore
    // ends at index 129.
    auto metadata = MakeMetadata(0x614, {{kTag11, ItemsWith(CipVT_UInt16, 131, {{130, 0xBEEF}})}});
    auto out = meridel_test::EncodeThroughPolicy(kItem130Operation, metadata.get());
    ASSERT_EQ(out.rc, cip::kOk);
    EXPECT_EQ(HexOf(out.record), "01 00 00 00 02 00 00 00 ef be");

    auto record = MakeRecord();
    auto keyed =
        MakeMetadata(0x816, {{kTag11, ItemsWith(CipVT_UInt16, 131, {{130, 1}})}}, 0x80000001);
    // The item is present here, so the refusal comes from sub key 0x80000001 alone.
    EXPECT_EQ(ipRulesNs::RuleMakerNoteTag11Item130(keyed.get(), ipRulesNs::kModeEncode,
                                                   record.get(), nullptr),
              cip::kRuleBadSubKey);
    auto shortTag = MakeMetadata(0x816, {{kTag11, ItemsWith(CipVT_UInt16, 130, {})}});
    EXPECT_EQ(ipRulesNs::RuleMakerNoteTag11Item130(shortTag.get(), ipRulesNs::kModeEncode,
                                                   record.get(), nullptr),
              cip::kRuleAbsent);
    // Both refused calls shared this record, so one check covers them: neither may leave a partial
    // header behind.
    EXPECT_TRUE(record->Bytes().empty());
    // Removing succeeds even though the array is too short to hold the item and no record is
    // passed.
    EXPECT_EQ(ipRulesNs::RuleMakerNoteTag11Item130(shortTag.get(), ipRulesNs::kModeRemove, nullptr,
                                                   nullptr),
              cip::kOk);
}

// The denominator is fixed at 1000, so a case lists just the numerator. Failing rows set it to 0,
// and it is not compared there.
struct RatioCase {
    const char* name;
    std::vector<Property> properties;
    CipResult rc;
    std::uint32_t numerator;
};

class MakerNoteRatioTest : public meridel_test::LeakCheckedTestWithParam<RatioCase> {};

TEST_P(MakerNoteRatioTest, RatioOverAThousand) {
    const RatioCase& c = GetParam();
    auto metadata = MakeMetadata(0x205, c.properties);
    auto record = MakeRecord();
    EXPECT_EQ(ipRulesNs::RuleMakerNoteTag34Value(metadata.get(), ipRulesNs::kModeEncode,
                                                 record.get(), nullptr),
              c.rc);
    // Return before the offset reads below, since a refused call leaves the record empty and there
    // is nothing at those offsets.
    if (c.rc != cip::kOk) {
        EXPECT_TRUE(record->Bytes().empty());
        return;
    }
    ASSERT_EQ(record->Bytes().size(), 16u);
    EXPECT_EQ(meridel_test::U32At(record->Bytes(), 0), 1u);
    EXPECT_EQ(meridel_test::U32At(record->Bytes(), 4), 8u);
    // The denominator comes before the numerator, the same order as in the focal-plane record.
    EXPECT_EQ(meridel_test::U32At(record->Bytes(), 8), 1000u);
    EXPECT_EQ(meridel_test::U32At(record->Bytes(), 12), c.numerator);
}

// Tag 0x0034 supplies items 17, 18 and 21, tag 0x0011 items 6, 7 and 2, as rate numerator, rate
// denominator and factor. The result is factor / (numerator / denominator) x 1000: 300 / (30000 /
// 1001) x 1000 = 10010, and 50 / 25 x 1000 = 2000. In the wide case items 4 and 5 make 0x00010000
// = 65536, which gives 2621440. A zero denominator or factor counts as an absent value.
INSTANTIATE_TEST_SUITE_P(
    Sources, MakerNoteRatioTest,
    ::testing::Values(
        RatioCase{"Tag34",
                  {{kTag34, ItemsWith(CipVT_UInt32, 22, {{17, 30000}, {18, 1001}, {21, 300}})}},
                  cip::kOk,
                  10010},
        RatioCase{"Tag11",
                  {{kTag11, ItemsWith(CipVT_UInt16, 8, {{6, 25}, {7, 1}, {2, 50}})}},
                  cip::kOk,
                  2000},
        // Item 2 at its 16-bit limit: the factor is items 4 (low half) and 5 (high half).
        RatioCase{
            "Tag11WideFactor",
            {{kTag11, ItemsWith(CipVT_UInt16, 8, {{6, 25}, {7, 1}, {2, 65535}, {4, 0}, {5, 1}})}},
            cip::kOk,
            2621440},
        RatioCase{"ZeroDenominator",
                  {{kTag34, ItemsWith(CipVT_UInt32, 22, {{17, 30000}, {18, 0}, {21, 300}})}},
                  cip::kRuleAbsent,
                  0},
        RatioCase{"ZeroFactor",
                  {{kTag11, ItemsWith(CipVT_UInt16, 8, {{6, 25}, {7, 1}})}},
                  cip::kRuleAbsent,
                  0}),
    meridel_test::CaseName());

// The fraction is cut off, not rounded, which is why a value just short of 1001 gives 1000. Exact
// integer arithmetic, 24 x 1001 x 1000 / 24000, would give 1001 and change the encoded records.
TEST_F(MakerNoteTest, RatioArithmeticIsSinglePrecision) {
    EXPECT_EQ(ipRulesNs::MakerNoteRatio(30000, 1001, 300), 10010u);
    // 24 / (24000 / 1001) x 1000 is 1001 exactly; in single precision it falls just short.
    EXPECT_EQ(ipRulesNs::MakerNoteRatio(24000, 1001, 24), 1000u);
    EXPECT_EQ(ipRulesNs::MakerNoteRatio(1, 1, 1), 1000u);
    // Far past the 32-bit range: saturates instead of wrapping.
    EXPECT_EQ(ipRulesNs::MakerNoteRatio(1, 0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST_F(MakerNoteTest, RatioThroughThePolicy) {
    auto metadata = MakeMetadata(
        0x816, {{kTag34, ItemsWith(CipVT_UInt32, 22, {{17, 30000}, {18, 1001}, {21, 300}})}});
    const auto out = meridel_test::EncodeThroughPolicy(kRatioOperation, metadata.get());
    ASSERT_EQ(out.rc, cip::kOk);
    // e8 03 is the denominator 1000 and 1a 27 is 0x271a = 10010, the same numerator as in the
    // direct Tag34 case.
    EXPECT_EQ(HexOf(out.record), "01 00 00 00 08 00 00 00 e8 03 00 00 1a 27 00 00");
}

// Both resolutions and the 16-bit value of tag 0xa210 are packed without padding: 8 + 8 + 2 = 18
// data bytes, written as 0x12. In the expected text 4000 appears as a0 0f and 3000 as b8 0b.
TEST_F(MakerNoteTest, FocalPlaneRecord) {
    auto metadata = MakeMetadata(0x203, {{u"/$(EXIF)/{ushort=0xa20e}", Value::URational(4000, 3)},
                                         {u"/$(EXIF)/{ushort=0xa20f}", Value::URational(3000, 2)},
                                         {u"/$(EXIF)/{ushort=0xa210}", Value::UInt16(2)}});
    const auto out = meridel_test::EncodeThroughPolicy(kFocalPlaneOperation, metadata.get());
    ASSERT_EQ(out.rc, cip::kOk);
    // Each rational: denominator's four bytes, then the numerator's.
    EXPECT_EQ(HexOf(out.record),
              "01 00 00 00 12 00 00 00 03 00 00 00 a0 0f 00 00 02 00 00 00 b8 0b 00 00 02 00");

    // One of the three tags is not enough. The query has to fail instead of filling the other
    // fields with defaults.
    auto partial = MakeMetadata(0x30A, {{u"/$(EXIF)/{ushort=0xa20e}", Value::URational(1, 1)}});
    EXPECT_LT(meridel_test::EncodeThroughPolicy(kFocalPlaneOperation, partial.get()).rc, 0);
}

TEST_F(MakerNoteTest, Tag13DecodeWritesFourItems) {
    const Value tag19 = ItemsWith(CipVT_UInt16, 4, {});
    // 19 is 0x13, so this path and the one looked up below name the same tag, once in decimal and
    // once in hexadecimal.
    auto metadata = MakeMetadata(0x203, {{u"/$(MAKERNOTE)/{ushort=19}", tag19}});
    // Longer than 16 bytes: the rest is not read.
    ASSERT_EQ(meridel_test::DecodeThroughPolicy(
                  kTag13Operation, metadata.get(),
                  meridel_test::BytesFromHex("01000000 08000000 0100 0200 0300 0400 0500 0600")),
              cip::kOk);
    EXPECT_EQ(metadata->Find(u"/$(MAKERNOTE)/{ushort=0x0013}"),
              Value::Array(CipVT_UInt16, {1, 2, 3, 4}));
}

TEST_F(MakerNoteTest, DecodersNeedTheirDirectory) {
    struct Decoder {
        ipPolicyNs::RuleCallback rule;
        const char16_t* probe;
    };
    // The probe is the directory that each decoder needs, and it differs for the third one.
    const Decoder decoders[] = {{ipRulesNs::RuleMakerNoteTag13Decode, u"/$(MAKERNOTE)"},
                                {ipRulesNs::RuleMakerNoteTag01Decode, u"/$(MAKERNOTE)"},
                                {ipRulesNs::RuleCustomRenderedDecode, u"/$(EXIF)"}};
    for (const Decoder& d : decoders) {
        // The single property lies in another directory, so the metadata is not empty but both
        // probed directories are missing.
        auto metadata = MakeMetadata(0x203, {{u"/$(IFD)/{ushort=0x010f}", Value::String(u"x")}});
        // The snapshot lets the test compare the whole property set afterwards, which catches a
        // write to any path and not just to the expected one.
        const auto before = metadata->Properties();
        // The record is well formed, with 8 data bytes as announced, so the refusal below comes
        // from the missing directory and not from the input.
        auto record = MakeRecord("01000000 08000000 0100 0200 0300 0400");
        EXPECT_EQ(d.rule(metadata.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
                  cip::kRuleAbsent);
        EXPECT_EQ(metadata->Properties(), before);
        // A decoder must not create the directory on its way to failing.
        EXPECT_FALSE(metadata->Contains(d.probe));
        EXPECT_EQ(d.rule(metadata.get(), ipRulesNs::kModeEncode, record.get(), nullptr),
                  cip::kNotHandled);
        EXPECT_EQ(d.rule(metadata.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
                  cip::kNotHandled);
        EXPECT_EQ(d.rule(metadata.get(), 0, record.get(), nullptr), cip::kRuleBadMode);
        // The directory is still missing here, yet the answer is kRuleNullPointer, so the record
        // pointer has to be checked before the directory is looked up.
        EXPECT_EQ(d.rule(metadata.get(), ipRulesNs::kModeDecode, nullptr, nullptr),
                  cip::kRuleNullPointer);
    }
}

// Both decoders take a 2-byte value but store it differently: one sets a single item inside an
// array, the other replaces a scalar.
TEST_F(MakerNoteTest, SixteenBitValuesDecodeBack) {
    auto jpeg =
        MakeMetadata(0x202, {{u"/$(MAKERNOTE)/{ushort=0x0001}", ItemsWith(CipVT_UInt16, 4, {})}});
    const auto bytes = meridel_test::BytesFromHex("01000000 02000000 0700");
    ASSERT_EQ(meridel_test::DecodeThroughPolicy(kTag01Operation, jpeg.get(), bytes), cip::kOk);
    // Just item 3 takes the 7. The other items of the array must keep their values, so the decoder
    // has to read, change and write back the whole array.
    EXPECT_EQ(jpeg->Find(u"/$(MAKERNOTE)/{ushort=0x0001}"), ItemsWith(CipVT_UInt16, 4, {{3, 7}}));
    // ...and encode reads the item back.
    const auto out = meridel_test::EncodeThroughPolicy(kTag01Operation, jpeg.get());
    ASSERT_EQ(out.rc, cip::kOk);
    EXPECT_EQ(HexOf(out.record), "01 00 00 00 02 00 00 00 07 00");

    auto tiff = MakeMetadata(0x30B, {{u"/$(EXIF)/{ushort=0xa401}", Value::UInt16(0)}});
    ASSERT_EQ(
        meridel_test::DecodeThroughPolicy(kCustomRenderedOperation, tiff.get(),
                                          meridel_test::BytesFromHex("01000000 02000000 0100")),
        cip::kOk);
    // The old value was 0, so finding 1 proves that the decoder replaced it.
    EXPECT_EQ(tiff->Find(u"/$(EXIF)/{ushort=0xa401}"), Value::UInt16(1));
}

TEST_F(MakerNoteTest, GroupCallbacksRefuseNullsAndOtherModes) {
    using namespace ipRulesNs;
    // The metadata has no properties, so a callback that looked for its tag before checking
    // pointers and mode could answer kRuleAbsent in the loop below.
    auto metadata = MakeMetadata(0x203);
    auto record = MakeRecord();
    for (auto* rule : {&RuleMakerNoteTag04, &RuleMakerNoteTag11Item130, &RuleMakerNoteTag34Value,
                       &RuleFocalPlaneResolution}) {
        EXPECT_EQ(rule(metadata.get(), ipRulesNs::kModeEncode, nullptr, nullptr),
                  cip::kRuleNullPointer);
        EXPECT_EQ(rule(nullptr, ipRulesNs::kModeEncode, record.get(), nullptr),
                  cip::kRuleNullPointer);
        // Both pointers are valid here, which leaves mode 5 as the one reason to refuse.
        EXPECT_EQ(rule(metadata.get(), 5, record.get(), nullptr), cip::kRuleBadMode);
    }
    // Not every callback of the group serves each mode: rotation declines removal, while item 130
    // accepts it with kOk in its own test. The ratio declines decoding, so it cannot be written
    // back through this callback.
    EXPECT_EQ(RuleMakerNoteTag04(metadata.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
              cip::kNotHandled);
    EXPECT_EQ(
        RuleMakerNoteTag34Value(metadata.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
        cip::kNotHandled);
    EXPECT_EQ(RuleFocalPlaneResolution(metadata.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
              cip::kNotHandled);
    // One record went through all the calls that passed one, so this shows that none of them wrote
    // to it.
    EXPECT_TRUE(record->Bytes().empty());
}

}  // namespace
