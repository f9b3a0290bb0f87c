// Width and height callbacks and the dimension lists of operations 0x80000005 to 0x80000007.
#include "rules/image/dimensions.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/src/values.h"

namespace meridel_test {
namespace {

using ipRulesNs::RuleCoerceToUInt16;
using ipRulesNs::RuleDeVarekPrivateSize;
using ipRulesNs::RuleRelatedImageHeight;
using ipRulesNs::RuleRelatedImageWidth;
using ipRulesNs::RuleZpxThumbnailSize;
using meridel_test::PrintTo;

// --- RuleCoerceToUInt16 ------------------------------------------------------------------------

struct CoerceCase {
    const char* name;
    Value input;
    // kNothingDone is a separate answer for a value that is already 16 bits wide; it is neither a
    // conversion nor a failure.
    CipResult rc;
    // Names the type as well as the number: a refused 65536 must still be a UInt32.
    Value after;  // the value the variant holds afterwards
};

class CoerceToUInt16 : public LeakCheckedTestWithParam<CoerceCase> {};

TEST_P(CoerceToUInt16, NarrowsOnlyValuesThatFit) {
    const CoerceCase& c = GetParam();
    VariantRef value = MakeVariant();
    // Asserted because a failed assignment would leave the rule working on something other than
    // the case's input.
    ASSERT_EQ(ipHostNs::AssignTo(value.get(), c.input), cip::kOk);
    // Metadata and record are null throughout: this callback works on the variant alone.
    EXPECT_EQ(RuleCoerceToUInt16(nullptr, 1, nullptr, value.get()), c.rc);
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), c.after) << ipHostNs::ValueOf(value.get()).describe();
}

// The limit is 65535, the largest 16-bit number, and the next value is refused. A double loses its
// fraction, so 2.9 becomes 2. Out-of-range numbers give kRuleMalformed, while an array gives
// kTypeMismatch because the conversion itself fails, not the range check.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoerceToUInt16,
    ::testing::Values(
        CoerceCase{"UInt32Converted", Value::UInt32(6000), cip::kOk, Value::UInt16(6000)},
        CoerceCase{"UInt32Largest", Value::UInt32(65535), cip::kOk, Value::UInt16(65535)},
        CoerceCase{"UInt16AlreadyThere", Value::UInt16(7), cip::kNothingDone, Value::UInt16(7)},
        // 65536 would keep its low bits and become 0: refused, value untouched.
        CoerceCase{"UInt32JustTooLarge", Value::UInt32(65536), cip::kRuleMalformed,
                   Value::UInt32(65536)},
        CoerceCase{"UInt32FarTooLarge", Value::UInt32(70000), cip::kRuleMalformed,
                   Value::UInt32(70000)},
        CoerceCase{"NegativeInt32", Value::Int32(-1), cip::kRuleMalformed, Value::Int32(-1)},
        CoerceCase{"DoubleTruncated", Value::Double(2.9), cip::kOk, Value::UInt16(2)},
        CoerceCase{"DoubleTooLarge", Value::Double(1e9), cip::kRuleMalformed, Value::Double(1e9)},
        // An array is never reduced to a scalar: the conversion's own refusal.
        CoerceCase{"ArrayRefused", UInt16s({1, 2}), cip::kTypeMismatch, UInt16s({1, 2})}),
    CaseName());

class DimensionModes : public LeakCheckedTest {};

// One variant serves all three rules and all modes; the check at the end therefore covers every
// refused call at once. Modes 2 and 4 are known but left to others, while 3 is no valid mode.
TEST_F(DimensionModes, SourceCallbacksActOnlyInEncode) {
    VariantRef value = MakeVariant();
    ipHostNs::AssignTo(value.get(), Value::UInt32(100));
    // The list needs all three rules to share one signature, since their names turn into function
    // pointers of a single type.
    for (auto rule : {RuleCoerceToUInt16, RuleRelatedImageWidth, RuleRelatedImageHeight}) {
        EXPECT_EQ(rule(nullptr, 2, nullptr, value.get()), cip::kNotHandled);
        EXPECT_EQ(rule(nullptr, 4, nullptr, value.get()), cip::kNotHandled);
        EXPECT_EQ(rule(nullptr, 3, nullptr, value.get()), cip::kRuleBadMode);
    }
    // 100 would fit into 16 bits, so a rule that converted in a refused mode would leave a UInt16
    // here.
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::UInt32(100));
    // A missing variant gives kNullPointer here, but kRuleNullPointer from the two related image
    // rules.
    EXPECT_EQ(RuleCoerceToUInt16(nullptr, 1, nullptr, nullptr), cip::kNullPointer);
}

