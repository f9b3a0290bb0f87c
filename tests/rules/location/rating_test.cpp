// Ratings: the encode conversions of the movie and XMP sources, the movie decode into the
// property the destination has, the XMP decode into a patched or a minimal packet, and
// operation 0x80000012 through the policy object.
#include "rules/location/rating.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "rules/location/rating_packet.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/xmp_destination.h"
#include "tables/lists/lists.h"
#include "tables/rule_record.h"

namespace {

using ipPolicyNs::RuleCallback;
using namespace meridel_test;
using meridel_test::PrintTo;
using namespace ipRulesNs;

constexpr std::uint32_t kRatingOperation = cip::code(cip::Op::Rating);
const std::u16string kStar = u"/moov/udta/urat/StarRating";
// The fixtures store the maker-note array as one property under this path, without an index, and
// the rating is its item 127.
const std::u16string kMakerNote = u"/$(MAKERNOTE)/{ushort=0x0011}";
const std::u16string kMakerNoteRating = u"/$(MAKERNOTE)/{ushort=0x0011}[127]";
const std::u16string kQuickTime = u"/moov/meta/ilst['key:com.apple.quicktime.rating.user']";
const std::u16string kXmpRating = u"/$(XMP)/xmp:Rating";

// Builds a 12-byte record and overwrites its last four bytes, at offset 8, with the float. The
// memcpy moves the bit pattern unchanged, so a NaN or an infinity reaches the rule as it was
// given.
RecordRef RatingRecord(float rating) {
    RecordRef record = MakeRecord("01000000 04000000 00000000");
    std::uint8_t bytes[4];
    std::memcpy(bytes, &rating, 4);
    EXPECT_EQ(record->WriteBytes(8, bytes, 4), cip::kOk);
    return record;
}

// Reads the same offset 8 that RatingRecord writes. The check is an EXPECT because the ASSERT
// macros need a function returning void.
float RecordRating(ipHostNs::BinaryRecord* record) {
    float rating = 0;
    EXPECT_EQ(record->ReadFloat(8, &rating), cip::kOk);
    return rating;
}

// A maker-note rating array whose item 127 holds the value.
Property MakerNoteRating(std::uint16_t value) {
    // 128 items is the smallest array that has an item 127. The values are passed as 64-bit
    // integers but the array is typed as 16-bit unsigned, so a rating of -1 has to be given as
    // 0xFFFF.
    std::vector<std::uint64_t> items(128, 0);
    items[127] = value;
    return {kMakerNote, Value::Array(CipVT_UInt16, items)};
}

// The expected packet as a string, so that it compares directly with what Packet() returns. It
// comes from the builder itself, so these tests check which packet a file ends up with, not the
// layout inside it.
std::string PacketOf(std::size_t size, std::int32_t rating) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(BuildMinimalXmpPacket(size, rating, &bytes), cip::kOk);
    return std::string(bytes.begin(), bytes.end());
}

// For a row whose rc is a failure, output is left empty and is not compared.
struct SourceCase {
    const char* name;
    RuleCallback rule;
    Value input;
    CipResult rc;
    Value output;
};

class RatingSource : public meridel_test::LeakCheckedTestWithParam<SourceCase> {};

// The variant is both input and output: it goes in holding the value read from the file, and on
// success the rule has replaced it with the rating as a float.
TEST_P(RatingSource, ConvertsTheReadValueToTheRatingFloat) {
    const SourceCase& c = GetParam();
    auto file = MakeMetadata(0x614);
    auto record = MakeRecord();
    auto value = MakeVariant();
    ASSERT_EQ(ipHostNs::AssignTo(value.get(), c.input), cip::kOk);
    EXPECT_EQ(c.rule(file.get(), ipRulesNs::kModeEncode, record.get(), value.get()), c.rc);
    if (CipSucceeded(c.rc)) {
        EXPECT_EQ(ipHostNs::ValueOf(value.get()), c.output)
            << ipHostNs::ValueOf(value.get()).describe();
    }
}

