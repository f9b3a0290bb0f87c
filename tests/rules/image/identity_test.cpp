// Identity and text values: file type and sub-key records, the maker name, the body serial
// number by model class, the joined creators and the user comment written back in place.
#include "rules/image/identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "meridel/operations.h"

#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "tables/rule_record.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;

// The tests name an operation by its numeric code and run it through the policy object, so what
// they check is the record of the whole operation. Tests that call a function of ipRulesNs
// directly look at one rule alone.
constexpr std::uint32_t kFileTypeOperation = cip::code(cip::Op::FileType);
constexpr std::uint32_t kSubtypeOperation = cip::code(cip::Op::FileSubtype);
constexpr std::uint32_t kMakerNameOperation = cip::code(cip::Op::MakerName);
constexpr std::uint32_t kSerialOperation = cip::code(cip::Op::BodySerialNumber);
constexpr std::uint32_t kArtistOperation = cip::code(cip::Op::Artist);
constexpr std::uint32_t kUserCommentOperation = cip::code(cip::Op::UserComment);

// Values are stored under these paths and read back by the rules under the same text. A path
// spelled differently here would not fail to compile; the value would just look absent to the
// rule.
constexpr const char16_t* kModelId = u"/$(MODELID)";
constexpr const char16_t* kExifSerial = u"/$(EXIF)/{ushort=0xa431}";
constexpr const char16_t* kMakerNoteSerial = u"/$(MAKERNOTE)/{ushort=0x000c}";
constexpr const char16_t* kExifUserComment = u"/$(EXIF)/{ushort=0x9286}";

class IdentityTest : public meridel_test::LeakCheckedTest {};

TEST_F(IdentityTest, FileTypeCodes) {
    // Each pair holds the metadata's format and the code expected in the record. Four formats are
    // translated: 0x204 to 0x10E, 0x205 to 0x715, 0x206 to 0x613 and 0x207 to 1. The other four,
    // 0x816 among them, come out with the number they went in with.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x202, 0x202}, {0x203, 0x203}, {0x204, 0x10E}, {0x205, 0x715},
        {0x206, 0x613}, {0x207, 1},     {0x30A, 0x30A}, {0x816, 0x816}};
    for (const auto& [format, code] : cases) {
        auto metadata = MakeMetadata(format, {}, 0x12345678);
        const auto out = meridel_test::EncodeThroughPolicy(kFileTypeOperation, metadata.get());
        ASSERT_EQ(out.rc, cip::kOk);
        // Eight header bytes plus a four-byte value. The check stops the test because the reads
        // below need offsets up to 11.
        ASSERT_EQ(out.record.size(), 12u);
        // The header's first word is 1 when a value was found, the second counts the bytes after
        // the header, and the value itself starts at offset 8.
        EXPECT_EQ(meridel_test::U32At(out.record, 0), 1u);
        EXPECT_EQ(meridel_test::U32At(out.record, 4), 4u);
        EXPECT_EQ(meridel_test::U32At(out.record, 8), code) << std::hex << format;

        const auto subtype = meridel_test::EncodeThroughPolicy(kSubtypeOperation, metadata.get());
        ASSERT_EQ(subtype.rc, cip::kOk);
        // The sub-key 0x12345678 is stored low byte first and stays the same for each format in
        // the table.
        EXPECT_EQ(HexOf(subtype.record), "01 00 00 00 04 00 00 00 78 56 34 12");
    }
}