// --- RuleRelatedImageWidth / Height ------------------------------------------------------------

struct RelatedCase {
    const char* name;
    // Picks the rule: true runs RuleRelatedImageHeight, false RuleRelatedImageWidth.
    bool height;
    Value input;
    CipResult rc;
    // Read only when rc is kOk; the failing cases just put 0 here.
    std::uint16_t item;  // expected value on success
};

class RelatedImageItem : public LeakCheckedTestWithParam<RelatedCase> {};

// On success the array in the variant is replaced by a single UInt16, so the same variant is input
// and output.
TEST_P(RelatedImageItem, TakesItsItemOfTheMakerNoteArray) {
    const RelatedCase& c = GetParam();
    VariantRef value = MakeVariant();
    ASSERT_EQ(ipHostNs::AssignTo(value.get(), c.input), cip::kOk);
    auto rule = c.height ? RuleRelatedImageHeight : RuleRelatedImageWidth;
    EXPECT_EQ(rule(nullptr, 1, nullptr, value.get()), c.rc);
    // What a failed call leaves in the variant is not checked, so this test gives no promise about
    // it.
    if (c.rc == cip::kOk) {
        EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::UInt16(c.item));
    }
}

// Counting from 0, width is item 2 and height is item 3. Three items are therefore enough for the
// width but not for the height. A width of 0 is refused like a short array, with kRuleMalformed,
// whereas a plain UInt16 gives kNullPointer because it cannot be read as an array.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelatedImageItem,
    ::testing::Values(
        RelatedCase{"Width", false, UInt16s({0, 0, 4000, 3000}), cip::kOk, 4000},
        RelatedCase{"Height", true, UInt16s({0, 0, 4000, 3000}), cip::kOk, 3000},
        RelatedCase{"WidthOfThreeItems", false, UInt16s({0, 0, 4000}), cip::kOk, 4000},
        RelatedCase{"HeightOfThreeItems", true, UInt16s({0, 0, 4000}), cip::kRuleMalformed, 0},
        RelatedCase{"WidthOfTwoItems", false, UInt16s({0, 0}), cip::kRuleMalformed, 0},
        RelatedCase{"ZeroWidth", false, UInt16s({0, 0, 0, 3000}), cip::kRuleMalformed, 0},
        RelatedCase{"NotAnArray", false, Value::UInt16(4000), cip::kNullPointer, 0}),
    CaseName());

// These calls use mode 1, the one mode in which the rules look at the value.
TEST_F(DimensionModes, RelatedImageItemNeedsAValue) {
    EXPECT_EQ(RuleRelatedImageWidth(nullptr, 1, nullptr, nullptr), cip::kRuleNullPointer);
    EXPECT_EQ(RuleRelatedImageHeight(nullptr, 1, nullptr, nullptr), cip::kRuleNullPointer);
}

// --- RuleZpxThumbnailSize / RuleDeVarekPrivateSize -----------------------------------------------

class WholeDimensionRecord : public LeakCheckedTest {};

// The three stored bytes have nothing to do with the size: only the presence of the property
// counts. The result is the whole 12-byte record, with a0 00 for 160 and 78 00 for 120.
TEST_F(WholeDimensionRecord, ZpxThumbnailIsAlways160By120) {
    MetadataRef m = MakeMetadata(0x10E, {{u"/ZPXThumbnail", Value::Bytes({1, 2, 3})}});
    RecordRef record = MakeRecord();
    ASSERT_EQ(RuleZpxThumbnailSize(m.get(), 1, record.get(), nullptr), cip::kOk);
    EXPECT_EQ(HexOf(record->Bytes()), "01 00 00 00 04 00 00 00 a0 00 78 00");
}

