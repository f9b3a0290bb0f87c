// Exposure, lens, flash and owner value queries, directly and through the policy object.
#include "rules/image/camera_queries.h"

#include <gtest/gtest.h>

#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace meridel_test {
namespace {

using meridel_test::PrintTo;

// Checks the camera value queries by encoding rows of properties through the policy object and
// comparing the record after its 8-byte header. A second group calls the rules directly to pin
// down what they do with the mode, the passed value and null pointers. The direct calls also show
// the header as the rule leaves it, before the policy rewrites it.
struct QueryCase {
    const char* name;
    std::uint32_t operation;
    // Decides which sources are served as well as being written out: it is the first payload word
    // of the shutter, aperture, bias, ISO and lens records, so 0x614 appears as 14060000. Flash
    // and owner records do not carry it.
    std::uint32_t format;
    // Rationals inside an array are packed with the numerator in the upper 32 bits, yet the record
    // has the numerator first: (24ull << 32) | 1 comes out as 18000000 01000000.
    std::vector<Property> properties;
    // Success means that a source was found, not that its type was usable. A shutter speed given
    // as URational yields kOk with zeros, and a 32-bit flash value yields kOk with ffff. The owner
    // query is stricter: a value that is not a string gives kValueAbsent.
    CipResult rc;
    const char* payload;  // record bytes from offset 8, as written by the callback
};

class CameraQuery : public LeakCheckedTestWithParam<QueryCase> {};

// Through the policy: the callback writes its whole record; the closing step rewrites the
// header words. A missing value leaves the record at its initial size, invalid.
TEST_P(CameraQuery, RecordThroughThePolicy) {
    const QueryCase& c = GetParam();
    MetadataRef m = MakeMetadata(c.format, c.properties);
    const PolicyOutcome out = EncodeThroughPolicy(c.operation, m.get());
    EXPECT_EQ(out.rc, c.rc);
    // The payload below is built from begin() + 8, which would run past the end of a shorter
    // record, so the test must stop here.
    ASSERT_GE(out.record.size(), 8u);
    const std::vector<std::uint8_t> payload(out.record.begin() + 8, out.record.end());
    if (c.rc == cip::kOk) {
        EXPECT_EQ(U32At(out.record, 0), 1u);
        // The length counts only what follows the two header words: a flash record of 10 bytes has
        // 2 here.
        EXPECT_EQ(U32At(out.record, 4), out.record.size() - 8);
        // Both sides go through HexOf, so the grouping of digits in a row's text does not matter
        // and a mismatch prints as readable bytes.
        EXPECT_EQ(HexOf(payload), HexOf(BytesFromHex(c.payload)));
    } else {
        // On failure the first word stays 0, where a finished record has 1, and the payload must
        // still be all zeros, so no partly read value is left behind.
        EXPECT_EQ(U32At(out.record, 0), 0u);
        EXPECT_EQ(payload, std::vector<std::uint8_t>(payload.size(), 0));
    }
}

const std::u16string kExposureTime = u"/$(EXIF)/{ushort=0x829A}";
const std::u16string kShutterSpeed = u"/$(EXIF)/{ushort=0x9201}";

// Missing parts are marked differently from query to query. For ISO, absent ratings give flag 0
// and value 0, but an absent sensitivity type reads ffff and each absent 32-bit value ffffffff;
// ratings of 400 alone give 0100 9001 ffff and then three ffffffff. Shutter and aperture have no
// flag, so an absent rational is simply 0/0. Of a four-part lens specification only the first two
// rationals are written, and a shorter one is filled up with zeros. The owner text is UTF-16 with
// a terminating zero after its flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraQuery,
    ::testing::Values(
        QueryCase{"ShutterExposureTimeOnly",
                  0x40000009,
                  0x202,
                  {{kExposureTime, Value::URational(1, 250)}},
                  cip::kOk,
                  "02020000 00000000 00000000 01000000 fa000000"},
        QueryCase{
            "ShutterBothOnTiff",
            0x40000009,
            0x303,
            {{kExposureTime, Value::URational(1, 250)}, {kShutterSpeed, Value::SRational(-8, 1)}},
            cip::kOk,
            "03030000 f8ffffff 01000000 01000000 fa000000"},
        QueryCase{"ShutterOfAnotherType",
                  0x40000009,
                  0x614,
                  {{kShutterSpeed, Value::URational(8, 1)}},
                  cip::kOk,
                  "14060000 00000000 00000000 00000000 00000000"},
        QueryCase{"ShutterAbsent", 0x40000009, 0x202, {}, cip::kValueAbsent, ""},
        QueryCase{"ShutterUnservedFormat",
                  0x40000009,
                  0x10E,
                  {{kExposureTime, Value::URational(1, 250)}},
                  cip::kValueAbsent,
                  ""},
        QueryCase{"Aperture",
                  0x4000000A,
                  0x816,
                  {{u"/$(EXIF)/{ushort=0x829D}", Value::URational(28, 10)},
                   {u"/$(EXIF)/{ushort=0x9202}", Value::URational(297, 100)}},
                  cip::kOk,
                  "16080000 1c000000 0a000000 29010000 64000000"},
        QueryCase{"ExposureBias",
                  0x4000000C,
                  0x202,
                  {{u"/$(EXIF)/{ushort=0x9204}", Value::SRational(-1, 3)}},
                  cip::kOk,
                  "02020000 0000 ffffffff 03000000"},
        QueryCase{"ExposureBiasAbsent", 0x4000000C, 0x202, {}, cip::kValueAbsent, ""},
        QueryCase{"IsoRatingsOnly",
                  0x4000000D,
                  0x202,
                  {{u"/$(EXIF)/{ushort=0x8827}", Value::UInt16(400)}},
                  cip::kOk,
                  "02020000 0100 9001 ffff ffffffff ffffffff ffffffff"},
        QueryCase{"IsoAll",
                  0x4000000D,
                  0x303,
                  {{u"/$(EXIF)/{ushort=0x8827}", Value::UInt16(400)},
                   {u"/$(EXIF)/{ushort=0x8830}", Value::UInt16(2)},
                   {u"/$(EXIF)/{ushort=0x8831}", Value::UInt32(400)},
                   {u"/$(EXIF)/{ushort=0x8832}", Value::UInt32(320)},
                   {u"/$(EXIF)/{ushort=0x8833}", Value::UInt32(500)}},
                  cip::kOk,
                  "03030000 0100 9001 0200 90010000 40010000 f4010000"},
        QueryCase{"IsoSensitivityTypeOnly",
                  0x4000000D,
                  0x202,
                  {{u"/$(EXIF)/{ushort=0x8830}", Value::UInt16(3)}},
                  cip::kOk,
                  "02020000 0000 0000 0300 ffffffff ffffffff ffffffff"},
        QueryCase{"LensSpecificationOnly",
                  0x40000011,
                  0x202,
                  {{u"/$(EXIF)/{ushort=0xA432}",
                    Value::Array(CipVT_URational, {(24ull << 32) | 1, (105ull << 32) | 1,
                                                   (4ull << 32) | 1, (4ull << 32) | 1})}},
                  cip::kOk,
                  "02020000 18000000 01000000 69000000 01000000 0000 00000000 00000000"},
        QueryCase{"FocalLengthOnly",
                  0x40000011,
                  0x614,
                  {{u"/$(EXIF)/{ushort=0x920A}", Value::URational(50, 1)}},
                  cip::kOk,
                  "14060000 00000000 00000000 00000000 00000000 0100 32000000 01000000"},
        QueryCase{
            "ShortLensSpecification",
            0x40000011,
            0x202,
            {{u"/$(EXIF)/{ushort=0xA432}", Value::Array(CipVT_URational, {(35ull << 32) | 1})}},
            cip::kOk,
            "02020000 23000000 01000000 00000000 00000000 0000 00000000 00000000"},
        QueryCase{"FocalLengthOfTiff",
                  0x40000011,
                  0x303,
                  {{u"/$(EXIF)/{ushort=0x920A}", Value::URational(50, 1)}},
                  cip::kValueAbsent,
                  ""},
        QueryCase{"Flash",
                  0x40000019,
                  0x202,
                  {{u"/$(EXIF)/{ushort=0x9209}", Value::UInt16(0x19)}},
                  cip::kOk,
                  "1900"},
        QueryCase{"Flash32Bit",
                  0x40000019,
                  0x202,
                  {{u"/$(EXIF)/{ushort=0x9209}", Value::UInt32(0x19)}},
                  cip::kOk,
                  "ffff"},
        QueryCase{"FlashOfTiff",
                  0x40000019,
                  0x303,
                  {{u"/$(EXIF)/{ushort=0x9209}", Value::UInt16(0x19)}},
                  cip::kValueAbsent,
                  ""},
        QueryCase{"Owner",
                  0x40000005,
                  0x202,
                  {{u"/$(EXIF)/{ushort=0xA430}", Value::String(u"Ann")}},
                  cip::kOk,
                  "0100 4100 6e00 6e00 0000"},
        QueryCase{"OwnerNotAString",
                  0x40000005,
                  0x202,
                  {{u"/$(EXIF)/{ushort=0xA430}", Value::UInt16(1)}},
                  cip::kValueAbsent,
                  ""}),
    CaseName());

