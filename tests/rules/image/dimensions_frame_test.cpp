// Frame information records (operations 0x80000017 and 0x80000018).
#include <gtest/gtest.h>

#include "meridel/operations.h"

#include "rules/image/dimensions.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace meridel_test {
namespace {

using ipRulesNs::ChromaSubsamplingCode;
using ipRulesNs::RuleJpegFrameInfo;
using ipRulesNs::RuleThumbnailFrameInfo;
using meridel_test::PrintTo;

// Checks how the sampling bytes of a JPEG frame become a subsampling code and how that code, the
// size and the component count form a 16-byte frame record. Frame() builds the property list that
// the rules read, so the tests differ mainly in its arguments. The callbacks are first called
// directly on an empty record, where a failure has to leave it empty. They are then run through
// the policy object, which prepares the record beforehand, so a failure there leaves 16 zero bytes
// instead.
struct SamplingCase {
    // JPEG packs two factors into a byte, horizontal in the high four bits and vertical in the low
    // four: 0x21 is 2 across and 1 down.
    std::uint8_t y, cb, cr;
    std::uint16_t code;
};

// The code depends on the exact triple, not on the reduced ratio. 0x22/0x21/0x21 and
// 0x12/0x11/0x11 both halve chroma vertically, yet give 5 and 6. 0x22/0x12/0x12 has the same ratio
// as 0x21/0x11/0x11, but gives 0 instead of 2. Chroma bytes that differ from each other, or are
// all zero, give 0 as well.
TEST(ChromaSubsampling, ClassifiesTheThreeSamplingBytes) {
    const SamplingCase cases[] = {
        {0x11, 0x11, 0x11, 1}, {0x22, 0x22, 0x22, 1}, {0x21, 0x11, 0x11, 2}, {0x41, 0x11, 0x11, 3},
        {0x22, 0x11, 0x11, 4}, {0x22, 0x21, 0x21, 5}, {0x12, 0x11, 0x11, 6}, {0x22, 0x12, 0x12, 0},
        {0x11, 0x22, 0x22, 0}, {0x22, 0x11, 0x21, 0}, {0x00, 0x00, 0x00, 0},
    };
    for (const SamplingCase& c : cases) {
        EXPECT_EQ(ChromaSubsamplingCode(c.y, c.cb, c.cr), c.code)
            << std::hex << int(c.y) << " " << int(c.cb) << " " << int(c.cr);
    }
}

// A frame node with its width, height, component count and one component record per
// sampling byte (identifier, sampling byte, table number).
std::vector<Property> Frame(const std::u16string& node, std::uint16_t width, std::uint16_t height,
                            std::vector<std::vector<std::uint8_t>> components) {
    // The count is stored as UInt8 on purpose: the rule refuses a 16-bit count, as
    // ComponentCountOfAnotherTypeIsReturned shows. It is taken from the list, so it cannot
    // disagree with the children added below.
    std::vector<Property> p = {
        {node + u"/width", Value::UInt16(width)},
        {node + u"/height", Value::UInt16(height)},
        {node + u"/sampleperpixel", Value::UInt8(static_cast<std::uint8_t>(components.size()))},
    };
    for (std::size_t i = 0; i < components.size(); ++i) {
        // The index is a single digit made by adding to '0', so this holds for at most 10
        // components. The sum is an int and has to be cast back to char16_t before it can be
        // appended as a character.
        p.push_back({node + u"/[" + static_cast<char16_t>(u'0' + i) + u"]subsampling",
                     Value::Bytes(components[i])});
    }
    return p;
}

struct FrameCase {
    const char* name;
    std::vector<Property> properties;
    // Compared as text with the output of HexOf, so it has to keep that form: lower-case pairs
    // separated by single spaces.
    const char* record;  // what the callback writes
};

class JpegFrameInfo : public LeakCheckedTestWithParam<FrameCase> {};

// Mode 1 is encode. The record starts empty, so the 8 header bytes in the expected text also come
// from the callback.
TEST_P(JpegFrameInfo, WritesTheWholeRecord) {
    const FrameCase& c = GetParam();
    MetadataRef m = MakeMetadata(0x202, c.properties);
    RecordRef record = MakeRecord();
    ASSERT_EQ(RuleJpegFrameInfo(m.get(), 1, record.get(), nullptr), cip::kOk);
    EXPECT_EQ(HexOf(record->Bytes()), c.record);
}

// The text reads as little-endian fields: version 1, payload size 8, then width, height, component
// count and code in 16 bits each. For YCbCr420, 80 02 is 0x0280 = 640, e0 01 is 480, and
// 0x22/0x11/0x11 gives code 4. A grey frame has one component, so there is no triple to classify
// and its code is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegFrameInfo,
    ::testing::Values(
        FrameCase{"YCbCr420", Frame(u"/sof", 640, 480, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}}),
                  "01 00 00 00 08 00 00 00 80 02 e0 01 03 00 04 00"},
        FrameCase{"YCbCr440", Frame(u"/sof", 640, 480, {{1, 0x22, 0}, {2, 0x21, 1}, {3, 0x21, 1}}),
                  "01 00 00 00 08 00 00 00 80 02 e0 01 03 00 05 00"},
        FrameCase{"Grey", Frame(u"/sof", 8, 8, {{1, 0x11, 0}}),
                  "01 00 00 00 08 00 00 00 08 00 08 00 01 00 00 00"},
        // Only the first 3 bytes of a longer component child form its record.
        FrameCase{"LongComponentRecord",
                  Frame(u"/sof", 16, 16, {{1, 0x21, 0, 0x44}, {2, 0x11, 1, 9}, {3, 0x11, 1, 9}}),
                  "01 00 00 00 08 00 00 00 10 00 10 00 03 00 02 00"},
        // A short one reads as zero-padded: no sampling byte, no code.
        FrameCase{"ShortComponentRecord", Frame(u"/sof", 16, 16, {{1}, {2, 0x11}, {3, 0x11}}),
                  "01 00 00 00 08 00 00 00 10 00 10 00 03 00 00 00"}),
    CaseName());

