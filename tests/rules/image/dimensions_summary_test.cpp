// The 60-byte image size summary (query 0x40000014).
#include <gtest/gtest.h>

#include "meridel/operations.h"

#include "rules/image/dimensions.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace meridel_test {
namespace {

using ipRulesNs::RuleImageSize;
using meridel_test::PrintTo;

// Checks the 60-byte summary that gathers image sizes from several metadata sources into fixed
// places. Most sizes have separate 16-bit and 32-bit fields, and a value goes only into the field
// of its stored width. A case therefore lists just the fields it expects to be set, and the test
// compares the whole record, so a stray byte anywhere fails it. The remaining tests cover refusals
// and the difference between a direct call and one through the policy object.
struct SummaryCase {
    const char* name;
    std::uint32_t format;
    std::vector<Property> properties;
    // Expected non-zero fields past the header (offset, width in bytes, value); all other
    // payload bytes must be 0.
    std::vector<std::tuple<std::size_t, int, std::uint32_t>> fields;
};

class ImageSizeSummary : public LeakCheckedTestWithParam<SummaryCase> {};

TEST_P(ImageSizeSummary, FieldsHoldOnlyValuesStoredWithTheirWidth) {
    const SummaryCase& c = GetParam();
    MetadataRef m = MakeMetadata(c.format, c.properties);
    RecordRef record = MakeRecord();
    ASSERT_EQ(RuleImageSize(m.get(), 1, record.get(), nullptr), cip::kOk);
    // Starting from zeros is what makes unlisted fields count: a value written to the wrong place,
    // or to both widths, differs from this.
    std::vector<std::uint8_t> expected(60, 0);
    // Writes the low byte first: 1600 is 0x0640, so at offset 12 it becomes 40 06. Nothing checks
    // the range, so offset plus width may not exceed 60; the last field, 56 + 4, just fits.
    auto put = [&](std::size_t at, int width, std::uint32_t v) {
        for (int i = 0; i < width; ++i)
            expected[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, 4, 1);
    // Called directly, the rule stores the full record length here. The payload size, 60 - 8 = 52,
    // appears only after a run through the policy.
    put(4, 4, 60);
    put(8, 4, c.format);
    for (const auto& [at, width, v] : c.fields)
        put(at, width, v);
    EXPECT_EQ(HexOf(record->Bytes()), HexOf(expected));
}

// The Jpeg case mixes widths on purpose: IFD width 4001 is UInt32 and goes to 44, while height
// 3001 is UInt16 and goes to 42. Format 0x10E takes the first two array items and ignores the IFD
// value 77. For 0x9A0 an IFD width keeps the EXIF one, 111, out altogether; without IFD values,
// the EXIF sizes land in the IFD fields at 40 to 51.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageSizeSummary,
    ::testing::Values(
        SummaryCase{"Jpeg",
                    0x202,
                    {{u"/$(EXIF)/interop/{ushort=0x1001}", Value::UInt16(1600)},
                     {u"/$(EXIF)/interop/{ushort=0x1002}", Value::UInt32(1200)},
                     {u"/sof/width", Value::UInt16(640)},
                     {u"/sof/height", Value::UInt16(480)},
                     {u"/$(EXIF)/{ushort=0xA002}", Value::UInt16(4000)},
                     {u"/$(EXIF)/{ushort=0xA003}", Value::UInt32(3000)},
                     {u"/$(IFD)/{ushort=0x0100}", Value::UInt32(4001)},
                     {u"/$(IFD)/{ushort=0x0101}", Value::UInt16(3001)},
                     {u"/app1/[1]ifd/{ushort=0x0201}", Value::UInt32(1234)},
                     {u"/app1/[1]ifd/{ushort=0x0202}", Value::UInt32(5678)}},
                    {{12, 2, 1600},
                     {20, 4, 1200},
                     {24, 2, 640},
                     {26, 2, 480},
                     {28, 2, 4000},
                     {36, 4, 3000},
                     {44, 4, 4001},
                     {42, 2, 3001},
                     {52, 4, 1234},
                     {56, 4, 5678}}},
        // A found property of another type still counts: the record is written, its field 0.
        SummaryCase{"FoundButNoWidthMatches",
                    0x303,
                    {{u"/$(IFD)/{ushort=0x0100}", Value::Double(100.0)}},
                    {}},
        SummaryCase{"ZpxImageProp",
                    0x10E,
                    {{u"/ImageProp/{uint=0x1810}", Value::Array(CipVT_UInt32, {6000, 4000, 0, 90})},
                     {u"/$(IFD)/{ushort=0x0100}", Value::UInt16(77)}},
                    {{44, 4, 6000}, {48, 4, 4000}}},
        SummaryCase{"Family9IfdFirst",
                    0x9A0,
                    {{u"/$(IFD)/{ushort=0x0100}", Value::UInt16(5000)},
                     {u"/$(EXIF)/{uint=0xa002}", Value::UInt32(111)}},
                    {{40, 2, 5000}}},
        SummaryCase{"Family9ExifFallback",
                    0x9A0,
                    {{u"/$(EXIF)/{uint=0xa002}", Value::UInt32(5000)},
                     {u"/$(EXIF)/{uint=0xa003}", Value::UInt16(3000)}},
                    {{44, 4, 5000}, {42, 2, 3000}}},
        SummaryCase{"MovieServed",
                    0x816,
                    {{u"/$(EXIF)/{ushort=0xA002}", Value::UInt32(1920)}},
                    {{32, 4, 1920}}}),
    CaseName());

class ImageSizeRefusals : public LeakCheckedTest {};

// The first two formats carry a readable frame width and are refused all the same, so the format
// decides. The third is a served format with nothing to find. Both reasons give kValueAbsent.
TEST_F(ImageSizeRefusals, UnservedFormatOrNothingFoundWritesNothing) {
    const Property width{u"/sof/width", Value::UInt16(640)};
    const struct {
        std::uint32_t format;
        std::vector<Property> properties;
    } cases[] = {{0x500, {width}}, {0x10D, {width}}, {0x202, {}}};
    for (const auto& c : cases) {
        MetadataRef m = MakeMetadata(c.format, c.properties);
        RecordRef record = MakeRecord();
        EXPECT_EQ(RuleImageSize(m.get(), 1, record.get(), nullptr), cip::kValueAbsent)
            << std::hex << c.format;
        EXPECT_TRUE(record->Bytes().empty());
    }
}

// The empty metadata gives the same code as the direct call, but the record already has its 60
// bytes here, all zero. The second half adds one property and shows the header being completed.
TEST_F(ImageSizeRefusals, ThroughThePolicyTheQueryRecordStaysInvalid) {
    MetadataRef none = MakeMetadata(0x202);
    const PolicyOutcome missing =
        EncodeThroughPolicy(cip::code(cip::Op::ImageSizeQuery), none.get());
    EXPECT_EQ(missing.rc, cip::kValueAbsent);
    EXPECT_EQ(missing.record, std::vector<std::uint8_t>(60, 0));

    MetadataRef m = MakeMetadata(0x202, {{u"/sof/width", Value::UInt16(640)}});
    const PolicyOutcome found = EncodeThroughPolicy(cip::code(cip::Op::ImageSizeQuery), m.get());
    EXPECT_EQ(found.rc, cip::kOk);
    // Asserted first because the reads below go up to byte 25.
    ASSERT_EQ(found.record.size(), 60u);
    EXPECT_EQ(U32At(found.record, 0), 1u);
    EXPECT_EQ(U32At(found.record, 4), 52u);  // rewritten by the walk's closing step
    EXPECT_EQ(U32At(found.record, 8), 0x202u);
    EXPECT_EQ(U16At(found.record, 24), 640u);
}

}  // namespace
}  // namespace meridel_test
