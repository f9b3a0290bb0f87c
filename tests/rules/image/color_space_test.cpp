// Colour space encode: both methods of working the code out and the choice between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color_space_fixtures.h"
#include "rules/image/color_space.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace {

using namespace color_space_test;
using namespace meridel_test;
using meridel_test::PrintTo;

// Runs colour space encode through the policy object and checks the code that ends up in the
// finished 10-byte record. A case describes the metadata (format, sub key, stored properties) and
// the operation, and a single test body serves both suites, so a case differs from its neighbours
// only in data. The first suite covers the method reached with sub key 0 and no layout property.
// The second covers the method reached through kSecondLayout or a sub key with the top bit set.
// The pair of 0x917 cases shows that the operation has a say in the choice too.
struct EncodeCase {
    // Not read by the test body; the suites pass CaseName() as name generator, and gtest needs
    // names that are unique in a suite and made of letters, digits and underscores.
    const char* name;
    // Part of the input, not just a way in: the same 0x917 metadata gives 0xFFFF for
    // kRecordOperation and 2 for kQueryOperationA.
    std::uint32_t operation;
    std::uint32_t format;
    // 0 in the whole first suite. In the second it can stand in for kSecondLayout: the 0x80000167
    // and 0x917 cases set no layout property.
    std::uint32_t subKey;
    std::vector<Property> properties;
    // 1 is sRGB, 2 is Adobe RGB and 0xFFFF means that nothing could be identified; other values,
    // such as 5 and 7, are maker note codes passed on as they are.
    std::uint32_t code;
};

class ColorSpaceEncodeTest : public meridel_test::LeakCheckedTestWithParam<EncodeCase> {};

// Failing to identify a colour space is no error here: the 0xFFFF cases also have to return kOk
// with a full record, so a new case for a refused encode does not fit this body.
TEST_P(ColorSpaceEncodeTest, WritesTheCode) {
    const EncodeCase& c = GetParam();
    auto metadata = MakeMetadata(c.format, c.properties, c.subKey);
    // The policy call supplies the record itself, so the header checked below belongs to the
    // complete encode and not to one callback.
    const auto out = meridel_test::EncodeThroughPolicy(c.operation, metadata.get());
    ASSERT_EQ(out.rc, cip::kOk);
    // Asserted, not expected, because the reads below go up to offset 9 and need all 10 bytes: an
    // 8-byte header and a 2-byte code.
    ASSERT_EQ(out.record.size(), 10u);
    EXPECT_EQ(meridel_test::U32At(out.record, 0), 1u);
    // The size word counts the payload without the header: 10 - 8 = 2.
    EXPECT_EQ(meridel_test::U32At(out.record, 4), 2u);
    EXPECT_EQ(U16At(out.record, 8), c.code);
}

// Here a maker note code outranks EXIF: EXIF 1 with maker note 5 gives 5. EXIF 0xFFFF becomes 2
// only when gamma, white point and primaries all match, so a white point of one rational leaves
// 0xFFFF. The calibration alone, without the EXIF value, is not enough either. Format 0x10E
// answers 1 with no properties at all, and its private tag can change that to 2.
INSTANTIATE_TEST_SUITE_P(
    FirstMethod, ColorSpaceEncodeTest,
    ::testing::Values(
        EncodeCase{
            "ExifSrgb", kRecordOperation, 0x203, 0, {{kExifColorSpace, Value::UInt16(1)}}, 1},
        EncodeCase{"AdobeCalibration", kRecordOperation, 0x203, 0,
                   With({{kExifColorSpace, Value::UInt16(0xFFFF)}}, kAdobeCalibration), 2},
        // 11/5 is the same number as 22/10 but not the same rational.
        EncodeCase{"GammaComparedExactly",
                   kRecordOperation,
                   0x203,
                   0,
                   {{kExifColorSpace, Value::UInt16(0xFFFF)},
                    {kGamma, Value::URational(11, 5)},
                    {kWhitePoint, kAdobeWhitePoint},
                    {kPrimaries, kAdobePrimaries}},
                   0xFFFF},
        EncodeCase{"ShortWhitePoint",
                   kRecordOperation,
                   0x203,
                   0,
                   {{kExifColorSpace, Value::UInt16(0xFFFF)},
                    {kGamma, Value::URational(22, 10)},
                    {kWhitePoint, Rationals({R(313, 1000)})},
                    {kPrimaries, kAdobePrimaries}},
                   0xFFFF},
        EncodeCase{"CalibrationWithoutExifColorSpace", kRecordOperation, 0x203, 0,
                   kAdobeCalibration, 0xFFFF},
        // Format 0x205 is not judged from EXIF at all.
        EncodeCase{"FormatNotJudged",
                   kQueryOperationA,
                   0x205,
                   0,
                   {{kExifColorSpace, Value::UInt16(1)}},
                   0xFFFF},
        EncodeCase{"MakerNoteCodePassesThrough",
                   kRecordOperation,
                   0x203,
                   0,
                   {{kExifColorSpace, Value::UInt16(1)}, {kMakerNoteColor, Value::UInt16(5)}},
                   5},
        EncodeCase{"ZpxDefaultsToSrgb", kRecordOperation, 0x10E, 0, {}, 1},
        EncodeCase{"ZpxPrivateColorTag",
                   kRecordOperation,
                   0x10E,
                   0,
                   {{u"/ImageProp/DeVarekPrivate/{ushort=0x10b4}", Value::UInt16(2)}},
                   2}),
    meridel_test::CaseName());

