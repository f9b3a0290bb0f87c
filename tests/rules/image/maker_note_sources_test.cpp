// Maker-note source callbacks: the movie box version code, the 16-bit pair joined into 32 bits
// and the ISO sensitivity, directly and through the lists that name them.
#include <gtest/gtest.h>

#include "meridel/operations.h"

#include <string>
#include <vector>

#include "rules/image/maker_notes.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/src/values.h"
#include "tables/rule_record.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;

// The operation is named after tag 0x0034 item 28, but the PairFallback case below gets the same
// kind of 4-byte record from tag 0x0011 alone, through items 120 and 121.
constexpr std::uint32_t kPairOperation = cip::code(cip::Op::MakerNoteTag0034Item28);
constexpr std::uint32_t kVersionOperation = cip::code(cip::Op::MakerNoteTag0011Item3);
constexpr std::uint32_t kIsoOperation = cip::code(cip::Op::IsoSensitivity);

// Tag 0x0011 with items 120 and 121 set.
Value PairItems(std::uint16_t low, std::uint16_t high) {
    // The array has 122 elements so that index 121 is its last one. Item 120 becomes the low half
    // and item 121 the high half, so 0x1234 and 0x0001 stand for 0x00011234.
    return ItemsWith(CipVT_UInt16, 122, {{120, low}, {121, high}});
}

// The code matters where rc is kOk; the failing rows leave it 0, and the test then expects the
// original bytes instead.
struct BoxCase {
    const char* name;
    std::string content;
    CipResult rc;
    std::uint16_t code;
};

class MakerNoteMovieBoxTest : public meridel_test::LeakCheckedTestWithParam<BoxCase> {};

// The callback works in place: the box content goes in through the variant and the 16-bit code
// replaces it there. Metadata and record are null, so the result has to come from the value alone.
TEST_P(MakerNoteMovieBoxTest, VersionCode) {
    const BoxCase& c = GetParam();
    auto value = MakeVariant();
    ASSERT_EQ(ipHostNs::AssignTo(value.get(), AsciiBytes(c.content)), cip::kOk);
    EXPECT_EQ(ipRulesNs::RuleMovieVkcvValue(nullptr, ipRulesNs::kModeEncode, nullptr, value.get()),
              c.rc);
    // A refused box must come back exactly as it went in, so a failing conversion may not clear or
    // half convert the variant.
    const Value expected = c.rc == cip::kOk ? Value::UInt16(c.code) : AsciiBytes(c.content);
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), expected);
}

// The tag picks the high bits, 0x4000 for AVC and 0x2000 for MP4, and the decimal digits are or-ed
// in: AVC with 0010 gives 0x4000 | 10 = 0x400A. After MP4 one character is skipped, so v123 yields
// 123. Having no digits counts as 0 and still succeeds, while eleven characters are refused where
// twelve pass.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MakerNoteMovieBoxTest,
    ::testing::Values(BoxCase{"Avc", "VarekAVC0010", cip::kOk, 0x400A},
                      BoxCase{"AvcTrailingBytes", "VarekAVC1234xyz", cip::kOk, 0x4000 | 1234},
                      BoxCase{"Mp4SkipsOneCharacter", "VarekMP4v123", cip::kOk, 0x2000 | 123},
                      BoxCase{"Mp4DigitsStopEarly", "VarekMP4 7x9", cip::kOk, 0x2007},
                      BoxCase{"NoDigits", "VarekAVCabcd", cip::kOk, 0x4000},
                      BoxCase{"TooShort", "VarekAVC001", cip::kRuleBadMode, 0},
                      BoxCase{"UnknownTag", "VarekHEV0010", cip::kRuleBadMode, 0}),
    meridel_test::CaseName());

class MakerNoteSourceTest : public meridel_test::LeakCheckedTest {};