// An absent thumbnail gives kRuleAbsent and leaves the record empty, so no 160 x 120 is reported
// for a file without one.
TEST_F(WholeDimensionRecord, ZpxThumbnailAbsentWritesNothing) {
    MetadataRef m = MakeMetadata(0x10E);
    RecordRef record = MakeRecord();
    VariantRef value = MakeVariant();
    EXPECT_EQ(RuleZpxThumbnailSize(m.get(), 1, record.get(), value.get()), cip::kRuleAbsent);
    EXPECT_TRUE(record->Bytes().empty());
    EXPECT_EQ(RuleZpxThumbnailSize(nullptr, 1, record.get(), value.get()), cip::kRuleNullPointer);
    EXPECT_EQ(RuleZpxThumbnailSize(m.get(), 1, nullptr, value.get()), cip::kRuleNullPointer);
    // The thumbnail is absent here too, so kNotHandled shows that the mode is judged before the
    // lookup.
    EXPECT_EQ(RuleZpxThumbnailSize(m.get(), 2, record.get(), value.get()), cip::kNotHandled);
}

struct PreviewCase {
    const char* name;
    // Takes part in the choice of size: some values have a fixed size, others fall back to the
    // private directory.
    std::uint32_t subKey;
    bool privateDirectory;  // holds 800 x 600 at items 3 and 4
    CipResult rc;
    // Hex text of the whole record, or an empty string when the callback must write nothing.
    const char* record;
};

class DeVarekPreviewSize : public LeakCheckedTestWithParam<PreviewCase> {};

// The return code is only expected, not asserted, so a failing case still goes on to show whether
// anything was written.
TEST_P(DeVarekPreviewSize, ByModelElseFromThePrivateDirectory) {
    const PreviewCase& c = GetParam();
    std::vector<Property> props;
    if (c.privateDirectory) {
        // The leading 9s are fillers that differ from both sizes: reading from the wrong item
        // would put a 9 in the record.
        props.push_back(
            {u"/ImageProp/DeVarekPrivate/{ushort=0x10b5}", UInt16s({9, 9, 9, 800, 600})});
    }
    MetadataRef m = MakeMetadata(0x10E, props, c.subKey);
    RecordRef record = MakeRecord();
    EXPECT_EQ(RuleDeVarekPrivateSize(m.get(), 1, record.get(), nullptr), c.rc);
    EXPECT_EQ(HexOf(record->Bytes()), c.record);
}

// Model640 also has the private directory, and 80 02 e0 01 is 640 x 480, not 800 x 600, so the
// model wins. The other two models need no directory: a0 05 c0 03 is 1440 x 960 and 00 08 50 05 is
// 2048 x 1360. Sub key 0x05550000 has no fixed size. It gives 20 03 58 02, that is 800 x 600, from
// the directory, and kHostAbsent without one.
INSTANTIATE_TEST_SUITE_P(Cases, DeVarekPreviewSize,
                         ::testing::Values(PreviewCase{"Model640", 0x01310000, true, cip::kOk,
                                                       "01 00 00 00 04 00 00 00 80 02 e0 01"},
                                           PreviewCase{"Model1440", 0x01140000, false, cip::kOk,
                                                       "01 00 00 00 04 00 00 00 a0 05 c0 03"},
                                           PreviewCase{"Model2048", 0x01668000, false, cip::kOk,
                                                       "01 00 00 00 04 00 00 00 00 08 50 05"},
                                           PreviewCase{"PrivateDirectory", 0x05550000, true,
                                                       cip::kOk,
                                                       "01 00 00 00 04 00 00 00 20 03 58 02"},
                                           PreviewCase{"NoPrivateDirectory", 0x05550000, false,
                                                       ipHostNs::kHostAbsent, ""}),
                         CaseName());

// --- The dimension lists through the policy object -------------------------------------------

struct DimensionListCase {
    const char* name;
    // 0x80000005 is the image size, 0x80000006 the thumbnail and 0x80000007 the preview; each has
    // its own list of sources.
    std::uint32_t operation;
    std::uint32_t format;
    std::uint32_t subKey;
    std::vector<Property> properties;
    CipResult rc;
    // Not compared when rc is a failure, where the cases set both to 0.
    std::uint32_t width, height;  // expected on success
};

