// The model class and the two maker-note values that depend on it.
#include <gtest/gtest.h>

#include "meridel/operations.h"

#include "rules/location/identifiers.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "tables/lists/lists.h"
#include "tables/rule_record.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;
using namespace ipRulesNs;

// Checks how a file is sorted into model class 1, 2 or 4, and then two encoders whose source and
// outcome depend on that class. GetModelClass reads the model number, the selector and the
// container from the metadata tree. The tag 2E rule takes its value from one maker-note tag for
// class 2 and from another for class 4, while the tag 33 rule formats four numbers as hexadecimal
// text for class 4. The same rules are then run through the policy object, which finds them by
// operation and format.
const std::u16string kModelId = u"/$(MODELID)";
const std::u16string kSelector = u"/$(MAKERNOTE)/{ushort=0x003f}";

// The container fields go to SetContainer, not to the file's own format, which the test keeps at
// 0x203. Only the container can therefore explain a difference between the movie cases.
struct ClassCase {
    const char* name;
    std::vector<Property> file;
    std::uint32_t containerFormat = 0;
    std::uint32_t containerKind = 0;
    std::uint32_t modelClass;
};

class ModelClass : public meridel_test::LeakCheckedTestWithParam<ClassCase> {};

TEST_P(ModelClass, FollowsTheFirstRuleThatApplies) {
    const ClassCase& c = GetParam();
    auto file = MakeMetadata(0x203, c.file);
    file->SetContainer(c.containerFormat, c.containerKind);
    ipCOMNs::ComPtr<CipMetadataTree_i> tree;
    ASSERT_EQ(file->GetTree(tree.put()), cip::kOk);
    // No case expects 0, so a call that reports success without setting the class is caught.
    std::uint32_t modelClass = 0;
    EXPECT_EQ(GetModelClass(tree.get(), &modelClass), cip::kOk);
    EXPECT_EQ(modelClass, c.modelClass);
}

Property Model(std::uint32_t m) {
    return {kModelId, Value::UInt32(m)};
}
Property Selector(std::uint32_t s) {
    return {kSelector, Value::UInt32(s)};
}

// The cases pin the order of the rules. Without a usable model the class is 1, whatever the
// selector. Selector 0x10 gives 2 for a model that alone would give 4, so the selector comes
// before the model. 0x01140000 has a zero top nibble but gives 2, so the named models come before
// the nibble test. Model 0 is 1 despite its zero nibble. The movie exception needs both 0x816 and
// kind 11: changing either brings back 4.
INSTANTIATE_TEST_SUITE_P(
    Files, ModelClass,
    ::testing::Values(ClassCase{"NoModelWhateverTheSelector", {Selector(0x11)}, 0, 0, 1},
                      ClassCase{"SelectorBit4", {Model(0x0FFFFFFF), Selector(0x10)}, 0, 0, 2},
                      ClassCase{"SelectorLowBitsOne", {Model(0x30000000), Selector(0x21)}, 0, 0, 2},
                      ClassCase{
                          "SelectorLowBitsThree", {Model(0x0FFFFFFF), Selector(0x03)}, 0, 0, 4},
                      ClassCase{"NamedModelA", {Model(0x01140000)}, 0, 0, 2},
                      ClassCase{"NamedModelB", {Model(0x01668000)}, 0, 0, 2},
                      ClassCase{"ModelZero", {Model(0)}, 0, 0, 1},
                      ClassCase{"HighNibbleEight", {Model(0x80000000)}, 0, 0, 2},
                      ClassCase{"HighNibbleEightTop", {Model(0x8FFFFFFF)}, 0, 0, 2},
                      ClassCase{"HighNibbleZero", {Model(0x0FFFFFFF)}, 0, 0, 4},
                      ClassCase{"OtherModel", {Model(0x10000000)}, 0, 0, 1},
                      ClassCase{"OtherHighModel", {Model(0x90000000)}, 0, 0, 1},
                      ClassCase{"ModelNotANumber", {{kModelId, Value::String(u"x")}}, 0, 0, 1},
                      ClassCase{"MovieContainer", {Model(0x0FFFFFFF)}, 0x816, 11, 1},
                      ClassCase{"MovieContainerOtherKind", {Model(0x0FFFFFFF)}, 0x816, 10, 4},
                      ClassCase{"OtherContainerKind11", {Model(0x0FFFFFFF)}, 0x614, 11, 4}),
    CaseName());

class MakerNoteTest : public meridel_test::LeakCheckedTest {};

// This helper reports kNullPointer, unlike the rule callbacks, which answer a null file with
// kRuleNullPointer.
TEST_F(MakerNoteTest, ModelClassRefusesNullArguments) {
    auto file = MakeMetadata(0x203);
    ipCOMNs::ComPtr<CipMetadataTree_i> tree;
    ASSERT_EQ(file->GetTree(tree.put()), cip::kOk);
    std::uint32_t modelClass = 0;
    EXPECT_EQ(GetModelClass(nullptr, &modelClass), cip::kNullPointer);
    EXPECT_EQ(GetModelClass(tree.get(), nullptr), cip::kNullPointer);
}

