// The IFD0 preview conversion when the sample layout or the compression cannot be read: the
// failing read's own code, not a pass-through.
#include <gtest/gtest.h>

#include "tables/rule_record.h"
#include "rules/image/image_data.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;

// Checks how RuleThumbnailFromIfd0 reacts when the sample layout or the compression of the file
// cannot be read. Each row describes a file in which one of these reads fails; the test first
// repeats that read on the same metadata and then requires the callback to return the identical
// code. A separate test has a layout that reads well but has three samples, where the callback
// succeeds and leaves the bytes alone.
constexpr const char16_t* kBitsPerSample = u"/$(IFD)/{uint=0x0102}";
constexpr const char16_t* kCompression = u"/$(IFD)/{uint=0x0103}";
const Value kFourSamples = Value::Array(CipVT_UInt16, {8, 8, 8, 8});
// Sixteen bytes in all. The parameterized files are 2 wide and 1 high, so four 8-bit samples per
// pixel come to 2 * 1 * 4 = 8 bytes.
const std::vector<std::uint8_t> kPixels = BytesFromHex("01000000 00000000 10203040 50607080");

struct LayoutCase {
    const char* name;
    std::vector<Property> layout;  // bits per sample and compression, as the file has them
    const char16_t* failingPath;   // the read that must fail, or null
    // The typed getter for the value at failingPath. It decides the code when the get succeeds but
    // the type is wrong, as with compression stored as text.
    CipResult (*failingRead)(CipVariant_i*);
};

// The items and the count are dropped, because the result code is all that the comparison needs.
CipResult ReadUInt16Array(CipVariant_i* v) {
    const std::uint16_t* items = nullptr;
    std::uint32_t count = 0;
    return v->GetUInt16Array(&items, &count);
}
CipResult ReadUInt16(CipVariant_i* v) {
    std::uint16_t out = 0;
    return v->GetUInt16(&out);
}

// The code the host gives for the read of the case: its get, then its typed getter.
CipResult ExpectedCode(ipHostNs::MetadataObject* file, const LayoutCase& c) {
    auto probe = MakeVariant();
    const CipResult got = file->GetValue(c.failingPath, probe.get());
    // A failed get takes precedence, so the getter is not asked about a probe that was never
    // filled.
    return CipFailed(got) ? got : c.failingRead(probe.get());
}

class ThumbnailLayoutRead : public LeakCheckedTestWithParam<LayoutCase> {};

TEST_P(ThumbnailLayoutRead, UnreadableLayoutFailsWithTheReadsCode) {
    const LayoutCase& c = GetParam();
    std::vector<Property> file = c.layout;
    file.push_back({u"/$(IFD)/{uint=0x0100}", Value::UInt32(2)});
    file.push_back({u"/$(IFD)/{uint=0x0101}", Value::UInt32(1)});
    auto metadata = MakeMetadata(0x303, file);
    auto value = MakeVariant();
    ipHostNs::AssignTo(value.get(), Value::Bytes(kPixels));

    const CipResult expected = ExpectedCode(metadata.get(), c);
    // Guards the table: a row whose read succeeds would otherwise demand a success code and no
    // longer test a failure.
    ASSERT_TRUE(CipFailed(expected));
    EXPECT_EQ(ipRulesNs::RuleThumbnailFromIfd0(metadata.get(), ipRulesNs::kModeEncode, nullptr,
                                               value.get()),
              expected);
}

// The last row has three samples and no compression, yet expects the code of the compression read.
// The rule therefore may not settle on a pass-through from the sample count before it has read the
// compression too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailLayoutRead,
    ::testing::Values(
        LayoutCase{
            "NoBitsPerSample", {{kCompression, Value::UInt16(1)}}, kBitsPerSample, ReadUInt16Array},
        LayoutCase{"BitsPerSampleOf32Bits",
                   {{kBitsPerSample, Value::Array(CipVT_UInt32, {8, 8, 8, 8})},
                    {kCompression, Value::UInt16(1)}},
                   kBitsPerSample,
                   ReadUInt16Array},
        LayoutCase{"NoCompression", {{kBitsPerSample, kFourSamples}}, kCompression, ReadUInt16},
        LayoutCase{"CompressionAsText",
                   {{kBitsPerSample, kFourSamples}, {kCompression, Value::String(u"1")}},
                   kCompression,
                   ReadUInt16},
        // A readable layout of another kind still passes the bytes on unchanged.
        LayoutCase{"ThreeSamplesStillReadFirst",
                   {{kBitsPerSample, Value::Array(CipVT_UInt16, {8, 8, 8})}},
                   kCompression,
                   ReadUInt16}),
    CaseName());

class ThumbnailLayout : public LeakCheckedTest {};

// The same three samples as in the last row above, now with a readable compression: the result
// turns from a failure into kOk.
TEST_F(ThumbnailLayout, AnotherReadableLayoutPassesUnchanged) {
    auto metadata = MakeMetadata(0x303, {{kBitsPerSample, Value::Array(CipVT_UInt16, {8, 8, 8})},
                                         {kCompression, Value::UInt16(1)}});
    auto value = MakeVariant();
    ipHostNs::AssignTo(value.get(), Value::Bytes(kPixels));
    EXPECT_EQ(ipRulesNs::RuleThumbnailFromIfd0(metadata.get(), ipRulesNs::kModeEncode, nullptr,
                                               value.get()),
              cip::kOk);
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::Bytes(kPixels));
}

}  // namespace
