// The colour description query (0x40000026).
#include <gtest/gtest.h>

#include "meridel/operations.h"

#include "rules/image/camera_queries.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/src/values.h"

namespace meridel_test {
namespace {

using meridel_test::PrintTo;

// Checks the colour description rule by calling it directly on rows of properties, and once
// through the policy object. The direct test starts from 126 zero bytes, lays the row's pieces
// over them and compares the whole record, so a stray byte fails too. The second header word
// differs between the two routes: the rule itself writes the full size, and the policy leaves the
// size without the header.
struct ColorCase {
    const char* name;
    std::uint32_t format;
    std::vector<Property> properties;
    CipResult rc;
    // (offset, hex) pieces expected in the 126-byte record; every other byte past the format
    // code is 0.
    std::vector<std::pair<std::size_t, const char*>> pieces;
};

class ColorDescription : public LeakCheckedTestWithParam<ColorCase> {};

// Each value in the record follows its own 16-bit flag: flags sit at 12, 22, 40, 90 and 116, with
// the value two bytes later. A flag of 0 goes with a value of 0.
TEST_P(ColorDescription, FlagsTellWhatWasRead) {
    const ColorCase& c = GetParam();
    MetadataRef m = MakeMetadata(c.format, c.properties);
    RecordRef record = MakeRecord();
    EXPECT_EQ(ipRulesNs::RuleColorSpace(m.get(), 1, record.get(), nullptr), c.rc);
    // A rule that finds nothing must leave the new record empty, without even a header, so there
    // are no bytes to compare.
    if (c.rc != cip::kOk) {
        EXPECT_TRUE(record->Bytes().empty());
        return;
    }
    std::vector<std::uint8_t> expected(126, 0);
    // There is no bounds check, so a piece must end by byte 126. The last piece of the first row
    // just fits: 116 + 2 flag bytes + 8 value bytes.
    auto put = [&](std::size_t at, const std::vector<std::uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
    };
    put(0, BytesFromHex("01000000 7e000000"));
    // Low byte first; two bytes are enough because the format codes in these rows fit in 16 bits.
    put(8, {static_cast<std::uint8_t>(c.format), static_cast<std::uint8_t>(c.format >> 8)});
    for (const auto& [at, hex] : c.pieces)
        put(at, BytesFromHex(hex));
    EXPECT_EQ(HexOf(record->Bytes()), HexOf(expected));
}

// The first row gives seven primaries but the record holds six: 42 + 6 * 8 = 90, where the next
// flag begins, so R(9, 9) is dropped. With a single rational the flag is still set and the other
// five places stay 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorDescription,
    ::testing::Values(
        ColorCase{"Everything",
                  0x202,
                  {{u"/$(EXIF)/{ushort=0xA001}", Value::UInt16(1)},
                   {u"/$(IFD)/{ushort=0x013E}",
                    Value::Array(CipVT_URational, {R(313, 1000), R(329, 1000)})},
                   {u"/$(IFD)/{ushort=0x013F}",
                    Value::Array(CipVT_URational, {R(64, 100), R(33, 100), R(3, 10), R(6, 10),
                                                   R(15, 100), R(6, 100), R(9, 9)})},
                   {u"/$(IFD)/{ushort=0x0211}",
                    Value::Array(CipVT_URational, {R(299, 1000), R(587, 1000), R(114, 1000)})},
                   {u"/$(EXIF)/{ushort=0xA500}", Value::URational(22, 10)}},
                  cip::kOk,
                  {{12, "0100 0100"},
                   {22, "0100 39010000 e8030000 49010000 e8030000"},
                   {40,
                    "0100 40000000 64000000 21000000 64000000 03000000 0a000000"
                    "06000000 0a000000 0f000000 64000000 06000000 64000000"},
                   {90, "0100 2b010000 e8030000 4b020000 e8030000 72000000 e8030000"},
                   {116, "0100 16000000 0a000000"}}},
        // A white point that is not a rational array counts as found but sets no flag.
        ColorCase{"WhitePointOfAnotherType",
                  0x303,
                  {{u"/$(IFD)/{ushort=0x013E}", Value::UInt16(5)}},
                  cip::kOk,
                  {}},
        ColorCase{"ShortPrimaries",
                  0x303,
                  {{u"/$(IFD)/{ushort=0x013F}", Value::Array(CipVT_URational, {R(1, 2)})}},
                  cip::kOk,
                  {{40, "0100 01000000 02000000"}}},
        ColorCase{"NothingFound", 0x202, {}, cip::kValueAbsent, {}},
        ColorCase{"MovieNotServed",
                  0x614,
                  {{u"/$(EXIF)/{ushort=0xA001}", Value::UInt16(1)}},
                  cip::kValueAbsent,
                  {}}),
    CaseName());

class ColorDescriptionList : public LeakCheckedTest {};

TEST_F(ColorDescriptionList, ThroughThePolicy) {
    MetadataRef m = MakeMetadata(0x203, {{u"/$(EXIF)/{ushort=0xA001}", Value::UInt16(0xFFFF)}});
    const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::ColorQuery), m.get());
    EXPECT_EQ(out.rc, cip::kOk);
    ASSERT_EQ(out.record.size(), 126u);
    // The policy's closing step replaces the rule's own 126 with the count after the two header
    // words: 126 - 8 = 118.
    EXPECT_EQ(U32At(out.record, 4), 118u);
    EXPECT_EQ(U16At(out.record, 12), 1u);
    EXPECT_EQ(U16At(out.record, 14), 0xFFFFu);
}

}  // namespace
}  // namespace meridel_test