// On a failing case the record string is empty, which makes the test require that nothing was
// written.
struct ValueCase {
    const char* name;
    ipPolicyNs::RuleCallback rule;
    std::uint32_t format;
    std::vector<Property> file;
    CipResult rc;
    std::string record;  // the record's hex when rc is 0
};

class MakerNoteValue : public meridel_test::LeakCheckedTestWithParam<ValueCase> {};

TEST_P(MakerNoteValue, WritesTheWholeRecord) {
    const ValueCase& c = GetParam();
    auto file = MakeMetadata(c.format, c.file);
    auto record = MakeRecord();
    // The value argument is null in every case, so these encoders must manage with the record
    // alone.
    EXPECT_EQ(c.rule(file.get(), ipRulesNs::kModeEncode, record.get(), nullptr), c.rc);
    // The expected text is parsed and printed again, so spacing and letter case in the table do
    // not matter.
    EXPECT_EQ(HexOf(record->Bytes()), HexOf(BytesFromHex(c.record)));
}

// The value sits at index 1 behind a filler 9, so a rule that reads the first element gives a
// visibly wrong record.
Property Tag35(std::uint32_t v) {
    return {u"/$(MAKERNOTE)/{ushort=0x35}", Value::Array(CipVT_UInt32, {9, v})};
}
// Nine elements with the value in the last one, index 8. The zeros before it expose a read from
// the wrong index.
Property Tag2E(std::uint16_t v) {
    std::vector<std::uint64_t> items(9, 0);
    items[8] = v;
    return {u"/$(MAKERNOTE)/{ushort=0x002E}", Value::Array(CipVT_UInt16, items)};
}
Property Tag33(std::vector<std::uint64_t> items) {
    return {u"/$(MAKERNOTE)/{ushort=0x0033}", Value::Array(CipVT_UInt32, std::move(items))};
}
// Each number becomes eight digits padded with zeros, so four of them take 32 bytes, and a closing
// pair of zero bytes makes 34, the 0x22 in the size field. The last number, 0xFFFFFFFF, shows that
// the letters are upper case.
const char kHexRecord[] =
    "01000000 22000000 3030303030303031 3030303030303032 3030303030303033 4646464646464646 0000";

// For class 2 the tag 35 value is cut to 16 bits: 0x12345 becomes 0x2345, stored as 45 23. The two
// ways to fail differ: an unsupported class, or class 2 without its tag, gives kMakerValueAbsent,
// while class 4 without its tag, or in a format such as 0x10E, gives kValueAbsent. The format
// cases include the tag, so the format alone is what refuses them.
INSTANTIATE_TEST_SUITE_P(
    Files, MakerNoteValue,
    ::testing::Values(
        ValueCase{"Tag2EClass2",
                  RuleMakerNoteTag2E,
                  0x203,
                  {Model(0x80000000), Tag35(0x12345)},
                  cip::kOk,
                  "01000000 02000000 4523"},
        ValueCase{"Tag2EClass2NoTag35",
                  RuleMakerNoteTag2E,
                  0x203,
                  {Model(0x80000000)},
                  cip::kMakerValueAbsent,
                  ""},
        ValueCase{"Tag2EClass4",
                  RuleMakerNoteTag2E,
                  0x203,
                  {Model(0x05000000), Tag2E(0xBEEF)},
                  cip::kOk,
                  "01000000 02000000 efbe"},
        ValueCase{"Tag2EClass4Format110",
                  RuleMakerNoteTag2E,
                  0x110,
                  {Model(0x05000000), Tag2E(7)},
                  cip::kOk,
                  "01000000 02000000 0700"},
        ValueCase{"Tag2EClass4FormatOutsideFamilies",
                  RuleMakerNoteTag2E,
                  0x10E,
                  {Model(0x05000000), Tag2E(7)},
                  cip::kValueAbsent,
                  ""},
        ValueCase{"Tag2EClass4NoTag",
                  RuleMakerNoteTag2E,
                  0x203,
                  {Model(0x05000000)},
                  cip::kValueAbsent,
                  ""},
        ValueCase{"Tag2EClass1",
                  RuleMakerNoteTag2E,
                  0x203,
                  {Model(0x10000000), Tag2E(7)},
                  cip::kMakerValueAbsent,
                  ""},
        ValueCase{"Tag33FourValues",
                  RuleMakerNoteTag33Hex,
                  0x203,
                  {Model(0x05000000), Tag33({1, 2, 3, 0xFFFFFFFF})},
                  cip::kOk,
                  kHexRecord},
        // Anything but four values leaves the field zero, and the record is still written.
        ValueCase{"Tag33ThreeValues",
                  RuleMakerNoteTag33Hex,
                  0x816,
                  {Model(0x05000000), Tag33({1, 2, 3})},
                  cip::kOk,
                  "01000000 22000000" + std::string(68, '0')},
        ValueCase{"Tag33Absent",
                  RuleMakerNoteTag33Hex,
                  0x203,
                  {Model(0x05000000)},
                  cip::kValueAbsent,
                  ""},
        ValueCase{"Tag33FormatOutsideFamilies",
                  RuleMakerNoteTag33Hex,
                  0x10F,
                  {Model(0x05000000), Tag33({1, 2, 3, 4})},
                  cip::kValueAbsent,
                  ""},
        ValueCase{"Tag33Class2",
                  RuleMakerNoteTag33Hex,
                  0x203,
                  {Model(0x80000000), Tag33({1, 2, 3, 4})},
                  cip::kMakerValueAbsent,
                  ""}),
    CaseName());