TEST_F(MakerNoteSourceTest, PairJoinsOrConverts) {
    struct Case {
        Value in;
        CipResult rc;
        Value out;
    };
    // The first element is the low half: 0x0001 << 16 | 0x1234 = 0x00011234, and a third element
    // is ignored. A scalar is widened, and a value that is already 32-bit reports kNothingDone.
    // The two refused arrays have different codes, kUnexpected for too few elements and
    // kRuleBadMode for the wrong element type, and both stay as they were.
    const Case cases[] = {
        {Value::Array(CipVT_UInt16, {0x1234, 0x0001}), cip::kOk, Value::UInt32(0x00011234)},
        {Value::Array(CipVT_UInt16, {0xFFFF, 0xFFFF, 5}), cip::kOk, Value::UInt32(0xFFFFFFFF)},
        {Value::UInt16(7), cip::kOk, Value::UInt32(7)},
        {Value::UInt32(9), cip::kNothingDone, Value::UInt32(9)},
        {Value::Array(CipVT_UInt16, {7}), cip::kUnexpected, Value::Array(CipVT_UInt16, {7})},
        {Value::Array(CipVT_UInt32, {1, 2}), cip::kRuleBadMode, Value::Array(CipVT_UInt32, {1, 2})},
    };
    for (const Case& c : cases) {
        auto value = MakeVariant();
        ASSERT_EQ(ipHostNs::AssignTo(value.get(), c.in), cip::kOk);
        EXPECT_EQ(ipRulesNs::RuleMakerNoteTag11Pair(nullptr, ipRulesNs::kModeEncode, nullptr,
                                                    value.get()),
                  c.rc)
            << c.in.describe();
        EXPECT_EQ(ipHostNs::ValueOf(value.get()), c.out) << c.in.describe();
    }
    EXPECT_EQ(ipRulesNs::RuleMakerNoteTag11Pair(nullptr, ipRulesNs::kModeEncode, nullptr, nullptr),
              cip::kRuleNullPointer);
}

TEST_F(MakerNoteSourceTest, IsoReplacesTheOutOfRangeMarkForOneSubKey) {
    struct Case {
        std::uint32_t subKey;
        std::uint16_t iso;
        std::uint32_t expected;
    };
    // The mark 65535 becomes 102400 under sub key 0x80000281; a neighbouring key or no key keeps
    // 65535, and an ordinary 800 passes through under the same key. The result is 32-bit in each
    // row, because 102400 does not fit in 16 bits.
    const Case cases[] = {{0x80000281, 65535, 102400},
                          {0x80000282, 65535, 65535},
                          {0, 65535, 65535},
                          {0x80000281, 800, 800}};
    for (const Case& c : cases) {
        auto metadata = MakeMetadata(0x203, {}, c.subKey);
        auto value = MakeVariant();
        ASSERT_EQ(value->SetUInt16(c.iso), cip::kOk);
        EXPECT_EQ(ipRulesNs::RuleIsoSpeedRatings(metadata.get(), ipRulesNs::kModeEncode, nullptr,
                                                 value.get()),
                  cip::kOk);
        EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::UInt32(c.expected))
            << std::hex << c.subKey;
    }
    // Removing succeeds without a value, unlike the two callbacks in SourceModes, which answer
    // kNotHandled for that mode.
    auto metadata = MakeMetadata(0x203);
    EXPECT_EQ(
        ipRulesNs::RuleIsoSpeedRatings(metadata.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
        cip::kOk);
    EXPECT_EQ(
        ipRulesNs::RuleIsoSpeedRatings(metadata.get(), ipRulesNs::kModeDecode, nullptr, nullptr),
        cip::kNotHandled);
}

TEST_F(MakerNoteSourceTest, SourceModes) {
    using namespace ipRulesNs;
    auto value = MakeVariant();
    ASSERT_EQ(value->SetUInt16(3), cip::kOk);
    // The null value in the remove call still gives kNotHandled, so the mode has to be judged
    // before the value pointer is checked.
    for (auto* rule : {&RuleMovieVkcvValue, &RuleMakerNoteTag11Pair}) {
        EXPECT_EQ(rule(nullptr, ipRulesNs::kModeDecode, nullptr, value.get()), cip::kNotHandled);
        EXPECT_EQ(rule(nullptr, ipRulesNs::kModeRemove, nullptr, nullptr), cip::kNotHandled);
        EXPECT_EQ(rule(nullptr, -1, nullptr, value.get()), cip::kRuleBadMode);
    }
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::UInt16(3));
}

