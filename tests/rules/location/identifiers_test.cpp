// Movie identifiers, the description and privacy removal: record layouts, short records, the
// format tests, and the exact removal order of each format's privacy list.
#include "rules/location/identifiers.h"
#include "rules/location/gps_movie_forms.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "support/builders.h"
#include "support/case_name.h"
#include "support/interposed_metadata.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/src/values.h"
#include "tables/lists/lists.h"
#include "tables/rule_record.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;
using namespace ipRulesNs;

constexpr std::uint32_t kVkfbOperation = cip::code(cip::Op::MovieIdentifiers);
constexpr std::uint32_t kDescriptionOperation = cip::code(cip::Op::Description);
constexpr std::uint32_t kPrivacyOperation = cip::code(cip::Op::PrivacyRemoval);
const std::u16string kDescription = u"/$(XMP)/<xmpalt>dc:description";

// Builds the properties of one identifiers box. An empty identifier string leaves its property
// out, so a test can make a file that lacks one. The version 0x01020304 has four different bytes,
// which shows their order in the record: 04 03 02 01.
std::vector<Property> VkfbFile(const std::u16string& box, std::string_view uid,
                               std::string_view next, std::string_view previous) {
    std::vector<Property> p = {{box + u"/Version", Value::UInt32(0x01020304)}};
    if (!uid.empty()) p.push_back({box + u"/UID", HexBytes(uid)});
    if (!next.empty()) p.push_back({box + u"/NextID", HexBytes(next)});
    if (!previous.empty()) p.push_back({box + u"/PreID", HexBytes(previous)});
    return p;
}

// The lengths matter: the 16 bytes of kUid fill an identifier field exactly, the 8 of kNext leave
// half of it to padding, and the 17 of kTooLong do not fit.
const char kUid[] = "00112233445566778899aabbccddeeff";
const char kNext[] = "a0a1a2a3a4a5a6a7";
const char kTooLong[] = "000102030405060708090a0b0c0d0e0f10";

class IdentifiersTest : public meridel_test::LeakCheckedTest {};

TEST_F(IdentifiersTest, VkfbEncodeCopiesEachIdentifierIntoItsField) {
    auto movie = MakeMetadata(0x816, VkfbFile(u"/moov/uuid/VKOP/VKFB", kUid, kNext, kTooLong));
    auto record = MakeRecord();
    auto value = MakeVariant();
    // Called directly, the callback leaves the 8 header bytes at 0. Through the policy they hold 1
    // and the payload size, as the next test shows.
    ASSERT_EQ(RuleVkfbIdentifiers(movie.get(), ipRulesNs::kModeEncode, record.get(), value.get()),
              cip::kOk);
    // A short identifier is zero-padded; one longer than 16 bytes leaves its field 0.
    EXPECT_EQ(HexOf(record->Bytes()),
              HexOf(BytesFromHex("00000000 00000000 04030201" + std::string(kUid) + kNext +
                                 "0000000000000000" + std::string(32, '0'))));
}

TEST_F(IdentifiersTest, VkfbEncodeThroughThePolicyNeedsEveryProperty) {
    auto policy = MakePolicy();
    auto movie = MakeMetadata(0x614, VkfbFile(u"/moov/udta/VKOP/VKFB", kUid, kUid, kUid));
    auto record = MakeRecord();
    ASSERT_EQ(policy->Encode(kVkfbOperation, movie.get(), record.get()), cip::kOk);
    // The 60 bytes are 8 of header, 4 of version and three identifiers of 16. The size in the
    // header, 0x34 or 52, leaves out the header itself.
    ASSERT_EQ(record->Bytes().size(), 60u);
    EXPECT_EQ(HexOf({record->Bytes().begin(), record->Bytes().begin() + 12}),
              "01 00 00 00 34 00 00 00 04 03 02 01");

    // A missing identifier fails the encode, unlike one that is present but too long, which the
    // callback accepts while leaving its field 0.
    auto withoutPrevious = MakeMetadata(0x614, VkfbFile(u"/moov/udta/VKOP/VKFB", kUid, kUid, ""));
    EXPECT_EQ(policy->Encode(kVkfbOperation, withoutPrevious.get(), record.get()),
              ipHostNs::kHostAbsent);
    // The other format's box is not looked at.
    auto wrongBox = MakeMetadata(0x614, VkfbFile(u"/moov/uuid/VKOP/VKFB", kUid, kUid, kUid));
    EXPECT_EQ(policy->Encode(kVkfbOperation, wrongBox.get(), record.get()), ipHostNs::kHostAbsent);
}