// Fixes which check wins. With mode 3 the tag 33 rule reports a class 2 file as kMakerValueAbsent
// and only a class 4 file as kRuleBadMode, so the class is tested first. In decode and remove mode
// an accepted class returns kOk with no record at all, because there is nothing to do.
TEST_F(MakerNoteTest, ModelClassComesBeforeTheMode) {
    auto class4 = MakeMetadata(0x203, {Model(0x05000000)});
    auto class2 = MakeMetadata(0x203, {Model(0x80000000)});
    for (std::int32_t mode : {ipRulesNs::kModeDecode, ipRulesNs::kModeRemove}) {
        EXPECT_EQ(RuleMakerNoteTag2E(class2.get(), mode, nullptr, nullptr), cip::kOk);
        EXPECT_EQ(RuleMakerNoteTag33Hex(class4.get(), mode, nullptr, nullptr), cip::kOk);
        EXPECT_EQ(RuleMakerNoteTag33Hex(class2.get(), mode, nullptr, nullptr),
                  cip::kMakerValueAbsent);
    }
    EXPECT_EQ(RuleMakerNoteTag2E(class2.get(), 3, nullptr, nullptr), cip::kRuleBadMode);
    EXPECT_EQ(RuleMakerNoteTag33Hex(class4.get(), 3, nullptr, nullptr), cip::kRuleBadMode);
    EXPECT_EQ(RuleMakerNoteTag33Hex(class2.get(), 3, nullptr, nullptr), cip::kMakerValueAbsent);
    EXPECT_EQ(RuleMakerNoteTag2E(nullptr, ipRulesNs::kModeEncode, nullptr, nullptr),
              cip::kRuleNullPointer);
}

TEST_F(MakerNoteTest, OperationsThroughThePolicy) {
    auto policy = MakePolicy();
    auto file = MakeMetadata(0x614, {Model(0x05000000), Tag2E(0x0102), Tag33({10, 11, 12, 13})});
    auto record = MakeRecord();
    ASSERT_EQ(policy->Encode(cip::code(cip::Op::MakerNoteModelValue), file.get(), record.get()),
              cip::kOk);
    // 0x0102 is stored low byte first.
    EXPECT_EQ(HexOf(record->Bytes()), "01 00 00 00 02 00 00 00 02 01");
    // Encodes into the record that already holds the shorter result, which must be replaced and
    // not appended to. The value 10 becomes 0000000A, hence the final 41.
    ASSERT_EQ(policy->Encode(cip::code(cip::Op::MakerNoteIdentifier), file.get(), record.get()),
              cip::kOk);
    EXPECT_EQ(HexOf(record->Bytes()),
              HexOf(BytesFromHex("01000000 22000000"
                                 "3030303030303041 3030303030303042 3030303030303043 "
                                 "3030303030303044 0000")));
    // This model falls into class 1, and the rule's own code must reach the caller through the
    // policy unchanged.
    auto plain = MakeMetadata(0x203, {Model(0x10000000)});
    EXPECT_EQ(policy->Encode(cip::code(cip::Op::MakerNoteModelValue), plain.get(), record.get()),
              cip::kMakerValueAbsent);
}

class MakerNoteDispatch : public meridel_test::LeakCheckedTest {};

// The list is found even for 0x10E, a format for which the tag 2E rule refuses a class 4 file.
// Format limits are thus decided inside the callback, not by the dispatch table.
TEST_F(MakerNoteDispatch, ListsServeEveryFormat) {
    for (std::uint32_t format : {0x0u, 0x10Eu, 0x203u, 0x30Au, 0x614u, 0x816u, 0x917u}) {
        EXPECT_EQ(ListFor(cip::code(cip::Op::MakerNoteModelValue), format),
                  ipPolicyNs::kMakerNoteTag2E)
            << std::hex << format;
        EXPECT_EQ(ListFor(cip::code(cip::Op::MakerNoteIdentifier), format),
                  ipPolicyNs::kMakerNoteTag33Hex)
            << std::hex << format;
    }
}

}  // namespace