// The record is the expected output as HexOf prints it: lowercase byte pairs separated by single
// spaces.
struct ListCase {
    const char* name;
    std::uint32_t operation;
    std::uint32_t format;
    std::uint32_t subKey;
    std::vector<meridel_test::Property> properties;
    std::string record;
};

class MakerNoteSourceListTest : public meridel_test::LeakCheckedTestWithParam<ListCase> {};

TEST_P(MakerNoteSourceListTest, Encodes) {
    const ListCase& c = GetParam();
    auto metadata = MakeMetadata(c.format, c.properties, c.subKey);
    const auto out = meridel_test::EncodeThroughPolicy(c.operation, metadata.get());
    ASSERT_EQ(out.rc, cip::kOk);
    EXPECT_EQ(HexOf(out.record), c.record);
}

// Each record is a 1, the data size and the data, all little-endian: 2a 20 is 0x202A, or 0x2000 |
// 42 from the MP4 box. Two rows fix the order of sources: 0x8832 with 200 (c8) wins over 0x8827
// with 65535, and without it the latter becomes 102400, or 0x19000. Tag34Item28 uses 29 elements
// so that index 28 exists.
INSTANTIATE_TEST_SUITE_P(
    Lists, MakerNoteSourceListTest,
    ::testing::Values(
        ListCase{"MovieBoxUdta",
                 kVersionOperation,
                 0x614,
                 0,
                 {{u"/moov/udta/VKCV", AsciiBytes("VarekAVC0010")}},
                 "01 00 00 00 02 00 00 00 0a 40"},
        ListCase{"MovieBoxUuid",
                 kVersionOperation,
                 0x816,
                 0,
                 {{u"/moov/uuid/VKCV", AsciiBytes("VarekMP4.042")}},
                 "01 00 00 00 02 00 00 00 2a 20"},
        ListCase{
            "MakerNoteItemFirst",
            kVersionOperation,
            0x205,
            0,
            {{u"/$(MAKERNOTE)/{ushort=0x0011}", Value::Array(CipVT_UInt16, {0, 0, 0, 0x0105})}},
            "01 00 00 00 02 00 00 00 05 01"},
        ListCase{"PairFallback",
                 kPairOperation,
                 0x614,
                 0,
                 {{u"/$(MAKERNOTE)/{ushort=0x0011}", PairItems(0x1234, 0x0001)}},
                 "01 00 00 00 04 00 00 00 34 12 01 00"},
        ListCase{"Tag34Item28",
                 kPairOperation,
                 0x206,
                 0,
                 {{u"/$(MAKERNOTE)/{ushort=0x0034}",
                   Value::Array(CipVT_UInt32, std::vector<std::uint64_t>(29, 0x01020304))}},
                 "01 00 00 00 04 00 00 00 04 03 02 01"},
        ListCase{"IsoStandardOutputFirst",
                 kIsoOperation,
                 0x203,
                 0x80000281,
                 {{u"/$(EXIF)/{ushort=0x8832}", Value::UInt32(200)},
                  {u"/$(EXIF)/{ushort=0x8827}", Value::UInt16(65535)}},
                 "01 00 00 00 04 00 00 00 c8 00 00 00"},
        ListCase{"IsoSpeedRatingsExtended",
                 kIsoOperation,
                 0x816,
                 0x80000281,
                 {{u"/$(EXIF)/{ushort=0x8827}", Value::UInt16(65535)}},
                 "01 00 00 00 04 00 00 00 00 90 01 00"}),
    meridel_test::CaseName());

}  // namespace