struct VkfbDecodeCase {
    const char* name;
    std::uint32_t format;
    std::string record;
    std::vector<Property> expected;
};

class VkfbDecode : public meridel_test::LeakCheckedTestWithParam<VkfbDecodeCase> {};

TEST_P(VkfbDecode, WritesTheFourProperties) {
    const VkfbDecodeCase& c = GetParam();
    // Format 0x816 keeps the box under uuid, 0x614 under udta. The rule looks only at the path of
    // the file's own format.
    const std::u16string box =
        c.format == 0x816 ? u"/moov/uuid/VKOP/VKFB" : u"/moov/udta/VKOP/VKFB";
    // The box must be in the file beforehand, since the decode does not create it. Its identifiers
    // start as the 8-byte kNext, so one that is not overwritten differs from the 16-byte values
    // expected.
    auto movie = MakeMetadata(c.format, VkfbFile(box, kNext, kNext, kNext));
    auto record = MakeRecord(c.record);
    ASSERT_EQ(RuleVkfbIdentifiers(movie.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
              cip::kOk);
    // Comparing the whole property sets also catches a stray property.
    EXPECT_EQ(movie->Properties(), MakeMetadata(c.format, c.expected)->Properties());
}

// A complete record of 60 bytes: header, version 7, then three different identifiers, so that
// swapped fields show. The second is kUid with its first byte 00 made ff, the third is sixteen
// bytes of 0x11.
const std::string kFullRecord = "01000000 34000000 07000000" + std::string(kUid) +
                                std::string(kUid).replace(0, 2, "ff") + std::string(32, '1');

// The short record ends after 16 bytes: 8 of header, 4 of version and 4 of UID. UID becomes
// 00112233 and twelve zero bytes, while NextID and PreID are overwritten with sixteen zero bytes
// each instead of keeping their old values.
INSTANTIATE_TEST_SUITE_P(
    Records, VkfbDecode,
    ::testing::Values(
        VkfbDecodeCase{
            "QuickTime",
            0x614,
            kFullRecord,
            {{u"/moov/udta/VKOP/VKFB/Version", Value::UInt32(7)},
             {u"/moov/udta/VKOP/VKFB/UID", HexBytes(kUid)},
             {u"/moov/udta/VKOP/VKFB/NextID", HexBytes(std::string(kUid).replace(0, 2, "ff"))},
             {u"/moov/udta/VKOP/VKFB/PreID", HexBytes(std::string(32, '1'))}}},
        // A record shorter than 60 bytes reads as if zero-padded.
        VkfbDecodeCase{"ShortRecord",
                       0x816,
                       "01000000 0c000000 07000000 00112233",
                       {{u"/moov/uuid/VKOP/VKFB/Version", Value::UInt32(7)},
                        {u"/moov/uuid/VKOP/VKFB/UID", HexBytes("00112233" + std::string(24, '0'))},
                        {u"/moov/uuid/VKOP/VKFB/NextID", HexBytes(std::string(32, '0'))},
                        {u"/moov/uuid/VKOP/VKFB/PreID", HexBytes(std::string(32, '0'))}}}),
    CaseName());

TEST_F(IdentifiersTest, VkfbDecodeNeedsTheBox) {
    // The file has a box, but at the path of the other format, so for 0x816 it counts as missing
    // and the decode changes nothing.
    auto movie = MakeMetadata(0x816, VkfbFile(u"/moov/udta/VKOP/VKFB", kUid, kUid, kUid));
    const auto before = movie->Properties();
    auto record = MakeRecord(kFullRecord);
    EXPECT_EQ(RuleVkfbIdentifiers(movie.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
              cip::kRuleAbsent);
    EXPECT_EQ(movie->Properties(), before);
}

TEST_F(IdentifiersTest, VkfbModes) {
    auto movie = MakeMetadata(0x614);
    auto record = MakeRecord();
    // Remove is a known mode that this callback leaves to others, and it says so without asking
    // for a record; the unknown mode 5 gets kRuleBadMode instead.
    EXPECT_EQ(RuleVkfbIdentifiers(movie.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
              cip::kNotHandled);
    EXPECT_EQ(RuleVkfbIdentifiers(movie.get(), 5, record.get(), nullptr), cip::kRuleBadMode);
    EXPECT_EQ(RuleVkfbIdentifiers(nullptr, ipRulesNs::kModeEncode, record.get(), nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(RuleVkfbIdentifiers(movie.get(), ipRulesNs::kModeDecode, nullptr, nullptr),
              cip::kRuleNullPointer);
}

TEST_F(IdentifiersTest, DescriptionThroughThePolicy) {
    auto policy = MakePolicy();
    auto picture = MakeMetadata(0x203, {{kDescription, Value::String(u"Sunset")}});
    auto record = MakeRecord();
    ASSERT_EQ(policy->Encode(kDescriptionOperation, picture.get(), record.get()), cip::kOk);
    // The payload is UTF-16 with a closing 0 unit that the size includes: Sunset has 6 letters, so
    // 7 units and 14 or 0x0e bytes.
    EXPECT_EQ(HexOf(record->Bytes()),
              HexOf(BytesFromHex("01000000 0e000000" + Utf16Hex("Sunset"))));

    auto destination = MakeMetadata(0x30A);
    ASSERT_EQ(policy->Decode(kDescriptionOperation, destination.get(), record.get()), cip::kOk);
    EXPECT_EQ(destination->Find(kDescription), Value::String(u"Sunset"));

    EXPECT_EQ(policy->Remove(kDescriptionOperation, picture.get()), cip::kOk);
    EXPECT_FALSE(picture->Contains(kDescription));
}

TEST_F(IdentifiersTest, EmptyOrMissingDescriptionFailsTheEncode) {
    auto policy = MakePolicy();
    auto record = MakeRecord();
    auto empty = MakeMetadata(0x203, {{kDescription, Value::String(u"")}});
    // Two codes for two states: a text that is present but empty gives the rule's kRuleAbsent, no
    // property at all gives kHostAbsent.
    EXPECT_EQ(policy->Encode(kDescriptionOperation, empty.get(), record.get()), cip::kRuleAbsent);
    auto none = MakeMetadata(0x203);
    EXPECT_EQ(policy->Encode(kDescriptionOperation, none.get(), record.get()),
              ipHostNs::kHostAbsent);
}

struct DescriptionDecodeCase {
    const char* name;
    std::uint32_t format;
    std::vector<Property> file;
    std::string record;
    CipResult rc;
    std::u16string written;
};

class DescriptionDecode : public meridel_test::LeakCheckedTestWithParam<DescriptionDecodeCase> {};

TEST_P(DescriptionDecode, WritesTheTextWhereTheFormatAllows) {
    const DescriptionDecodeCase& c = GetParam();
    auto file = MakeMetadata(c.format, c.file);
    const auto before = file->Properties();
    auto record = MakeRecord(c.record);
    EXPECT_EQ(RuleDescription(file.get(), ipRulesNs::kModeDecode, record.get(), nullptr), c.rc);
    // The written text counts only for a decode that succeeds; a refused one must leave the whole
    // file as it was.
    if (c.rc == cip::kOk) {
        EXPECT_EQ(file->Find(kDescription), Value::String(c.written));
    } else {
        EXPECT_EQ(file->Properties(), before);
    }
}

// One XMP entry is enough to change the answer for a TIFF: 0x309 with it takes the description,
// 0x308 without XMP refuses it.
const Property kXmp{u"/$(XMP)/xmp:Rating", Value::String(u"1")};
const Property kMakerNote{u"/$(MAKERNOTE)/{ushort=0x0001}", Value::UInt16(1)};
// Tag 0x010f is the camera's make in TIFF and EXIF. In the 0x30A cases, which also have a maker
// note, it decides whether the description may be written.
Property Maker(const char16_t* name) {
    return {u"/$(IFD)/{ushort=0x010f}", Value::String(name)};
}
const std::string kDusk = "01000000 0a000000" + Utf16Hex("Dusk");

// The first seven cases test whether the file may take the text, the others how the text is cut
// out of the record. Reading stops at a 0 unit or after the last whole unit: the 7 payload bytes
// of the odd-sized record give D, u and s, and the lone 0x41 is dropped. A payload of just one 0
// unit and an empty payload both count as no text. Format 0x917 refuses even with XMP present.
INSTANTIATE_TEST_SUITE_P(
    Files, DescriptionDecode,
    ::testing::Values(
        DescriptionDecodeCase{"Jpeg", 0x202, {}, kDusk, cip::kOk, u"Dusk"},
        DescriptionDecodeCase{"Raw", 0x10E, {}, kDusk, cip::kOk, u"Dusk"},
        DescriptionDecodeCase{"TiffWithoutXmp", 0x308, {}, kDusk, cip::kRuleNotApplicable, u""},
        DescriptionDecodeCase{"TiffWithXmp", 0x309, {kXmp}, kDusk, cip::kOk, u"Dusk"},
        DescriptionDecodeCase{"Family917", 0x917, {kXmp}, kDusk, cip::kRuleNotApplicable, u""},
        DescriptionDecodeCase{
            "Tiff30AOurMaker", 0x30A, {kMakerNote, Maker(u"Varek")}, kDusk, cip::kOk, u"Dusk"},
        DescriptionDecodeCase{"Tiff30AOtherMaker",
                              0x30A,
                              {kMakerNote, Maker(u"Other")},
                              kDusk,
                              cip::kRuleNotApplicable,
                              u""},
        // A text without its 0 unit ends with the record; nothing past it is read.
        DescriptionDecodeCase{
            "Unterminated", 0x203, {}, "01000000 08000000 44007500 73006b00", cip::kOk, u"Dusk"},
        DescriptionDecodeCase{"UnterminatedOddSize",
                              0x203,
                              {},
                              "01000000 07000000 44007500 730041",
                              cip::kOk,
                              u"Dus"},
        DescriptionDecodeCase{"StopsAtTheFirstZero",
                              0x203,
                              {},
                              "01000000 0a000000 44000000 73006b00 0000",
                              cip::kOk,
                              u"D"},
        DescriptionDecodeCase{"Empty", 0x203, {}, "01000000 02000000 0000", cip::kRuleAbsent, u""},
        DescriptionDecodeCase{"HeaderOnly", 0x203, {}, "01000000 00000000", cip::kRuleAbsent, u""}),
    CaseName());

TEST_F(IdentifiersTest, DescriptionModes) {
    auto file = MakeMetadata(0x203);
    auto value = MakeVariant();
    ASSERT_EQ(value->SetString(u"Sunset"), cip::kOk);
    // For an encode the callback judges the text in the value: it accepts Sunset without a record,
    // refuses an empty text, and fails when there is no value at all.
    EXPECT_EQ(RuleDescription(file.get(), ipRulesNs::kModeEncode, nullptr, value.get()), cip::kOk);
    ASSERT_EQ(value->SetString(u""), cip::kOk);
    EXPECT_EQ(RuleDescription(file.get(), ipRulesNs::kModeEncode, nullptr, value.get()),
              cip::kRuleAbsent);
    EXPECT_EQ(RuleDescription(file.get(), ipRulesNs::kModeEncode, nullptr, nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(RuleDescription(file.get(), ipRulesNs::kModeRemove, nullptr, nullptr), cip::kOk);
    EXPECT_EQ(RuleDescription(file.get(), 3, nullptr, nullptr), cip::kRuleBadMode);
    EXPECT_EQ(RuleDescription(nullptr, ipRulesNs::kModeDecode, nullptr, nullptr),
              cip::kRuleNullPointer);
}

// Fails the removals of the paths it names with their codes; lets every other one through.
std::function<std::optional<CipResult>(const std::u16string&)> FailRemovals(
    std::map<std::u16string, CipResult> failures) {
    // The returned function owns the map, so it stays valid after this call, for as long as
    // Interposition::removeValue holds it. An empty optional lets the removal go on; a code takes
    // the place of its result.
    return
        [failures = std::move(failures)](const std::u16string& path) -> std::optional<CipResult> {
            if (auto f = failures.find(path); f != failures.end()) return f->second;
            return std::nullopt;
        };
}

// The tests compare the whole sequence, so a path added, dropped or moved in the rule must be
// changed here too. A JPEG loses its GPS directory and its XMP as a whole, which is why no single
// XMP GPS property is listed. In EXIF, 0xA430 and 0x013b hold the owner and the artist, 0xA431 and
// 0xA435 the serial numbers of body and lens.
const std::vector<std::u16string> kJpegPrivacy = {u"/$(EXIF)/{ushort=0xA430}",
                                                  u"/$(MAKERNOTE)/{ushort=0x0009}",
                                                  u"/$(IFD)/{ushort=0x013b}",
                                                  u"/$(GPS)",
                                                  u"/$(XMP)",
                                                  u"/$(MAKERNOTE)/{ushort=0x0028}",
                                                  u"/$(EXIF)/{ushort=0xA431}",
                                                  u"/$(MAKERNOTE)/{ushort=0x000c}",
                                                  u"/$(EXIF)/{ushort=0xA435}",
                                                  u"/app0",
                                                  u"/com",
                                                  u"/app14",
                                                  u"/app13",
                                                  u"/$(IFD)/{ushort=0x010e}",
                                                  u"/$(EXIF)/{ushort=0x9286}",
                                                  u"/$(IFD)/{ushort=0x9c9b}",
                                                  u"/$(IFD)/{ushort=0x9c9c}",
                                                  u"/$(IFD)/{ushort=0x9c9d}",
                                                  u"/$(IFD)/{ushort=0x9c9e}",
                                                  u"/$(IFD)/{ushort=0x9c9f}",
                                                  u"/app1/[1]ifd/image/app0",
                                                  u"/app1/[1]ifd/image/app13",
                                                  u"/app1/[1]ifd/image/app14"};
// Unlike the JPEG list, this one does not take out the XMP as a whole; WithXmpGps adds the GPS
// properties one by one. It includes the location name, which the 0x816 list lacks.
const std::vector<std::u16string> kQuickTimePrivacy = {
    u"/$(EXIF)/{ushort=0xA430}",
    u"/$(MAKERNOTE)/{ushort=0x0009}",
    u"/$(IFD)/{ushort=0x013b}",
    u"/$(GPS)",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.date']",
    u"/moov/meta/ilst['key:com.apple.quicktime.direction.facing']",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.name']",
    u"/moov/udta/\u00A9xyz",
    u"/$(MAKERNOTE)/{ushort=0x0028}",
    u"/$(EXIF)/{ushort=0xA431}",
    u"/$(MAKERNOTE)/{ushort=0x000c}",
    u"/$(EXIF)/{ushort=0xA435}",
    u"/$(IFD)/{ushort=0x010e}",
    u"/$(EXIF)/{ushort=0x9286}"};
// This list has auth and loci under /moov/udta, which the 0x614 list lacks, but not the location
// name. PrivacyRemovalKeepsWhatTheFormatsListLacks depends on these differences.
const std::vector<std::u16string> kMp4Privacy = {
    u"/$(EXIF)/{ushort=0xA430}",
    u"/$(MAKERNOTE)/{ushort=0x0009}",
    u"/$(IFD)/{ushort=0x013b}",
    u"/$(GPS)",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.date']",
    u"/moov/meta/ilst['key:com.apple.quicktime.direction.facing']",
    u"/$(MAKERNOTE)/{ushort=0x0028}",
    u"/$(EXIF)/{ushort=0xA431}",
    u"/$(MAKERNOTE)/{ushort=0x000c}",
    u"/$(EXIF)/{ushort=0xA435}",
    u"/$(IFD)/{ushort=0x010e}",
    u"/$(EXIF)/{ushort=0x9286}",
    u"/moov/udta/auth",
    u"/moov/udta/loci",
    u"/moov/udta/\u00A9xyz"};

// Movies then lose the XMP GPS properties.
std::vector<std::u16string> WithXmpGps(std::vector<std::u16string> paths) {
    // The paths come from the rule's own table, so the tests check their place and order in the
    // removal, but not the paths themselves.
    for (std::size_t i = 0; i < ipRulesNs::kXmpGpsPathCount; ++i)
        paths.push_back(ipRulesNs::kXmpGpsPaths[i]);
    return paths;
}
// Objects at namespace scope with run-time initializers are set up in the order of their
// definitions within a file, so these two must stay below the lists they copy.
const std::vector<std::u16string> kQuickTimePrivacyAll = WithXmpGps(kQuickTimePrivacy);
const std::vector<std::u16string> kMp4PrivacyAll = WithXmpGps(kMp4Privacy);

struct PrivacyCase {
    const char* name;
    std::uint32_t format;
    const std::vector<std::u16string>* paths;
};

class PrivacyRemoval : public meridel_test::LeakCheckedTestWithParam<PrivacyCase> {};

TEST_P(PrivacyRemoval, RemovesTheFormatsPathsInOrder) {
    const PrivacyCase& c = GetParam();
    // Fixes the counts separately: 15 paths of its own and 27 for XMP GPS make 42 for 0x614, 16
    // and 27 make 43 for 0x816, and JPEG has 23. The expected movie lists would silently follow a
    // shorter or longer XMP table; this line does not.
    ASSERT_EQ(c.paths->size(), c.format == 0x614 ? 42u : c.format == 0x816 ? 43u : 23u);
    // The file has no properties, yet the removal must return kOk and try each path: a property
    // that is not there does not end it.
    auto file = MakeMetadata(c.format);
    Interposition log;
    auto logged = Interpose(file.get(), &log);
    // Through the policy object: the list's remove group hands the work to the callback.
    EXPECT_EQ(RemoveThroughPolicy(kPrivacyOperation, logged.get()), cip::kOk);
    EXPECT_EQ(log.removedValues, *c.paths);
}

TEST_P(PrivacyRemoval, StopsAtARemovalThatFailsForAnotherReason) {
    const PrivacyCase& c = GetParam();
    auto file = MakeMetadata(c.format);
    const std::u16string& third = (*c.paths)[2];
    const CipResult refused = static_cast<CipResult>(0x88990005);
    Interposition log;
    // The second path fails with a code that the rule passes over, the third with one that it
    // returns unchanged. The log therefore ends with the third path: the failing attempt is itself
    // logged, and the fourth is not tried.
    log.removeValue =
        FailRemovals({{(*c.paths)[1], static_cast<CipResult>(0x88990080)}, {third, refused}});
    auto logged = Interpose(file.get(), &log);
    EXPECT_EQ(RuleRemovePrivacyTags(logged.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
              refused);
    EXPECT_EQ(log.removedValues,
              std::vector<std::u16string>(c.paths->begin(), c.paths->begin() + 3));
}

INSTANTIATE_TEST_SUITE_P(Formats, PrivacyRemoval,
                         ::testing::Values(PrivacyCase{"Jpeg202", 0x202, &kJpegPrivacy},
                                           PrivacyCase{"Jpeg203", 0x203, &kJpegPrivacy},
                                           PrivacyCase{"QuickTime", 0x614, &kQuickTimePrivacyAll},
                                           PrivacyCase{"Mp4", 0x816, &kMp4PrivacyAll}),
                         CaseName());

TEST_F(IdentifiersTest, PrivacyRemovalKeepsWhatTheFormatsListLacks) {
    auto policy = MakePolicy();
    // Only the 0x816 list has /moov/udta/auth, so this 0x614 file keeps it while owner and artist
    // go.
    auto movie = MakeMetadata(0x614, {{u"/moov/udta/auth", Value::String(u"me")},
                                      {u"/$(EXIF)/{ushort=0xA430}", Value::String(u"owner")},
                                      {u"/$(IFD)/{ushort=0x013b}", Value::String(u"artist")}});
    EXPECT_EQ(policy->Remove(kPrivacyOperation, movie.get()), cip::kOk);
    EXPECT_EQ(movie->Properties(),
              MakeMetadata(0x614, {{u"/moov/udta/auth", Value::String(u"me")}})->Properties());

    // The reverse case: the location name is only on the 0x614 list, so it survives in a 0x816
    // file while loci goes.
    const std::u16string name = u"/moov/meta/ilst['key:com.apple.quicktime.location.name']";
    auto mp4 = MakeMetadata(
        0x816, {{name, Value::String(u"Oslo")}, {u"/moov/udta/loci", Value::Bytes({1, 2, 3})}});
    EXPECT_EQ(policy->Remove(kPrivacyOperation, mp4.get()), cip::kOk);
    EXPECT_EQ(mp4->Properties(),
              MakeMetadata(0x816, {{name, Value::String(u"Oslo")}})->Properties());
}

TEST_F(IdentifiersTest, PrivacyRemovalModesAndFormats) {
    auto other = MakeMetadata(0x205);
    // The format matters only to a remove: for the same 0x205 file, encode and decode answer
    // kNotHandled, and mode 0 is refused as a bad mode.
    EXPECT_EQ(RuleRemovePrivacyTags(other.get(), ipRulesNs::kModeRemove, nullptr, nullptr),
              cip::kRuleNotApplicable);
    EXPECT_EQ(RuleRemovePrivacyTags(nullptr, ipRulesNs::kModeRemove, nullptr, nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(RuleRemovePrivacyTags(other.get(), ipRulesNs::kModeEncode, nullptr, nullptr),
              cip::kNotHandled);
    EXPECT_EQ(RuleRemovePrivacyTags(other.get(), ipRulesNs::kModeDecode, nullptr, nullptr),
              cip::kNotHandled);
    EXPECT_EQ(RuleRemovePrivacyTags(other.get(), 0, nullptr, nullptr), cip::kRuleBadMode);
    // The dispatch table serves no other format for this operation.
    auto policy = MakePolicy();
    // With no list for the format the policy answers kNothingToDo, where the callback called
    // directly says kRuleNotApplicable.
    EXPECT_EQ(policy->Remove(kPrivacyOperation, other.get()), cip::kNothingToDo);
}

// Random records of any length: the decoders read them as zero-padded to their layout and
// never past their end (the address sanitizer watches the host's exact-size storage).
TEST_F(IdentifiersTest, RandomRecordsDecodeAsTheirZeroPaddedBytes) {
    // The fixed seed gives the same 200 records on each run, so a failure can be repeated.
    std::mt19937 random(4242);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 79: some records end inside the 8-byte header, some inside the
        // 60-byte layout, and some go past it.
        std::vector<std::uint8_t> bytes(random() % 80);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
        std::vector<std::uint8_t> padded = bytes;
        padded.resize(std::max<std::size_t>(padded.size(), 60), 0);
        auto record = RecordHolding(bytes);

        auto movie = MakeMetadata(0x614, VkfbFile(u"/moov/udta/VKOP/VKFB", kUid, kUid, kUid));
        ASSERT_EQ(RuleVkfbIdentifiers(movie.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
                  cip::kOk);
        // PreID is the last field, after 8 bytes of header, 4 of version and two identifiers of
        // 16, so it starts at 44 and is the first to suffer from a short record. One of 50 bytes
        // gives it six bytes of its own and ten zeros.
        EXPECT_EQ(movie->Find(u"/moov/udta/VKOP/VKFB/PreID"),
                  Value::Bytes({padded.begin() + 44, padded.begin() + 60}));

        std::u16string text;
        // Rebuilds the text to expect: little-endian units from byte 8 up to a 0 unit or the last
        // whole unit. With 13 bytes, the units at 8 and 10 are read and the byte at 12 is left
        // over. The size field in the header is random here and plays no part.
        for (std::size_t at = 8; at + 1 < bytes.size(); at += 2) {
            const char16_t unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
            if (unit == 0) break;
            text.push_back(unit);
        }
        auto picture = MakeMetadata(0x203);
        EXPECT_EQ(RuleDescription(picture.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
                  text.empty() ? cip::kRuleAbsent : cip::kOk);
        if (!text.empty()) {
            EXPECT_EQ(picture->Find(kDescription), Value::String(text));
        }
    }
}

class IdentifiersDispatch : public meridel_test::LeakCheckedTest {};

TEST_F(IdentifiersDispatch, ListsSitInTheirPlaces) {
    // A list in the table does not mean that each write is allowed: 0x917 has one, yet the
    // callback refuses that format in the Family917 case.
    for (std::uint32_t format : {0x300u, 0x30Au, 0x100u, 0x10Eu, 0x900u, 0x917u, 0x202u, 0x203u})
        EXPECT_EQ(ListFor(kDescriptionOperation, format), ipPolicyNs::kDescription)
            << std::hex << format;
    for (std::uint32_t format : {0x204u, 0x614u, 0x816u})
        EXPECT_EQ(ListFor(kDescriptionOperation, format), nullptr) << std::hex << format;
    for (std::uint32_t format : {0x614u, 0x816u})
        EXPECT_EQ(ListFor(kVkfbOperation, format), ipPolicyNs::kVkfbIdentifiers);
    // The formats 0x613 and 0x817 lie one beside the served 0x614 and 0x816, so a range set one
    // too wide on that side fails here.
    for (std::uint32_t format : {0x613u, 0x203u, 0x817u})
        EXPECT_EQ(ListFor(kVkfbOperation, format), nullptr) << std::hex << format;
    for (std::uint32_t format : {0x202u, 0x203u, 0x614u, 0x816u})
        EXPECT_EQ(ListFor(kPrivacyOperation, format), ipPolicyNs::kPrivacyTags);
    // Format 0x30A takes a description but has no privacy removal; 0x204 and 0x615 lie just above
    // formats that do.
    for (std::uint32_t format : {0x204u, 0x30Au, 0x615u})
        EXPECT_EQ(ListFor(kPrivacyOperation, format), nullptr) << std::hex << format;
}

}  // namespace