class FrameInfoFailures : public LeakCheckedTest {};

// The second path is the last of the three components, so the width, height, count and two
// components have been found by then. The record still has to be empty, which means that nothing
// may be written before all children are read.
TEST_F(FrameInfoFailures, AnAbsentChildIsReturnedAndNothingWritten) {
    const std::vector<Property> props =
        Frame(u"/sof", 640, 480, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}});
    for (const auto& without : {u"/sof/height", u"/sof/[2]subsampling"}) {
        // Built anew in each round, so that exactly one child is missing and the removals do not
        // add up.
        MetadataRef m = MakeMetadata(0x202, props);
        m->Erase(without);
        RecordRef record = MakeRecord();
        EXPECT_EQ(RuleJpegFrameInfo(m.get(), 1, record.get(), nullptr), ipHostNs::kHostAbsent);
        EXPECT_TRUE(record->Bytes().empty());
    }
}

// Width and height are valid, which leaves the 16-bit count as the cause. A child of the wrong
// type gives kNullPointer, so callers can tell it from an absent one, which gives kHostAbsent.
TEST_F(FrameInfoFailures, ComponentCountOfAnotherTypeIsReturned) {
    MetadataRef m = MakeMetadata(0x202, {{u"/sof/width", Value::UInt16(1)},
                                         {u"/sof/height", Value::UInt16(1)},
                                         {u"/sof/sampleperpixel", Value::UInt16(3)}});
    RecordRef record = MakeRecord();
    EXPECT_EQ(RuleJpegFrameInfo(m.get(), 1, record.get(), nullptr), cip::kNullPointer);
    EXPECT_TRUE(record->Bytes().empty());
}

// The metadata holds no frame, so kNotHandled for modes 2 and 4 shows that the mode is judged
// before any child is looked up; otherwise the answer would be kHostAbsent.
TEST_F(FrameInfoFailures, ModesAndArguments) {
    MetadataRef m = MakeMetadata(0x202);
    RecordRef record = MakeRecord();
    for (auto rule : {RuleJpegFrameInfo, RuleThumbnailFrameInfo}) {
        EXPECT_EQ(rule(nullptr, 1, record.get(), nullptr), cip::kRuleNullPointer);
        EXPECT_EQ(rule(m.get(), 1, nullptr, nullptr), cip::kRuleNullPointer);
        EXPECT_EQ(rule(m.get(), 2, record.get(), nullptr), cip::kNotHandled);
        EXPECT_EQ(rule(m.get(), 4, record.get(), nullptr), cip::kNotHandled);
        EXPECT_EQ(rule(m.get(), 0, record.get(), nullptr), cip::kRuleBadMode);
    }
}

class FrameInfoLists : public LeakCheckedTest {};

// Both frames sit in the same metadata with different sizes and samplings, so a rule reading the
// wrong node would show up in every field after the header except the component count: 4000 x 3000
// with code 2 against 160 x 120 with code 4.
TEST_F(FrameInfoLists, MainAndThumbnailFramesThroughThePolicy) {
    std::vector<Property> props =
        Frame(u"/sof", 4000, 3000, {{1, 0x21, 0}, {2, 0x11, 1}, {3, 0x11, 1}});
    for (Property& p :
         Frame(u"/app1/[1]ifd/image/[0]sof", 160, 120, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}}))
        props.push_back(p);
    MetadataRef m = MakeMetadata(0x203, props);

    const PolicyOutcome main = EncodeThroughPolicy(cip::code(cip::Op::FrameInfo), m.get());
    EXPECT_EQ(main.rc, cip::kOk);
    EXPECT_EQ(HexOf(main.record), "01 00 00 00 08 00 00 00 a0 0f b8 0b 03 00 02 00");
    const PolicyOutcome thumb =
        EncodeThroughPolicy(cip::code(cip::Op::ThumbnailFrameInfo), m.get());
    EXPECT_EQ(thumb.rc, cip::kOk);
    EXPECT_EQ(HexOf(thumb.record), "01 00 00 00 08 00 00 00 a0 00 78 00 03 00 04 00");
}

// Width alone is present, so the callback stops at the height. The version word stays 0, which
// marks the record as invalid.
TEST_F(FrameInfoLists, AbsentFrameLeavesTheHeaderStepsRecord) {
    MetadataRef m = MakeMetadata(0x202, {{u"/sof/width", Value::UInt16(8)}});
    const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::FrameInfo), m.get());
    EXPECT_EQ(out.rc, ipHostNs::kHostAbsent);
    EXPECT_EQ(HexOf(out.record), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

}  // namespace
}  // namespace meridel_test