class DimensionLists : public LeakCheckedTestWithParam<DimensionListCase> {};

// Runs a complete list, so it covers what the callback tests cannot: the order of sources, the
// conversion in between and the header.
TEST_P(DimensionLists, FirstPresentSourceFillsEachField) {
    const DimensionListCase& c = GetParam();
    MetadataRef m = MakeMetadata(c.format, c.properties, c.subKey);
    const PolicyOutcome out = EncodeThroughPolicy(c.operation, m.get());
    EXPECT_EQ(out.rc, c.rc);
    // Holds for failing cases too, because the policy sizes the record before the sources are
    // tried; it also covers the reads up to byte 11.
    ASSERT_EQ(out.record.size(), 12u);
    if (c.rc == cip::kOk) {
        EXPECT_EQ(U32At(out.record, 0), 1u);
        // Two 16-bit fields make a payload of 4 bytes, whatever width the source was stored in.
        EXPECT_EQ(U32At(out.record, 4), 4u);
        EXPECT_EQ(U16At(out.record, 8), c.width);
        EXPECT_EQ(U16At(out.record, 10), c.height);
    } else {
        // The version word is what tells a reader that the record is unusable, even if one of the
        // two fields had already been found.
        EXPECT_EQ(U32At(out.record, 0), 0u) << "a failed walk leaves the record invalid";
    }
}

// Items 2 and 3 hold the size; the zeros in front would be refused as a width if the wrong item
// were read.
const Value kMakerSize = UInt16s({0, 0, 4000, 3000});