// The integer sources are read as signed. 0xFFFF from the maker note becomes -1, and star byte
// 0xFF becomes -1 without the division by ten that turns 35 into 3.5; dividing it too would give
// -0.1. XMP text must be a number once blanks are trimmed, so text with nothing left is refused
// like letters are. A maker-note value of the wrong type answers cip::kNullPointer, not the
// kRuleNullPointer given for null arguments.
INSTANTIATE_TEST_SUITE_P(
    Values, RatingSource,
    ::testing::Values(
        SourceCase{"MakerNoteRejected", RuleMovieRating, Value::UInt16(0xFFFF), cip::kOk,
                   Value::Float(-1.0f)},
        SourceCase{"MakerNoteThree", RuleMovieRating, Value::UInt16(3), cip::kOk,
                   Value::Float(3.0f)},
        SourceCase{
            "MakerNoteNotANumber", RuleMovieRating, Value::String(u"3"), cip::kNullPointer, {}},
        SourceCase{"StarZero", RuleStarRating, Value::UInt8(0), cip::kOk, Value::Float(0.0f)},
        SourceCase{"StarFifty", RuleStarRating, Value::UInt8(50), cip::kOk, Value::Float(5.0f)},
        SourceCase{"StarTenths", RuleStarRating, Value::UInt8(35), cip::kOk, Value::Float(3.5f)},
        SourceCase{"StarNegativeStays", RuleStarRating, Value::UInt8(0xFF), cip::kOk,
                   Value::Float(-1.0f)},
        SourceCase{"XmpTextWithBlanks", RuleXmpRatingEncode, Value::String(u" 4 "), cip::kOk,
                   Value::Float(4.0f)},
        SourceCase{"XmpNegative", RuleXmpRatingEncode, Value::String(u"-1"), cip::kOk,
                   Value::Float(-1.0f)},
        SourceCase{"XmpFraction", RuleXmpRatingEncode, Value::String(u"2.5"), cip::kOk,
                   Value::Float(2.5f)},
        SourceCase{
            "XmpLetters", RuleXmpRatingEncode, Value::String(u"four"), cip::kRuleBadMode, {}},
        SourceCase{
            "XmpBlanksOnly", RuleXmpRatingEncode, Value::String(u"   "), cip::kRuleBadMode, {}},
        // Only U+0020 is trimmed: a trailing tab is refused.
        SourceCase{
            "XmpTrailingTab", RuleXmpRatingEncode, Value::String(u"4\t"), cip::kRuleBadMode, {}}),
    CaseName());

// kOk for encode or decode marks a mode the callback does implement. The test does not call those,
// since success depends on input that this table does not carry. Other codes are the exact answer
// expected.
struct ModeCase {
    const char* name;
    RuleCallback rule;
    CipResult encode, decode, remove;
};

class RatingModes : public meridel_test::LeakCheckedTestWithParam<ModeCase> {};

TEST_P(RatingModes, AnswerTheirModeTable) {
    const ModeCase& c = GetParam();
    auto file = MakeMetadata(0x614);
    auto record = MakeRecord();
    auto value = MakeVariant();
    if (c.encode != cip::kOk) {
        EXPECT_EQ(c.rule(file.get(), ipRulesNs::kModeEncode, record.get(), value.get()), c.encode);
    }
    if (c.decode != cip::kOk) {
        EXPECT_EQ(c.rule(file.get(), ipRulesNs::kModeDecode, record.get(), value.get()), c.decode);
    }
    // Remove is called with a null record and a null value and still has to answer kNotHandled, so
    // the mode must be decided before these arguments are checked.
    EXPECT_EQ(c.rule(file.get(), ipRulesNs::kModeRemove, nullptr, nullptr), c.remove);
    // Mode 8 is none of encode, decode and remove. It gets kRuleBadMode, which keeps an unknown
    // mode distinct from a known one that the callback leaves to others.
    EXPECT_EQ(c.rule(file.get(), 8, record.get(), value.get()), cip::kRuleBadMode);
    EXPECT_TRUE(file->Properties().empty());
}

