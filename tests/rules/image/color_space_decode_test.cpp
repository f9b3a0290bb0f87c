// Colour space decode: the code written back into EXIF, IFD0, the interoperability directory
// and the maker note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <optional>
#include "color_space_fixtures.h"
#include "rules/image/color_space.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "tables/rule_record.h"

namespace {

using namespace color_space_test;
using namespace meridel_test;
using meridel_test::PrintTo;

// Builds a record by hand: 1 in the first number, the size without the 8-byte header in the
// second, then the code, low byte first. A size of 10 gives 2 there and a size of 64 gives 56. One
// byte of that number is set, so the size must lie between 10, because byte 9 is written, and 263,
// where size - 8 is 255.
std::vector<std::uint8_t> CodeRecord(std::uint16_t code, std::size_t size = 10) {
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[0] = 1;
    bytes[4] = static_cast<std::uint8_t>(size - 8);
    bytes[8] = static_cast<std::uint8_t>(code);
    bytes[9] = static_cast<std::uint8_t>(code >> 8);
    return bytes;
}

class ColorSpaceDecodeTest : public meridel_test::LeakCheckedTest {};

// Adobe RGB has no value of its own in the EXIF colour space tag, so the tag becomes 0xFFFF,
// uncalibrated, and the gamma of 2.2, the white point, the primaries and the YCbCr coefficients
// carry the meaning. The existing interoperability tags turn from R98 to R03 and from 0099 to
// 0100, and the EXIF version rises from 0220 to 0221.
TEST_F(ColorSpaceDecodeTest, AdobeRgbIntoJpeg) {
    auto metadata = MakeMetadata(0x203, {{kExifColorSpace, Value::UInt16(1)},
                                         {kInteropIndex, Value::String(u"R98")},
                                         {kInteropVersion, AsciiBytes("0099")},
                                         {kExifVersion, AsciiBytes("0220")}});
    ASSERT_EQ(meridel_test::DecodeThroughPolicy(kRecordOperation, metadata.get(), CodeRecord(2)),
              cip::kOk);
    EXPECT_EQ(metadata->Find(kExifColorSpace), Value::UInt16(0xFFFF));
    EXPECT_EQ(metadata->Find(kGamma), Value::URational(22, 10));
    EXPECT_EQ(metadata->Find(kWhitePoint), kAdobeWhitePoint);
    EXPECT_EQ(metadata->Find(kPrimaries), kAdobePrimaries);
    EXPECT_EQ(metadata->Find(kYCbCr), kAdobeYCbCr);
    EXPECT_EQ(metadata->Find(kInteropIndex), Value::String(u"R03"));
    EXPECT_EQ(metadata->Find(kInteropVersion), AsciiBytes("0100"));
    EXPECT_EQ(metadata->Find(kExifVersion), AsciiBytes("0221"));
}

// The value 1 is enough to name sRGB, so calibration left over from Adobe RGB has to go, or a
// reader that looks at the gamma and primaries would still see the old space. Version 0230 is
// already above 0221 and must not be lowered.
TEST_F(ColorSpaceDecodeTest, SrgbReplacesStaleCalibration) {
    auto metadata = MakeMetadata(0x30A, With({{kExifColorSpace, Value::UInt16(0xFFFF)},
                                              {kInteropIndex, Value::String(u"R03")},
                                              {kExifVersion, AsciiBytes("0230")}},
                                             kAdobeCalibrationWithYCbCr));
    ASSERT_EQ(meridel_test::DecodeThroughPolicy(kRecordOperation, metadata.get(), CodeRecord(1)),
              cip::kOk);
    EXPECT_EQ(metadata->Find(kExifColorSpace), Value::UInt16(1));
    for (const char16_t* path : {kGamma, kWhitePoint, kPrimaries, kYCbCr})
        EXPECT_FALSE(metadata->Contains(path)) << meridel_test::Narrow(path);
    EXPECT_EQ(metadata->Find(kInteropIndex), Value::String(u"R98"));
    EXPECT_FALSE(metadata->Contains(kInteropVersion));  // not there before, not created
    EXPECT_EQ(metadata->Find(kExifVersion), AsciiBytes("0230"));
}

// Gamma is written as for JPEG, but for format 0x30B the YCbCr coefficients are not.
TEST_F(ColorSpaceDecodeTest, AdobeRgbIntoTiffLeavesYCbCrOut) {
    auto metadata = MakeMetadata(0x30B, {{kExifColorSpace, Value::UInt16(1)}});
    ASSERT_EQ(meridel_test::DecodeThroughPolicy(kRecordOperation, metadata.get(), CodeRecord(2)),
              cip::kOk);
    EXPECT_EQ(metadata->Find(kGamma), Value::URational(22, 10));
    EXPECT_FALSE(metadata->Contains(kYCbCr));
    // Without a version tag the version is set.
    EXPECT_EQ(metadata->Find(kExifVersion), AsciiBytes("0221"));
}

// Code 0xFFFF names neither sRGB nor Adobe RGB, so neither R98 nor R03 would fit and the directory
// goes as a whole. Both the directory path and a tag inside it are checked.
TEST_F(ColorSpaceDecodeTest, UnknownCodeRemovesTheInteropDirectory) {
    auto metadata = MakeMetadata(0x203, {{kInteropIndex, Value::String(u"R98")},
                                         {kInteropVersion, AsciiBytes("0100")},
                                         {kExifVersion, AsciiBytes("02")}});
    ASSERT_EQ(
        meridel_test::DecodeThroughPolicy(kRecordOperation, metadata.get(), CodeRecord(0xFFFF)),
        cip::kOk);
    EXPECT_EQ(metadata->Find(kExifColorSpace), Value::UInt16(0xFFFF));
    EXPECT_FALSE(metadata->Contains(u"/$(EXIF)/interop"));
    EXPECT_FALSE(metadata->Contains(kInteropIndex));
    // A version shorter than four bytes counts as one below 0221.
    EXPECT_EQ(metadata->Find(kExifVersion), AsciiBytes("0221"));
}

TEST_F(ColorSpaceDecodeTest, MakerNoteColorAndStyleTable) {
    std::vector<std::uint64_t> table(24, 9);
    // Item 10 of the selector tag is 3 here, which makes the decode update the style table. Its 24
    // items all start as 9, so the comparison at the end shows both that item 9 took the code 2
    // and that the other 23 kept their value.
    auto metadata = MakeMetadata(0x203, {{kMakerNoteColor, Value::UInt16(1)},
                                         StyleSelector(kStyleWrite, 3),
                                         {kStyleTable, UInt16s(table)}});
    ASSERT_EQ(meridel_test::DecodeThroughPolicy(kRecordOperation, metadata.get(), CodeRecord(2)),
              cip::kOk);
    EXPECT_EQ(metadata->Find(kMakerNoteColor), Value::UInt16(2));
    // Stored back with all its items; only item 9 changes.
    table[9] = 2;
    EXPECT_EQ(metadata->Find(kStyleTable), UInt16s(table));
}

// Style 1 with no table to write to: Adobe RGB is stored in the selector tag itself, where item 10
// goes from 1 to 4. The [10] at the end of the path picks that one item out of the array.
TEST_F(ColorSpaceDecodeTest, AdobeStyleWhenThereIsNoTable) {
    auto metadata = MakeMetadata(0x204, {StyleSelector(kStyleWrite, 1)});
    ASSERT_EQ(meridel_test::DecodeThroughPolicy(kRecordOperation, metadata.get(), CodeRecord(2)),
              cip::kOk);
    EXPECT_EQ(metadata->Find(u"/$(MAKERNOTE)/{ushort=0x00b1}[10]"), Value::UInt16(4));
    // No maker-note colour tag before: none is created.
    EXPECT_FALSE(metadata->Contains(kMakerNoteColor));
}

// Six items end at index 5, so there is no item 9 to set. The decode passes over the table and
// still succeeds.
TEST_F(ColorSpaceDecodeTest, StyleTableTooShortIsLeftAlone) {
    const Value shortTable = UInt16s({1, 1, 1, 1, 1, 1});
    auto metadata = MakeMetadata(0x203, {StyleSelector(kStyleWrite, 3), {kStyleTable, shortTable}});
    ASSERT_EQ(meridel_test::DecodeThroughPolicy(kRecordOperation, metadata.get(), CodeRecord(2)),
              cip::kOk);
    EXPECT_EQ(metadata->Find(kStyleTable), shortTable);
}

TEST_F(ColorSpaceDecodeTest, LongAndShortRecords) {
    // Only the first 10 bytes count; a shorter record reads as zero-padded (code 0).
    auto longRecord = CodeRecord(1, 64);
    // The code ends at byte 9; the ee filling from byte 10 on must have no effect.
    for (std::size_t i = 10; i < longRecord.size(); ++i)
        longRecord[i] = 0xEE;
    auto metadata = MakeMetadata(0x203);
    ASSERT_EQ(meridel_test::DecodeThroughPolicy(kRecordOperation, metadata.get(), longRecord),
              cip::kOk);
    EXPECT_EQ(metadata->Find(kExifColorSpace), Value::UInt16(1));

    // Nine bytes: the code's missing high byte reads as 0, so 02 is Adobe RGB.
    auto record = meridel_test::MakeRecord("01000000 00000000 02");
    auto other = MakeMetadata(0x203);
    EXPECT_EQ(
        ipRulesNs::RuleColorSpaceRecord(other.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
        cip::kOk);
    EXPECT_EQ(other->Find(kExifColorSpace), Value::UInt16(0xFFFF));
    EXPECT_EQ(other->Find(kGamma), Value::URational(22, 10));
}

TEST_F(ColorSpaceDecodeTest, ServedFormatsOnly) {
    // Code 2 would have turned the colour space into 0xFFFF, so the 1 that remains shows that a
    // refused format keeps its tag.
    for (std::uint32_t format : {0x202u, 0x205u, 0x309u, 0x917u, 0x10Eu}) {
        auto metadata = MakeMetadata(format, {{kExifColorSpace, Value::UInt16(1)}});
        auto record = meridel_test::MakeRecord("01000000 02000000 0200");
        EXPECT_EQ(ipRulesNs::RuleColorSpaceRecord(metadata.get(), ipRulesNs::kModeDecode,
                                                  record.get(), nullptr),
                  cip::kRuleNotApplicable)
            << std::hex << format;
        EXPECT_EQ(metadata->Find(kExifColorSpace), Value::UInt16(1));
    }
}

TEST_F(ColorSpaceDecodeTest, ModesAndNullArguments) {
    using ipRulesNs::RuleColorSpaceQuery;
    using ipRulesNs::RuleColorSpaceRecord;
    auto metadata = MakeMetadata(0x203);
    auto record = meridel_test::MakeRecord();
    // Removal gets a null record and still answers kNotHandled, so the mode is examined before the
    // record.
    EXPECT_EQ(RuleColorSpaceRecord(metadata.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
              cip::kNotHandled);
    EXPECT_EQ(RuleColorSpaceQuery(metadata.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
              cip::kNotHandled);
    EXPECT_EQ(RuleColorSpaceQuery(metadata.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
              cip::kNotHandled);
    // Mode 8 is refused by both callbacks. With encode, a null record and null metadata are passed
    // one at a time, so neither check hides the other.
    for (auto* rule : {&RuleColorSpaceRecord, &RuleColorSpaceQuery}) {
        EXPECT_EQ(rule(metadata.get(), 8, record.get(), nullptr), cip::kRuleBadMode);
        EXPECT_EQ(rule(metadata.get(), ipRulesNs::kModeEncode, nullptr, nullptr),
                  cip::kRuleNullPointer);
        EXPECT_EQ(rule(nullptr, ipRulesNs::kModeEncode, record.get(), nullptr),
                  cip::kRuleNullPointer);
    }
    EXPECT_EQ(RuleColorSpaceRecord(nullptr, ipRulesNs::kModeDecode, record.get(), nullptr),
              cip::kRuleNullPointer);
}

TEST_F(ColorSpaceDecodeTest, RemoveChangesNothing) {
    auto metadata = MakeMetadata(0x203, {{kExifColorSpace, Value::UInt16(1)}});
    auto policy = meridel_test::MakePolicy();
    ASSERT_TRUE(policy);
    // The list's only group takes no part in removal.
    EXPECT_EQ(policy->Remove(kRecordOperation, metadata.get()), cip::kNothingToDo);
    EXPECT_EQ(metadata->Find(kExifColorSpace), Value::UInt16(1));
}

}  // namespace

// --- The EXIF version that the colour space decode raises to 0221: stored as bytes or text it is
// read, stored as anything else the read fails with the getter's code and nothing is replaced.

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;

// Hides the constant of the same name in color_space_test, which the using directive in the block
// above also makes visible here. A name declared in the unnamed namespace is found first, so the
// two do not clash; both hold the same path.
constexpr const char16_t* kExifVersion = u"/$(EXIF)/{ushort=0x9000}";
const Value kVersion0221 = Value::Bytes({'0', '2', '2', '1'});

// The code a value of the stored kind gives when it is read as bytes.
CipResult ByteReadCode(const Value& stored) {
    // Asks the getter on a probe value, so the expected code is taken from the host and not
    // written into the test. The items and the count are dropped.
    auto probe = MakeVariant();
    ipHostNs::AssignTo(probe.get(), stored);
    const std::uint8_t* items = nullptr;
    std::uint32_t count = 0;
    return probe->GetUndefinedArray(&items, &count);
}

struct VersionCase {
    const char* name;
    Value stored;
    bool readable;                      // false: the decode fails with the byte getter's code
    // The default lets a row leave this out when the stored value should survive unchanged, in its
    // own type.
    std::optional<Value> written = {};  // the version after the decode; unset: as stored
};

class ExifVersionRead : public LeakCheckedTestWithParam<VersionCase> {};

TEST_P(ExifVersionRead, RaisedOnlyWhenReadAsBelow0221) {
    const VersionCase& c = GetParam();
    auto metadata = MakeMetadata(0x203, {{kExifVersion, c.stored}});
    auto record = MakeRecord("01000000 02000000 0100");
    const CipResult expected = c.readable ? cip::kOk : ByteReadCode(c.stored);
    // Without this check a row marked unreadable whose getter in fact succeeded would expect kOk
    // and could pass for the wrong reason.
    if (!c.readable) {
        ASSERT_TRUE(CipFailed(expected));
    }
    EXPECT_EQ(ipRulesNs::RuleColorSpaceRecord(metadata.get(), ipRulesNs::kModeDecode, record.get(),
                                              nullptr),
              expected);
    EXPECT_EQ(metadata->Find(kExifVersion), c.written.value_or(c.stored));
}

// The type matters before the number does: 220 as a UInt16 is not compared with 221 but fails.
// Text 0230 stays text, while text 0220 is replaced by the four bytes 0221. Text 02 and a single
// byte are too short and are raised as well. A UInt8 array is read like bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExifVersionRead,
    ::testing::Values(VersionCase{"Number", Value::UInt16(220), false},
                      VersionCase{"Rational", Value::URational(221, 1), false},
                      VersionCase{"TextAbove", Value::String(u"0230"), true},
                      VersionCase{"TextBelow", Value::String(u"0220"), true, kVersion0221},
                      VersionCase{"ShortText", Value::String(u"02"), true, kVersion0221},
                      VersionCase{"ByteArrayAbove", Value::Array(CipVT_UInt8, {'0', '2', '3', '0'}),
                                  true},
                      VersionCase{"ShortBytes", Value::Bytes({'0'}), true, kVersion0221}),
    CaseName());

}  // namespace