// Each field walks its own sources, so one record can mix them. AnyFormatSourceOrder takes width
// 1200 from interop ahead of the IFD's 999, and height 700 from the frame ahead of the IFD's 800.
// Wide values are narrowed: 6000 as UInt32 passes, 65536 fails the operation. In
// MovieMakerNoteTooShort the width is readable, but the missing height item still makes the whole
// encode fail. PreviewDeVarek needs no properties, since its sub key alone gives 1440 x 960.
INSTANTIATE_TEST_SUITE_P(
    Cases, DimensionLists,
    ::testing::Values(
        DimensionListCase{"MovieMakerNoteFallback",
                          0x80000005,
                          0x614,
                          0,
                          {{u"/$(MAKERNOTE)/{ushort=0x0012}", kMakerSize}},
                          cip::kOk,
                          4000,
                          3000},
        DimensionListCase{"MovieInteropFirst",
                          0x80000005,
                          0x614,
                          0,
                          {{u"/$(EXIF)/interop/{ushort=0x1001}", Value::UInt16(1920)},
                           {u"/$(EXIF)/interop/{ushort=0x1002}", Value::UInt16(1080)},
                           {u"/$(MAKERNOTE)/{ushort=0x0012}", kMakerSize}},
                          cip::kOk,
                          1920,
                          1080},
        DimensionListCase{"MovieMakerNoteTooShort",
                          0x80000005,
                          0x614,
                          0,
                          {{u"/$(MAKERNOTE)/{ushort=0x0012}", UInt16s({0, 0, 4000})}},
                          cip::kRuleMalformed,
                          0,
                          0},
        DimensionListCase{"Family9Ifd32Bit",
                          0x80000005,
                          0x9A0,
                          0,
                          {{u"/$(IFD)/{ushort=0x0100}", Value::UInt32(6000)},
                           {u"/$(EXIF)/{ushort=0xa003}", Value::UInt16(4000)}},
                          cip::kOk,
                          6000,
                          4000},
        DimensionListCase{"Family9WidthTooLarge",
                          0x80000005,
                          0x9A0,
                          0,
                          {{u"/$(IFD)/{ushort=0x0100}", Value::UInt32(65536)},
                           {u"/$(IFD)/{ushort=0x0101}", Value::UInt16(4000)}},
                          cip::kRuleMalformed,
                          0,
                          0},
        // The frame is absent: the later sources are tried in order, the first present wins.
        DimensionListCase{"AnyFormatSourceOrder",
                          0x80000005,
                          0x203,
                          0,
                          {{u"/$(EXIF)/interop/{ushort=0x1001}", Value::UInt32(1200)},
                           {u"/$(IFD)/{ushort=0x0100}", Value::UInt16(999)},
                           {u"/$(IFD)/{ushort=0x0101}", Value::UInt16(800)},
                           {u"/sof/height", Value::UInt16(700)}},
                          cip::kOk,
                          1200,
                          700},
        DimensionListCase{"AnyFormatImageProp",
                          0x80000005,
                          0x10E,
                          0,
                          {{u"/ImageProp/{uint=0x1810}", Value::Array(CipVT_UInt32, {640, 480})}},
                          cip::kOk,
                          640,
                          480},
        // A source that accepts 32 bits only refuses a 16-bit value.
        DimensionListCase{"AnyFormatImagePropTypeRefused",
                          0x80000005,
                          0x10E,
                          0,
                          {{u"/ImageProp/{uint=0x1810}", Value::Array(CipVT_UInt16, {640, 480})}},
                          cip::kEncodeTypeRefused,
                          0,
                          0},
        DimensionListCase{"ZpxThumbnail",
                          0x80000006,
                          0x10E,
                          0,
                          {{u"/ZPXThumbnail", Value::Bytes({1})}},
                          cip::kOk,
                          160,
                          120},
        DimensionListCase{"ThumbnailIfd1",
                          0x80000006,
                          0x303,
                          0,
                          {{u"/[1]ifd/{ushort=0x0100}", Value::UInt32(160)},
                           {u"/[1]ifd/image/sof/height", Value::UInt16(120)}},
                          cip::kOk,
                          160,
                          120},
        DimensionListCase{"ThumbnailExifFrameFirst",
                          0x80000006,
                          0x203,
                          0,
                          {{u"/app1/[1]ifd/image/sof/width", Value::UInt16(320)},
                           {u"/app1/[1]ifd/image/sof/height", Value::UInt16(240)},
                           {u"/[1]ifd/{ushort=0x0100}", Value::UInt32(160)}},
                          cip::kOk,
                          320,
                          240},
        DimensionListCase{"PreviewDeVarek", 0x80000007, 0x10E, 0x01140000, {}, cip::kOk, 1440, 960},
        DimensionListCase{"PreviewIfd0",
                          0x80000007,
                          0x303,
                          0,
                          {{u"/[0]ifd/{ushort=0x0100}", Value::UInt32(3000)},
                           {u"/[0]ifd/image/sof/height", Value::UInt16(2000)}},
                          cip::kOk,
                          3000,
                          2000}),
    CaseName());

// The callback's own code comes through the policy unchanged. Unlike in the direct call, the
// record is not empty but holds its 12 prepared bytes, all zero.
TEST_F(DimensionModes, ZpxThumbnailAbsentIsAMissingValue) {
    MetadataRef m = MakeMetadata(0x10E);
    const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::ThumbnailSize), m.get());
    EXPECT_EQ(out.rc, cip::kRuleAbsent);
    EXPECT_EQ(HexOf(out.record), "00 00 00 00 00 00 00 00 00 00 00 00");
}

// Remove deletes the plain sources of a dimension list; the converted ones answer "not handled"
// there and are kept.
TEST_F(DimensionModes, RemoveKeepsConvertedSources) {
    // Both properties are sources for the preview width. The frame value is used as stored, while
    // the 32-bit IFD value goes through a conversion, and that alone decides which of them
    // survives.
    MetadataRef m = MakeMetadata(0x303, {{u"/[0]ifd/image/sof/width", Value::UInt16(3000)},
                                         {u"/[0]ifd/{ushort=0x0100}", Value::UInt32(3000)}});
    PolicyRef policy = MakePolicy();
    // The return value is dropped on purpose: the test judges only which properties are left in
    // the metadata.
    static_cast<void>(policy->Remove(cip::code(cip::Op::PreviewSize), m.get()));
    EXPECT_FALSE(m->Contains(u"/[0]ifd/image/sof/width"));
    EXPECT_TRUE(m->Contains(u"/[0]ifd/{ushort=0x0100}"));
}

}  // namespace
}  // namespace meridel_test