// RuleMovieRating works in both directions; the other three callbacks handle one direction and
// answer kNotHandled for the opposite one.
INSTANTIATE_TEST_SUITE_P(Callbacks, RatingModes,
                         ::testing::Values(ModeCase{"MovieRating", RuleMovieRating, cip::kOk,
                                                    cip::kOk, cip::kNotHandled},
                                           ModeCase{"XmpRatingDecode", RuleXmpRatingDecode,
                                                    cip::kNotHandled, cip::kOk, cip::kNotHandled},
                                           ModeCase{"StarRating", RuleStarRating, cip::kOk,
                                                    cip::kNotHandled, cip::kNotHandled},
                                           ModeCase{"XmpRatingEncode", RuleXmpRatingEncode,
                                                    cip::kOk, cip::kNotHandled, cip::kNotHandled}),
                         CaseName());

class RatingTest : public meridel_test::LeakCheckedTest {};

TEST_F(RatingTest, NullArgumentsAreRefused) {
    auto file = MakeMetadata(0x614);
    auto record = MakeRecord();
    EXPECT_EQ(RuleMovieRating(file.get(), ipRulesNs::kModeEncode, record.get(), nullptr),
              cip::kRuleNullPointer);
    // The null value is not what is refused in the decode calls: decoding succeeds with a null
    // value elsewhere in these tests. Here the missing file, and in the next call the missing
    // record, causes the refusal.
    EXPECT_EQ(RuleMovieRating(nullptr, ipRulesNs::kModeDecode, record.get(), nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(RuleMovieRating(file.get(), ipRulesNs::kModeDecode, nullptr, nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(RuleXmpRatingDecode(nullptr, ipRulesNs::kModeDecode, record.get(), nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(RuleXmpRatingDecode(file.get(), ipRulesNs::kModeDecode, nullptr, nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(RuleStarRating(nullptr, ipRulesNs::kModeEncode, nullptr, nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(RuleXmpRatingEncode(nullptr, ipRulesNs::kModeEncode, nullptr, nullptr),
              cip::kRuleNullPointer);
}

// The result is optional: a rating with no 32-bit integer after rounding gives nullopt instead of
// a clamped number, and callers must handle that.
TEST_F(RatingTest, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(RoundRating(2.5), 3);
    EXPECT_EQ(RoundRating(2.4), 2);
    EXPECT_EQ(RoundRating(-2.5), -3);
    EXPECT_EQ(RoundRating(-0.4), 0);
    EXPECT_EQ(RoundRating(0.0), 0);
    EXPECT_EQ(RoundRating(2147483647.0), 2147483647);
    // Half away from zero would make this 2147483648, one more than a 32-bit signed integer holds,
    // while 2147483647.0 just above still fits.
    EXPECT_EQ(RoundRating(2147483647.5), std::nullopt);
    EXPECT_EQ(RoundRating(std::nan("")), std::nullopt);
    EXPECT_EQ(RoundRating(-std::numeric_limits<double>::infinity()), std::nullopt);
}

struct MovieDecodeCase {
    const char* name;
    std::vector<Property> file;
    float rating;
    CipResult rc;
    std::vector<Property> expected;  // the properties afterwards, when rc is 0
};

class MovieRatingDecode : public meridel_test::LeakCheckedTestWithParam<MovieDecodeCase> {};

// The whole property set is compared with a freshly made file, so a row also proves that the
// properties not chosen stay as they were. When the rule refuses, the set must equal the snapshot
// taken before the call.
TEST_P(MovieRatingDecode, WritesThePropertyTheMovieHas) {
    const MovieDecodeCase& c = GetParam();
    auto file = MakeMetadata(0x614, c.file);
    const auto before = file->Properties();
    auto record = RatingRecord(c.rating);
    EXPECT_EQ(RuleMovieRating(file.get(), ipRulesNs::kModeDecode, record.get(), nullptr), c.rc);
    if (c.rc == cip::kOk) {
        EXPECT_EQ(file->Properties(), MakeMetadata(0x614, c.expected)->Properties());
    } else {
        EXPECT_EQ(file->Properties(), before);
    }
}

// The movie decode fills in a rating property the file already has and does not create one, so the
// star rows need this placeholder. It must stay below kStar, because globals in one file are
// initialised in order of definition.
const Property kStarZero{kStar, Value::UInt8(0)};
// The argument is the stored byte, in tenths of a star: Star(30) is three stars. Decoding rounds
// to whole stars before multiplying, so 5.4 becomes 5 and then 50, not 54. 12.4 becomes 12, then
// 120, which is capped to 50; 12.5 becomes 13, then 130, which as a signed byte is -126 and is
// refused as negative.
Property Star(std::uint8_t v) {
    return {kStar, Value::UInt8(v)};
}
// The QuickTime property holds the rating as a float, so 2.5 is stored as it is, with neither
// rounding nor a cap in the row that covers it.
Property QuickTime(float v) {
    return {kQuickTime, Value::Float(v)};
}

// Only the first property present is written, in the order star, maker note, QuickTime. Negative
// ratings differ by destination: the star property refuses -1, while the maker note clamps -3 to
// -1 and stores 0xFFFF. Small negatives such as -0.4 round to zero first, so the star property
// accepts them. With none of the three present the answer is kRuleAbsent.
INSTANTIATE_TEST_SUITE_P(
    Ratings, MovieRatingDecode,
    ::testing::Values(
        MovieDecodeCase{"StarThree", {kStarZero}, 3.0f, cip::kOk, {Star(30)}},
        MovieDecodeCase{"StarRoundsThenTimesTen", {kStarZero}, 5.4f, cip::kOk, {Star(50)}},
        MovieDecodeCase{"StarCappedAtFifty", {kStarZero}, 7.0f, cip::kOk, {Star(50)}},
        MovieDecodeCase{"StarZeroForSmallPositive", {Star(20)}, 0.3f, cip::kOk, {Star(0)}},
        MovieDecodeCase{"StarZeroForSmallNegative", {Star(20)}, -0.4f, cip::kOk, {Star(0)}},
        MovieDecodeCase{"StarNegative", {kStarZero}, -1.0f, cip::kRuleMalformed, {}},
        // Tenths of 12.5 stars and more wrap in the signed byte.
        MovieDecodeCase{"StarJustBelowWrap", {kStarZero}, 12.4f, cip::kOk, {Star(50)}},
        MovieDecodeCase{"StarWraps", {kStarZero}, 12.5f, cip::kRuleMalformed, {}},
        MovieDecodeCase{"StarNotANumber", {kStarZero}, std::nanf(""), cip::kRuleMalformed, {}},
        MovieDecodeCase{"StarBeforeMakerNote",
                        {kStarZero, MakerNoteRating(1)},
                        2.0f,
                        cip::kOk,
                        {Star(20), MakerNoteRating(1)}},
        MovieDecodeCase{
            "MakerNoteRounds", {MakerNoteRating(0)}, 4.5f, cip::kOk, {MakerNoteRating(5)}},
        MovieDecodeCase{
            "MakerNoteClampedHigh", {MakerNoteRating(0)}, 9.0f, cip::kOk, {MakerNoteRating(5)}},
        MovieDecodeCase{"MakerNoteClampedLow",
                        {MakerNoteRating(0)},
                        -3.0f,
                        cip::kOk,
                        {MakerNoteRating(0xFFFF)}},
        MovieDecodeCase{"MakerNoteBeforeQuickTime",
                        {MakerNoteRating(0), QuickTime(1.0f)},
                        2.0f,
                        cip::kOk,
                        {MakerNoteRating(2), QuickTime(1.0f)}},
        MovieDecodeCase{
            "QuickTimeTakesTheFloat", {QuickTime(1.0f)}, 2.5f, cip::kOk, {QuickTime(2.5f)}},
        MovieDecodeCase{"NoRatingProperty", {}, 2.0f, cip::kRuleAbsent, {}}),
    CaseName());

class XmpRatingTest : public meridel_test::LeakCheckedTest {
  protected:
    // The record lives only for this call, so the file must not depend on it afterwards.
    static CipResult Decode(ipHostNs::MetadataObject* file, float rating) {
        auto record = RatingRecord(rating);
        return RuleXmpRatingDecode(file, ipRulesNs::kModeDecode, record.get(), nullptr);
    }
};

// 2.5 rounds to 3, so the new packet equals one built with 3.
TEST_F(XmpRatingTest, FileWithoutXmpGetsTheMinimalPacketAndIsPatchedInPlaceLater) {
    auto file = MakeMetadata(0x203);
    ASSERT_EQ(Decode(file.get(), 2.5f), cip::kOk);
    ASSERT_TRUE(file->Packet());
    EXPECT_EQ(*file->Packet(), PacketOf(2560, 3));

    // The packet this library wrote is now the file's: the next rating patches it in place.
    ASSERT_EQ(Decode(file.get(), 10.0f), cip::kOk);
    ASSERT_TRUE(file->Packet());
    EXPECT_EQ(file->Packet()->size(), 2560u);
    // "10" is one character longer than "3", yet the size stays 2560 because the patch takes the
    // extra byte from the padding.
    EXPECT_EQ(*file->Packet(), PacketOf(2560, 10));
    // The rating lives in the packet alone; a separate property would give the file a second copy.
    EXPECT_FALSE(file->Contains(kXmpRating));

    ASSERT_EQ(Decode(file.get(), -1.0f), cip::kOk);
    EXPECT_EQ(*file->Packet(), PacketOf(2560, -1));
}

TEST_F(XmpRatingTest, PacketSizeFollowsTheFormat) {
    for (const auto& [format, size] :
         {std::pair{0x10Eu, 65502u}, std::pair{0x10Fu, 8192u}, std::pair{0x110u, 8192u},
          std::pair{0x202u, 2560u}, std::pair{0x309u, 2560u}}) {
        // A new file for each format, because a file that already had a packet would be patched
        // and the size for its format would not be used.
        auto file = MakeMetadata(format);
        ASSERT_EQ(Decode(file.get(), 4.0f), cip::kOk) << std::hex << format;
        ASSERT_TRUE(file->Packet());
        EXPECT_EQ(*file->Packet(), PacketOf(size, 4)) << std::hex << format;
    }
}

// This packet does not begin with the library's own prefix, so it cannot be patched. Its bytes
// must stay exactly as they were, and the rounded rating, 4 for 3.6, goes into the property as
// text.
TEST_F(XmpRatingTest, ForeignPacketGetsTheRatingProperty) {
    const std::string foreign = "<?xpacket begin='' id='other'?><x:xmpmeta/><?xpacket end='w'?>";
    auto file = MakeMetadata(0x203);
    file->SetPacket(foreign);
    ASSERT_EQ(Decode(file.get(), 3.6f), cip::kOk);
    EXPECT_EQ(file->Packet(), foreign);
    EXPECT_EQ(file->Find(kXmpRating), Value::String(u"4"));
}

// Format 0x203 gets a minimal packet only when the file has no XMP at all. Here a description
// property exists, so the rating joins it as a property and no packet is made.
TEST_F(XmpRatingTest, XmpPropertiesWithoutAPacketGetTheRatingProperty) {
    auto file = MakeMetadata(0x203, {{u"/$(XMP)/<xmpalt>dc:description", Value::String(u"d")}});
    ASSERT_EQ(Decode(file.get(), -2.5f), cip::kOk);
    EXPECT_EQ(file->Find(kXmpRating), Value::String(u"-3"));
    EXPECT_FALSE(file->Packet());
}

// The prefix matches, but the 238 bytes end right after the digit, without closing tags or
// trailer. The failed patch is not reported to the caller: the decode succeeds through the
// property and leaves the packet alone.
TEST_F(XmpRatingTest, PacketTooShortForPatchingFallsBackToTheProperty) {
    auto file = MakeMetadata(0x203);
    file->SetPacket(std::string(kXmpRatingPacketPrefix) + "3");
    ASSERT_EQ(Decode(file.get(), 5.0f), cip::kOk);
    EXPECT_EQ(file->Packet(), std::string(kXmpRatingPacketPrefix) + "3");
    EXPECT_EQ(file->Find(kXmpRating), Value::String(u"5"));
}

class XmpRatingFormat : public meridel_test::LeakCheckedTestWithParam<XmpFormatCase> {};

TEST_P(XmpRatingFormat, DecidesWhetherTheFileTakesARating) {
    const XmpFormatCase& c = GetParam();
    auto file = MakeMetadata(c.format, c.extra);
    // The seeded packet carries 1 and the record 4, so an accepted rating must change the packet.
    // Without a seed, the comparison below sees a packet appear where there was none.
    if (c.packet) file->SetPacket(PacketOf(2560, 1));
    const auto before = file->Properties();
    const auto packetBefore = file->Packet();
    auto record = RatingRecord(4.0f);
    EXPECT_EQ(RuleXmpRatingDecode(file.get(), ipRulesNs::kModeDecode, record.get(), nullptr), c.rc);
    if (c.rc == cip::kOk) {
        EXPECT_NE(file->Packet(), packetBefore);
    } else {
        EXPECT_EQ(file->Properties(), before);
        EXPECT_EQ(file->Packet(), packetBefore);
    }
}

// An existing packet can change the answer. 0x917 has no minimal packet size, so it takes a rating
// only when a packet is there to patch, and 0x30B with another maker's name is likewise accepted
// only with one. The movie format is refused even with a packet.
INSTANTIATE_TEST_SUITE_P(
    Formats, XmpRatingFormat,
    ::testing::Values(XmpFormatCase{"Jpeg203", 0x203, {}, cip::kOk},
                      XmpFormatCase{"Family917WithoutXmp", 0x917, {}, cip::kRuleNotApplicable},
                      XmpFormatCase{"Family917WithXmp", 0x917, {}, cip::kOk, true},
                      XmpFormatCase{"Jpeg205", 0x205, {}, cip::kRuleNotApplicable},
                      XmpFormatCase{"Movie", 0x614, {}, cip::kRuleNotApplicable, true},
                      XmpFormatCase{"Tiff30ANoMakerNote", 0x30A, {}, cip::kOk},
                      XmpFormatCase{
                          "Tiff30AOurMaker", 0x30A, {kMakerNoteTag, MakerName(u"Varek")}, cip::kOk},
                      XmpFormatCase{"Tiff30BOtherMaker",
                                    0x30B,
                                    {kMakerNoteTag, MakerName(u"Other")},
                                    cip::kRuleNotApplicable},
                      XmpFormatCase{"Tiff30BOtherMakerWithXmp",
                                    0x30B,
                                    {kMakerNoteTag, MakerName(u"Other")},
                                    cip::kOk,
                                    true}),
    CaseName());

// Infinity and 3e9, which is above 2147483647, have no 32-bit integer to write as text. The
// refusal has to come before a packet is created, so the file still has none.
TEST_F(XmpRatingTest, RatingThatNoTextCanHoldIsRefused) {
    auto file = MakeMetadata(0x203);
    EXPECT_EQ(Decode(file.get(), std::numeric_limits<float>::infinity()), cip::kRuleMalformed);
    EXPECT_EQ(Decode(file.get(), 3e9f), cip::kRuleMalformed);
    EXPECT_FALSE(file->Packet());
}

// A null first argument answers kRuleMissing here, unlike the callbacks, which answer
// kRuleNullPointer for a null file.
TEST_F(XmpRatingTest, PacketUpdateNeedsATreeView) {
    auto value = MakeVariant();
    EXPECT_EQ(UpdateXmpPacketRating(nullptr, value.get(), 3), cip::kRuleMissing);
}

// The rating is compared only when rc is kOk; the 0 in the failing rows is a filler.
struct PolicyEncodeCase {
    const char* name;
    std::uint32_t format;
    std::vector<Property> file;
    CipResult rc;
    float rating;
};

class RatingPolicyEncode : public meridel_test::LeakCheckedTestWithParam<PolicyEncodeCase> {};

TEST_P(RatingPolicyEncode, TakesTheFirstSourcePresent) {
    const PolicyEncodeCase& c = GetParam();
    auto file = MakeMetadata(c.format, c.file);
    auto record = MakeRecord();
    auto policy = MakePolicy();
    EXPECT_EQ(policy->Encode(kRatingOperation, file.get(), record.get()), c.rc);
    if (c.rc == cip::kOk) {
        // Stops the test on a wrong size, since the read that follows needs the four bytes from
        // offset 8 to 12.
        ASSERT_EQ(record->Bytes().size(), 12u);
        // Exact float comparison works because the expected ratings, such as 3.5 and -1, have
        // exact binary forms.
        EXPECT_EQ(RecordRating(record.get()), c.rating);
    }
}

// Encoding looks in the reverse of the decode order: QuickTime key, maker note, then star. In the
// first row 4.0 therefore wins over a maker note of 2 and a star byte of 10, which would be 1.0. A
// movie with no source answers the host's absent code, but text that is present and unreadable
// gives the rule's own error.
INSTANTIATE_TEST_SUITE_P(
    Files, RatingPolicyEncode,
    ::testing::Values(
        PolicyEncodeCase{"QuickTimeKeyFirst",
                         0x614,
                         {QuickTime(4.0f), MakerNoteRating(2), Star(10)},
                         cip::kOk,
                         4.0f},
        PolicyEncodeCase{
            "MakerNoteSecond", 0x614, {MakerNoteRating(0xFFFF), Star(10)}, cip::kOk, -1.0f},
        PolicyEncodeCase{"StarBoxLast", 0x816, {Star(35)}, cip::kOk, 3.5f},
        PolicyEncodeCase{"MovieWithoutRating", 0x614, {}, ipHostNs::kHostAbsent, 0},
        PolicyEncodeCase{
            "StillImageXmp", 0x203, {{kXmpRating, Value::String(u" 3 ")}}, cip::kOk, 3.0f},
        PolicyEncodeCase{
            "StillImageBadText", 0x203, {{kXmpRating, Value::String(u"x")}}, cip::kRuleBadMode, 0}),
    CaseName());

// One record goes to both files, so the difference comes from the format alone: the movie gets
// star byte 30, the picture a new packet holding 3.
TEST_F(XmpRatingTest, PolicyDecodeChoosesTheCallbackByFormat) {
    auto policy = MakePolicy();
    auto movie = MakeMetadata(0x816, {kStarZero});
    auto record = RatingRecord(3.0f);
    EXPECT_EQ(policy->Decode(kRatingOperation, movie.get(), record.get()), cip::kOk);
    EXPECT_EQ(movie->Find(kStar), Value::UInt8(30));

    auto picture = MakeMetadata(0x202);
    EXPECT_EQ(policy->Decode(kRatingOperation, picture.get(), record.get()), cip::kOk);
    EXPECT_EQ(picture->Packet(), PacketOf(2560, 3));
}

class RatingDispatch : public meridel_test::LeakCheckedTest {};

// The match is on the exact format: the neighbours 0x613 and 0x615 already go to the XMP list, as
// does 0. Being sent there does not mean the rating is accepted, since the XMP decode can still
// refuse the file, as it does for 0x917 without a packet.
TEST_F(RatingDispatch, MoviesTakeTheMovieListAndEverythingElseTheXmpList) {
    for (std::uint32_t format : {0x614u, 0x816u})
        EXPECT_EQ(ListFor(kRatingOperation, format), ipPolicyNs::kRatingMovie)
            << std::hex << format;
    for (std::uint32_t format : {0x0u, 0x10Eu, 0x203u, 0x613u, 0x615u, 0x917u})
        EXPECT_EQ(ListFor(kRatingOperation, format), ipPolicyNs::kRatingXmp) << std::hex << format;
}

}  // namespace
