// The loci box's language and notes <-> the notes record.
#include <gtest/gtest.h>

#include "rules/location/gps_loci.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/src/gps_fixtures.h"

namespace {

using namespace meridel_test;

constexpr std::uint32_t kMp4 = 0x816;
// This property lies in the user data but outside the loci box, which lets a test have the one
// without the other.
const std::u16string kUserData = u"/moov/udta/name";

class LociNotesTest : public meridel_test::LeakCheckedTest {};

// 0x15C7 holds three 5-bit letters, 5, 14 and 7. Adding 0x60 to each gives 65 6e 67, the bytes of
// "eng".
TEST_F(LociNotesTest, EncodesLanguageAndNotes) {
    const auto metadata = MakeMetadata(
        kMp4, {{kLociLanguage, Value::UInt16(0x15C7)}, {kLociNotes, Value::String(u"Hi")}});
    const auto record = MakeRecord();
    const auto value = MakeVariant();
    ASSERT_EQ(ipRulesNs::RuleLociNotes(metadata.get(), 1, record.get(), value.get()), cip::kOk);
    // The second word, 0x0a, counts the bytes after it: four for the language with its padding
    // zero, and six for "Hi" in little-endian UTF-16 with its terminating 0.
    EXPECT_EQ(HexOf(record->Bytes()), "01 00 00 00 0a 00 00 00 65 6e 67 00 48 00 69 00 00 00");
}

TEST_F(LociNotesTest, EncodeNeedsNotesAndLanguage) {
    const auto noLanguage = MakeMetadata(kMp4, {{kLociNotes, Value::String(u"x")}});
    const auto record = MakeRecord();
    EXPECT_EQ(ipRulesNs::RuleLociNotes(noLanguage.get(), 1, record.get(), nullptr),
              ipHostNs::kHostAbsent);
    const auto noNotes = MakeMetadata(kMp4, {{kLociLanguage, Value::UInt16(0x15C7)}});
    EXPECT_EQ(ipRulesNs::RuleLociNotes(noNotes.get(), 1, record.get(), nullptr),
              ipHostNs::kHostAbsent);
    // The same record went through both failed calls, so this shows that neither wrote a part of
    // the result before finding a property absent.
    EXPECT_TRUE(record->Bytes().empty());
    // Mode 4 is declined before the record is looked at, so null is accepted there. Mode 2 reads
    // the record and reports null as an error.
    EXPECT_EQ(ipRulesNs::RuleLociNotes(noNotes.get(), 4, nullptr, nullptr), cip::kNotHandled);
    EXPECT_EQ(ipRulesNs::RuleLociNotes(noNotes.get(), 3, record.get(), nullptr), cip::kRuleBadMode);
    EXPECT_EQ(ipRulesNs::RuleLociNotes(noNotes.get(), 2, nullptr, nullptr), cip::kRuleNullPointer);
}

// The record is checked before the metadata is changed. When the language is unusable, both old
// properties stay, even if the notes could have been read.
TEST_F(LociNotesTest, DecodesIntoAnExistingBox) {
    struct Case {
        const char* name;
        std::string hex;
        CipResult rc;
        std::uint16_t language;
        std::u16string notes;
    };
    // A length word of 0 empties the notes even though text bytes follow, and the language is
    // still taken. A zero first letter counts as no language.
    const Case cases[] = {
        {"Terminated", "01000000 0a000000 656e6700 4800 6900 0000", cip::kOk, 0x15C7, u"Hi"},
        // Without its terminating 0 the text ends at the record's end; an odd last byte is
        // not half a character.
        {"Unterminated", "01000000 0a000000 656e6700 4800 6900 41", cip::kOk, 0x15C7, u"Hi"},
        {"ZeroLengthMeansNoNotes", "01000000 00000000 656e6700 4800 0000", cip::kOk, 0x15C7, u""},
        {"NoLanguage", "01000000 0a000000 006e6700 4800 0000", cip::kRuleMalformed, 0, u"old"},
        {"TooShortForALanguage", "01000000", cip::kRuleMalformed, 0, u"old"},
    };
    for (const Case& c : cases) {
        const auto metadata = MakeMetadata(
            kMp4, {{kLociLanguage, Value::UInt16(0)}, {kLociNotes, Value::String(u"old")}});
        const auto record = MakeRecord(c.hex);
        EXPECT_EQ(ipRulesNs::RuleLociNotes(metadata.get(), 2, record.get(), nullptr), c.rc)
            << c.name;
        EXPECT_EQ(metadata->Find(kLociNotes), Value::String(c.notes)) << c.name;
        EXPECT_EQ(metadata->Find(kLociLanguage), Value::UInt16(c.language)) << c.name;
    }
}

// Decoding notes does not create the box. A movie without user data and one with user data but no
// loci box give different codes, and the second must not gain a notes property.
TEST_F(LociNotesTest, DecodeNeedsTheUserDataAndTheBox) {
    const auto record = MakeRecord("01000000 08000000 656e6700 0000");
    const auto empty = MakeMetadata(kMp4);
    EXPECT_EQ(ipRulesNs::RuleLociNotes(empty.get(), 2, record.get(), nullptr),
              cip::kRuleNotApplicable);
    const auto noBox = MakeMetadata(kMp4, {{kUserData, Value::String(u"clip")}});
    EXPECT_EQ(ipRulesNs::RuleLociNotes(noBox.get(), 2, record.get(), nullptr), cip::kNoLociBox);
    EXPECT_FALSE(noBox->Contains(kLociNotes));
}

TEST_F(LociNotesTest, LanguageRoundTrip) {
    EXPECT_EQ(ipRulesNs::UnpackLanguage(0x15C7), (std::array<std::uint8_t, 3>{'e', 'n', 'g'}));
    EXPECT_EQ(ipRulesNs::PackLanguage({'e', 'n', 'g'}), 0x15C7);
    // With all 15 bits set, each letter has its largest 5-bit value, so a bit lost or shifted in
    // either direction would show.
    EXPECT_EQ(ipRulesNs::PackLanguage(ipRulesNs::UnpackLanguage(0x7FFF)), 0x7FFF);
}

}  // namespace
