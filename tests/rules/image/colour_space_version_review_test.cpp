// The EXIF version that the colour space decode raises to 0221: stored as bytes or text it is
// read, stored as anything else the read fails with the getter's code and nothing is replaced.
#include <gtest/gtest.h>

#include <optional>

#include "tables/rule_record.h"
#include "rules/image/colour_space.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;

constexpr const char16_t* kExifVersion = u"/$(EXIF)/{ushort=0x9000}";
const Value kVersion0221 = Value::Bytes({'0', '2', '2', '1'});

// The code a value of the stored kind gives when it is read as bytes.
CipResult ByteReadCode(const Value& stored) {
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
    std::optional<Value> written = {};  // the version after the decode; unset: as stored
};

class ExifVersionRead : public LeakCheckedTestWithParam<VersionCase> {};

TEST_P(ExifVersionRead, RaisedOnlyWhenReadAsBelow0221) {
    const VersionCase& c = GetParam();
    auto metadata = MakeMetadata(0x203, {{kExifVersion, c.stored}});
    auto record = MakeRecord("01000000 02000000 0100");
    const CipResult expected = c.readable ? cip::kOk : ByteReadCode(c.stored);
    if (!c.readable) {
        ASSERT_TRUE(CipFailed(expected));
    }
    EXPECT_EQ(ipRulesNs::RuleColorSpaceRecord(metadata.get(), ipRulesNs::kModeDecode, record.get(),
                                              nullptr),
              expected);
    EXPECT_EQ(metadata->Find(kExifVersion), c.written.value_or(c.stored));
}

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