TEST_F(IdentityTest, CodeRecordModes) {
    using ipRulesNs::RuleFileSubtypeCode;
    using ipRulesNs::RuleFileTypeCode;
    auto metadata = MakeMetadata(0x203);
    // One empty record serves both rules and the calls that take a record, so the final check
    // shows that no refused mode wrote to it.
    auto record = MakeRecord();
    for (auto* rule : {&RuleFileTypeCode, &RuleFileSubtypeCode}) {
        EXPECT_EQ(rule(metadata.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
                  cip::kNotHandled);
        // Remove succeeds with a null record, so the record pointer may be required only once the
        // mode is known to need it.
        EXPECT_EQ(rule(metadata.get(), ipRulesNs::kModeRemove, nullptr, nullptr), cip::kOk);
        EXPECT_EQ(rule(metadata.get(), 6, record.get(), nullptr), cip::kRuleBadMode);
        // The mode is valid here, which leaves the missing record as the sole reason for the
        // error.
        EXPECT_EQ(rule(metadata.get(), ipRulesNs::kModeEncode, nullptr, nullptr),
                  cip::kRuleNullPointer);
    }
    EXPECT_TRUE(record->Bytes().empty());
}

TEST_F(IdentityTest, MakerNameOfZpxAndOtherFormats) {
    // The IFD text is present on purpose: format 0x10E must give the fixed name and ignore what
    // the file says.
    auto zpx = MakeMetadata(0x10E, {{u"/$(IFD)/{ushort=0x010f}", Value::String(u"Other")}});
    const auto out = meridel_test::EncodeThroughPolicy(kMakerNameOperation, zpx.get());
    ASSERT_EQ(out.rc, cip::kOk);
    // The size 0x0c is 12 bytes: five UTF-16 characters plus the terminator, two bytes each.
    EXPECT_EQ(HexOf(out.record), "01 00 00 00 0c 00 00 00 " + meridel_test::Utf16Hex("Varek"));
    // Any other format takes the IFD0 text.
    auto jpeg = MakeMetadata(0x203, {{u"/$(IFD)/{ushort=0x010f}", Value::String(u"Other")}});
    const auto other = meridel_test::EncodeThroughPolicy(kMakerNameOperation, jpeg.get());
    ASSERT_EQ(other.rc, cip::kOk);
    EXPECT_EQ(HexOf(other.record), "01 00 00 00 0c 00 00 00 " + meridel_test::Utf16Hex("Other"));
    // Remove is reported as not handled here, while the file type and sub-key rules answer it with
    // success.
    EXPECT_EQ(ipRulesNs::RuleMakerName(zpx.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
              cip::kNotHandled);
}

TEST_F(IdentityTest, MakerNoteSerialText) {
    // With this model the high word is written as four hex digits and the low word as five decimal
    // digits: 0x0123 gives "0123", 0xABCD gives "43981".
    EXPECT_EQ(ipRulesNs::MakerNoteSerialText(0x0123ABCD, 0x01140000), u"012343981");
    EXPECT_EQ(ipRulesNs::MakerNoteSerialText(0x0123ABCD, 0x70333038), u"012343981");
    // Here the whole number is written in decimal, padded with zeros to ten digits: 0x0123ABCD is
    // 19114957, so two zeros go in front.
    EXPECT_EQ(ipRulesNs::MakerNoteSerialText(0x0123ABCD, 0x80000001), u"0019114957");
    // The largest 32-bit number fills the ten digits exactly, so the decimal form needs no more
    // room than that.
    EXPECT_EQ(ipRulesNs::MakerNoteSerialText(0xFFFFFFFF, 0), u"4294967295");
    // Both halves keep their padding, "000A" and "00001", and the hex letters are upper case.
    // Without the padding, different numbers could give the same text.
    EXPECT_EQ(ipRulesNs::MakerNoteSerialText(0x000A0001, 0x01140000), u"000A00001");
}

// Serial number record bytes: the field's text zero-padded to 34 bytes.
std::string SerialRecord(const std::string& text) {
    // Made at its final size and filled in place: GCC 12 at -O2 takes an insert at the end of a
    // vector made from a list for a copy out of bounds (-Warray-bounds, a false positive).
    std::vector<std::uint8_t> bytes(42, 0);
    // The size word is 34 whatever the text's length, because the serial number occupies a fixed
    // field; 8 + 34 gives the 42 bytes above.
    const std::uint8_t header[] = {1, 0, 0, 0, 34, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    // The bytes after a short text are already zero, so "SN-42" is followed by 29 zeros. A text of
    // 34 or more characters fills the field and leaves no terminator.
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 34), bytes.begin() + 8);
    return HexOf(bytes);
}

// One serial number lookup: the metadata to build and the outcome to expect. The text is compared
// only when rc is kOk, and holds single bytes as they stand in the record, not UTF-16.
struct SerialCase {
    const char* name;
    std::uint32_t format;
    std::uint32_t subKey;
    std::vector<Property> properties;
    CipResult rc;
    std::string text;
};

class IdentitySerialTest : public meridel_test::LeakCheckedTestWithParam<SerialCase> {};

TEST_P(IdentitySerialTest, SerialNumberRecord) {
    const SerialCase& c = GetParam();
    auto metadata = MakeMetadata(c.format, c.properties, c.subKey);
    const auto out = meridel_test::EncodeThroughPolicy(kSerialOperation, metadata.get());
    EXPECT_EQ(out.rc, c.rc);
    if (c.rc == cip::kOk) {
        EXPECT_EQ(HexOf(out.record), SerialRecord(c.text));
    } else {
        // On failure only the first word is checked: it must be 0, so a reader of the record does
        // not take the field for a serial number.
        EXPECT_EQ(meridel_test::U32At(out.record, 0), 0u);
    }
}

// Two pairs of cases differ in little. The first two change the model and so the digit form.
// "ExifSerialWins" and "SubKeyThatIgnoresExif" both store "SN-42", but sub-key 0x80000287 takes
// the maker note's 7 instead. In "AnsiCodePage" each character becomes one byte, the euro sign
// 0x80. A maker note serial of 0 counts as absent. The last two cases hold a readable Exif serial
// and still fail, since the model identifier is needed before a serial is looked for.
INSTANTIATE_TEST_SUITE_P(
    Sources, IdentitySerialTest,
    ::testing::Values(
        SerialCase{
            "HexAndDecimalForm",
            0x203,
            0x01140000,
            {{kModelId, Value::UInt32(0x01140000)}, {kMakerNoteSerial, Value::UInt32(0x0123ABCD)}},
            cip::kOk,
            "012343981"},
        SerialCase{
            "TenDigitForm",
            0x203,
            0x80000001,
            {{kModelId, Value::UInt32(0x80000001)}, {kMakerNoteSerial, Value::UInt32(0x0123ABCD)}},
            cip::kOk,
            "0019114957"},
        SerialCase{"ExifSerialWins",
                   0x203,
                   0x80000001,
                   {{kModelId, Value::UInt32(0x80000001)},
                    {kExifSerial, Value::String(u"SN-42")},
                    {kMakerNoteSerial, Value::UInt32(0x0123ABCD)}},
                   cip::kOk,
                   "SN-42"},
        SerialCase{"SubKeyThatIgnoresExif",
                   0x203,
                   0x80000287,
                   {{kModelId, Value::UInt32(0x80000287)},
                    {kExifSerial, Value::String(u"SN-42")},
                    {kMakerNoteSerial, Value::UInt32(7)}},
                   cip::kOk,
                   "0000000007"},
        SerialCase{"ImagePropFallback",
                   0x10E,
                   0x80000001,
                   {{kModelId, Value::UInt32(0x80000001)},
                    {u"/ImageProp/DeCamera/{ushort=0x3004}/{ushort=0x580b}",
                     Value::Array(CipVT_UInt32, {12345})}},
                   cip::kOk,
                   "0000012345"},
        SerialCase{
            "AnsiCodePage",
            0x203,
            0x80000001,
            {{kModelId, Value::UInt32(0x80000001)}, {kExifSerial, Value::String(u"N\u00c4\u20ac")}},
            cip::kOk,
            "N\xc4\x80"},
        // A text past the field is cut to 34 bytes, without a terminator.
        SerialCase{"CutToTheField",
                   0x203,
                   0x80000001,
                   {{kModelId, Value::UInt32(0x80000001)},
                    {kExifSerial, Value::String(u"0123456789ABCDEFGHIJ0123456789abcdefgh")}},
                   cip::kOk,
                   "0123456789ABCDEFGHIJ0123456789abcd"},
        SerialCase{"NoSerial",
                   0x203,
                   0x80000001,
                   {{kModelId, Value::UInt32(0x80000001)}, {kMakerNoteSerial, Value::UInt32(0)}},
                   cip::kValueAbsent,
                   ""},
        SerialCase{"ModelClassFour",
                   0x203,
                   0,
                   {{kModelId, Value::UInt32(0x0FFFFFFF)}, {kExifSerial, Value::String(u"SN")}},
                   cip::kMakerValueAbsent,
                   ""},
        SerialCase{"NoModelIdentifier",
                   0x203,
                   0x80000001,
                   {{kExifSerial, Value::String(u"SN")}},
                   cip::kMakerValueAbsent,
                   ""}),
    meridel_test::CaseName());

TEST_F(IdentityTest, SerialModelClassDecidesBeforeTheMode) {
    using ipRulesNs::RuleBodySerialNumber;
    // The two model identifiers select different classes: the first has no serial number at all,
    // the second has one to look up, though none is stored here.
    auto classFour = MakeMetadata(0x203, {{kModelId, Value::UInt32(0x0FFFFFFF)}});
    auto classTwo = MakeMetadata(0x203, {{kModelId, Value::UInt32(0x80000001)}});
    // Mode 9 is not a valid mode, yet it gets the same answer as the others, as does encode with a
    // null record. This shows that the class is decided before either argument is checked.
    for (std::int32_t mode :
         {ipRulesNs::kModeEncode, ipRulesNs::kModeDecode, ipRulesNs::kModeRemove, 9}) {
        EXPECT_EQ(RuleBodySerialNumber(classFour.get(), mode, nullptr, nullptr),
                  cip::kMakerValueAbsent)
            << mode;
    }
    // For a class with a serial number, decode reports success without a record and so without
    // writing one back.
    EXPECT_EQ(RuleBodySerialNumber(classTwo.get(), ipRulesNs::kModeDecode, nullptr, nullptr),
              cip::kOk);
    EXPECT_EQ(RuleBodySerialNumber(classTwo.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
              cip::kOk);
    EXPECT_EQ(RuleBodySerialNumber(classTwo.get(), 9, nullptr, nullptr), cip::kRuleBadMode);
    // Only now, with an accepted class and encode mode, does the missing record matter.
    EXPECT_EQ(RuleBodySerialNumber(classTwo.get(), ipRulesNs::kModeEncode, nullptr, nullptr),
              cip::kRuleNullPointer);
    // Without metadata there is no model identifier to read, so the null pointer is reported
    // first.
    EXPECT_EQ(RuleBodySerialNumber(nullptr, ipRulesNs::kModeEncode, nullptr, nullptr),
              cip::kRuleNullPointer);
    // Found nothing: nothing is written.
    auto record = MakeRecord("aa");
    EXPECT_EQ(RuleBodySerialNumber(classTwo.get(), ipRulesNs::kModeEncode, record.get(), nullptr),
              cip::kValueAbsent);
    // The byte put in beforehand is still there, so the rule must not clear or resize the record
    // before it has found a value.
    EXPECT_EQ(HexOf(record->Bytes()), "aa");
}

TEST_F(IdentityTest, CreatorsJoined) {
    struct Case {
        Value in;
        Value out;
    };
    // Names are joined by a colon with no escaping. An empty name keeps its place, so "A", "", "C"
    // gives two colons in a row, and an empty list becomes an empty string rather than an empty
    // value.
    const Case cases[] = {
        {Value::StringArray({u"A", u"B"}), Value::String(u"A:B")},
        {Value::StringArray({u"Ann Lee"}), Value::String(u"Ann Lee")},
        {Value::StringArray({u"A", u"", u"C"}), Value::String(u"A::C")},
        {Value::StringArray({}), Value::String(u"")},
        // Not a list of names: left for the walk's own type check.
        {Value::String(u"A"), Value::String(u"A")},
    };
    for (const Case& c : cases) {
        auto value = MakeVariant();
        ASSERT_EQ(ipHostNs::AssignTo(value.get(), c.in), cip::kOk);
        // The metadata and record are null because the rule works on the value alone, replacing
        // the list with the joined text in place.
        EXPECT_EQ(ipRulesNs::RuleDcCreator(nullptr, ipRulesNs::kModeEncode, nullptr, value.get()),
                  cip::kOk);
        EXPECT_EQ(ipHostNs::ValueOf(value.get()), c.out) << c.in.describe();
    }
    EXPECT_EQ(ipRulesNs::RuleDcCreator(nullptr, ipRulesNs::kModeEncode, nullptr, nullptr),
              cip::kRuleNullPointer);
    // The value is null here as well, so the mode is judged before the pointer.
    EXPECT_EQ(ipRulesNs::RuleDcCreator(nullptr, ipRulesNs::kModeDecode, nullptr, nullptr),
              cip::kNotHandled);
}

TEST_F(IdentityTest, ArtistFromIfdThenCreators) {
    auto creators =
        MakeMetadata(0x203, {{u"/$(XMP)/<xmpseq>dc:creator", Value::StringArray({u"A", u"B"})}});
    const auto joined = meridel_test::EncodeThroughPolicy(kArtistOperation, creators.get());
    ASSERT_EQ(joined.rc, cip::kOk);
    // Three characters and a terminator make the 8 bytes. The creator list is used because the IFD
    // holds no artist.
    EXPECT_EQ(HexOf(joined.record), "01 00 00 00 08 00 00 00 " + meridel_test::Utf16Hex("A:B"));

    // Both sources are present. The IFD text is taken alone, and the creator "A" is not appended
    // to it.
    auto artist =
        MakeMetadata(0x203, {{u"/$(IFD)/{ushort=0x013b}", Value::String(u"Z")},
                             {u"/$(XMP)/<xmpseq>dc:creator", Value::StringArray({u"A"})}});
    const auto ifd = meridel_test::EncodeThroughPolicy(kArtistOperation, artist.get());
    ASSERT_EQ(ifd.rc, cip::kOk);
    EXPECT_EQ(HexOf(ifd.record), "01 00 00 00 04 00 00 00 " + meridel_test::Utf16Hex("Z"));
}

// One rewrite of a comment: the length already stored, the length of the new text and the expected
// result. Only the lengths matter, as the test makes up the bytes.
struct CommentCase {
    const char* name;
    std::uint32_t format;
    std::size_t stored;
    std::size_t written;
    CipResult rc;
};

class IdentityUserCommentTest : public meridel_test::LeakCheckedTestWithParam<CommentCase> {};

TEST_P(IdentityUserCommentTest, RewrittenInPlace) {
    const CommentCase& c = GetParam();
    // Format 0x10E keeps its comment under a different path from the other formats in the table.
    const char16_t* target = c.format == 0x10E ? u"/ImageProp/{ushort=0x0805}" : kExifUserComment;
    // The filler 0x55 differs from the zero used as padding, so leftover old bytes cannot pass for
    // padding.
    const std::vector<std::uint8_t> old(c.stored, 0x55);
    auto metadata = MakeMetadata(c.format, {{target, Value::Bytes(old)}});
    std::vector<std::uint8_t> record(8 + c.written);
    // The new bytes count up from 1 after the eight header bytes. They wrap in the long case, but
    // a short comment contains no zero that could be confused with padding.
    for (std::size_t i = 0; i < c.written; ++i)
        record[8 + i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(meridel_test::DecodeThroughPolicy(kUserCommentOperation, metadata.get(), record),
              c.rc);
    if (c.rc != cip::kOk) {
        // A refused comment must leave the old bytes complete, so the length has to be checked
        // before anything is written.
        EXPECT_EQ(metadata->Find(target), Value::Bytes(old));
        return;
    }
    // The stored length does not change: 20 bytes written over 64 leave 44 zeros behind them.
    std::vector<std::uint8_t> expected(c.stored, 0);
    std::copy(record.begin() + 8, record.end(), expected.begin());
    EXPECT_EQ(metadata->Find(target), Value::Bytes(expected));
}

// The new comment may be as long as the stored one but not longer, so 64 over 64 passes and 80
// over 64 is refused. An empty record turns 16 stored bytes into zeros rather than removing them.
// The last case goes past 65535 bytes, where a 16-bit length would cut 69000 down to 3464.
INSTANTIATE_TEST_SUITE_P(
    Comments, IdentityUserCommentTest,
    ::testing::Values(CommentCase{"ShorterIsPadded", 0x203, 64, 20, cip::kOk},
                      CommentCase{"SameLength", 0x30A, 64, 64, cip::kOk},
                      CommentCase{"LongerIsRefused", 0x203, 64, 80, cip::kRuleValueTooShort},
                      CommentCase{"EmptyRecordClears", 0x203, 16, 0, cip::kOk},
                      CommentCase{"ZpxTarget", 0x10E, 32, 10, cip::kOk},
                      CommentCase{"PastSixtyFourKiB", 0x203, 70000, 69000, cip::kOk}),
    meridel_test::CaseName());

TEST_F(IdentityTest, UserCommentEncodeAndEdges) {
    auto metadata = MakeMetadata(0x203, {{kExifUserComment, Value::Bytes({'h', 'i'})}});
    const auto out = meridel_test::EncodeThroughPolicy(kUserCommentOperation, metadata.get());
    ASSERT_EQ(out.rc, cip::kOk);
    // Encoding hands out the stored bytes as they are, with no terminator and a size of 2.
    EXPECT_EQ(HexOf(out.record), "01 00 00 00 02 00 00 00 68 69");

    // Four bytes hold the first header word but not the size, so the record is rejected before its
    // content is looked at.
    auto record = MakeRecord("01000000");
    EXPECT_EQ(ipRulesNs::RuleUserCommentDecode(metadata.get(), ipRulesNs::kModeDecode, record.get(),
                                               nullptr),
              cip::kRuleMalformed);
    auto bare = MakeMetadata(0x203);
    auto full = MakeRecord("01000000 02000000 6869");
    // Without a stored comment there is no length to write into. The test accepts any failing code
    // here, not one in particular.
    EXPECT_LT(
        ipRulesNs::RuleUserCommentDecode(bare.get(), ipRulesNs::kModeDecode, full.get(), nullptr),
        0);
    // The failed rewrite must not create the comment: decoding replaces an existing value and does
    // not add one.
    EXPECT_FALSE(bare->Contains(kExifUserComment));
    EXPECT_EQ(
        ipRulesNs::RuleUserCommentDecode(bare.get(), ipRulesNs::kModeEncode, full.get(), nullptr),
        cip::kNotHandled);
}

}  // namespace