// The camera queries ignore the passed value and the mode, and refuse what they do not serve
// before reading anything.
class CameraQueryCallbacks : public LeakCheckedTest {};

// Mode 9 is included to show that even a value outside 1, 2 and 4 is not refused.
TEST_F(CameraQueryCallbacks, WriteTheWholeRecordWhateverTheMode) {
    MetadataRef m = MakeMetadata(0x202, {{u"/$(EXIF)/{ushort=0x9209}", Value::UInt16(1)}});
    VariantRef passed = MakeVariant();
    // 77 differs from the stored flash value 1, so a rule that took the passed value would write
    // 4d 00 and fail the comparison.
    ipHostNs::AssignTo(passed.get(), Value::UInt16(77));
    for (std::int32_t mode : {1, 2, 4, 9}) {
        RecordRef record = MakeRecord();
        EXPECT_EQ(ipRulesNs::RuleFlash(m.get(), mode, record.get(), passed.get()), cip::kOk);
        // Called directly, the rule writes the whole size, 0a for 10 bytes, in the second word;
        // through the policy the same record would have 2 there.
        EXPECT_EQ(HexOf(record->Bytes()), "01 00 00 00 0a 00 00 00 01 00");
    }
    EXPECT_EQ(ipHostNs::ValueOf(passed.get()), Value::UInt16(77));
}

// The rules share one signature, which lets the braced list deduce a single function pointer type;
// a rule with other parameters could not be added to it.
TEST_F(CameraQueryCallbacks, NullArguments) {
    MetadataRef m = MakeMetadata(0x202);
    RecordRef record = MakeRecord();
    for (auto rule :
         {ipRulesNs::RuleShutterSpeed, ipRulesNs::RuleAperture, ipRulesNs::RuleExposureBias,
          ipRulesNs::RuleIsoSpeed, ipRulesNs::RuleFocalLength, ipRulesNs::RuleFlash,
          ipRulesNs::RuleCameraOwnerName, ipRulesNs::RuleColorSpace}) {
        EXPECT_EQ(rule(nullptr, 1, record.get(), nullptr), cip::kRuleNullPointer);
        // This metadata has no properties, so a rule that looked for its source first would report
        // an absent value; kRuleNullPointer shows that the pointers are checked before that.
        EXPECT_EQ(rule(m.get(), 1, nullptr, nullptr), cip::kRuleNullPointer);
    }
    // One record serves the whole loop, so this single check covers the null-metadata call of
    // every rule in the list.
    EXPECT_TRUE(record->Bytes().empty());
}

}  // namespace
}  // namespace meridel_test