// The order of precedence turns round here: EXIF 1 beats maker note 7, which is used only after
// EXIF says 0xFFFF and the full calibration does not match. Style 4 gives 2 directly, while style
// 3 is looked up in the table, where item 9 holds 1. Style 8 is out of range and gives 0xFFFF. Sub
// key 0x80000167 turns an otherwise unidentified result into 1.
INSTANTIATE_TEST_SUITE_P(
    SecondMethod, ColorSpaceEncodeTest,
    ::testing::Values(
        EncodeCase{
            "AdobeStyleSelected",
            kRecordOperation,
            0x203,
            0,
            {kSecondLayout, {kExifColorSpace, Value::UInt16(0xFFFF)}, StyleSelector(kStyleRead, 4)},
            2},
        EncodeCase{"StyleTableEntry",
                   kRecordOperation,
                   0x203,
                   0,
                   {kSecondLayout,
                    {kExifColorSpace, Value::UInt16(0xFFFF)},
                    StyleSelector(kStyleRead, 3),
                    {kStyleTable, UInt16s({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0})}},
                   1},
        // Entry 3 needs item 9; a table of 9 items counts as absent.
        EncodeCase{"StyleTableTooShort",
                   kRecordOperation,
                   0x203,
                   0,
                   {kSecondLayout,
                    {kExifColorSpace, Value::UInt16(0xFFFF)},
                    StyleSelector(kStyleRead, 3),
                    {kStyleTable, UInt16s({1, 1, 1, 1, 1, 1, 1, 1, 1})}},
                   0xFFFF},
        EncodeCase{
            "StyleOutOfRange",
            kRecordOperation,
            0x203,
            0,
            {kSecondLayout, {kExifColorSpace, Value::UInt16(0xFFFF)}, StyleSelector(kStyleRead, 8)},
            0xFFFF},
        EncodeCase{"SrgbSubKeyWithNothingIdentifiable",
                   kQueryOperationB,
                   0x203,
                   0x80000167,
                   {{kExifColorSpace, Value::UInt16(0xFFFF)}},
                   1},
        EncodeCase{"ExifSrgbWins",
                   kRecordOperation,
                   0x203,
                   0,
                   {kSecondLayout,
                    {kExifColorSpace, Value::UInt16(1)},
                    {kMakerNoteColor, Value::UInt16(7)}},
                   1},
        // The second method also wants the YCbCr coefficients before it says Adobe RGB.
        EncodeCase{"CalibrationNeedsYCbCr", kRecordOperation, 0x203, 0,
                   With({kSecondLayout,
                         {kExifColorSpace, Value::UInt16(0xFFFF)},
                         {kMakerNoteColor, Value::UInt16(7)}},
                        kAdobeCalibration),
                   7},
        EncodeCase{"FullCalibration", kRecordOperation, 0x203, 0,
                   With({kSecondLayout,
                         {kExifColorSpace, Value::UInt16(0xFFFF)},
                         {kMakerNoteColor, Value::UInt16(7)}},
                        kAdobeCalibrationWithYCbCr),
                   2},
        EncodeCase{
            "NoExifColorSpace", kRecordOperation, 0x203, 0x80000001, {kSecondLayout}, 0xFFFF},
        // Family 0x9xx: the record uses the first method, the queries follow the selector.
        EncodeCase{"FamilyNineRecordUsesFirstMethod",
                   kRecordOperation,
                   0x917,
                   0x80000000,
                   {{kExifColorSpace, Value::UInt16(0xFFFF)}, StyleSelector(kStyleRead, 4)},
                   0xFFFF},
        EncodeCase{"FamilyNineQueryUsesSecondMethod",
                   kQueryOperationA,
                   0x917,
                   0x80000000,
                   {{kExifColorSpace, Value::UInt16(0xFFFF)}, StyleSelector(kStyleRead, 4)},
                   2}),
    meridel_test::CaseName());

}  // namespace
