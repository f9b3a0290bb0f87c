// A host that reports success for a scratch value or a tree view but hands out no object: each
// callback that asks for one answers kRuleNullPointer instead of using it.
#include <gtest/gtest.h>

#include "policy/rule_record.h"
#include "rules/location/identifiers.h"
#include "rules/location/rating.h"
#include "rules/location/xmp_regions.h"
#include "rules/location/xmp_structures.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/interposed_metadata.h"
#include "support/leak_check.h"

namespace {

using namespace meridel_test;
using namespace ipRulesNs;
using meridel_test::PrintTo;

enum class Missing { kVariant, kTree };

// One row is one callback run. The file member defaults to empty, so a row can stop after the
// format when the callback needs no properties to reach its request.
struct NullObjectCase {
    const char* name;
    Missing missing;
    ipPolicyNs::RuleCallback rule;
    std::int32_t mode;
    std::uint32_t format;
    std::vector<Property> file = {};
};

class NullHostObject : public LeakCheckedTestWithParam<NullObjectCase> {};

// The inner block ends before the leak count is read, so the file, wrapper, record and value are
// already released by then.
TEST_P(NullHostObject, GivesRuleNullPointer) {
    const NullObjectCase& c = GetParam();
    {
        auto file = MakeMetadata(c.format, c.file);
        // Declared before the wrapper because its address is handed over below; destruction in
        // reverse order then drops the wrapper first.
        Interposition how;
        if (c.missing == Missing::kVariant) {
            // The hook receives only the class id and has no output to fill, so returning kOk
            // reports success without an object. Other ids get nullopt, meaning the hook supplies
            // no result for them.
            how.createHostObject = [](const CipGuid& id) -> std::optional<CipResult> {
                if (id == cip::kClsidHostVariant) return cip::kOk;
                return std::nullopt;
            };
        } else {
            // Every value other than kVariant lands in this branch, so a new enumerator would need
            // its own.
            how.getTree = []() -> std::optional<CipResult> { return cip::kOk; };
        }
        auto wrapped = Interpose(file.get(), &how);
        auto record = MakeRecord("01000000 00000000 00000000");
        // A value is passed, so only the further objects a callback asks for are missing.
        auto value = MakeVariant();
        // A non-fatal check, so the leak count below still runs when the code differs.
        EXPECT_EQ(c.rule(wrapped.get(), c.mode, record.get(), value.get()), cip::kRuleNullPointer);
    }
    // Leaving early on the missing object must not strand a wrapper the callback had already
    // obtained.
    EXPECT_EQ(LiveWrappers(), 0);
}

constexpr std::int32_t kEncode = ipPolicyNs::kModeEncode;
constexpr std::int32_t kDecode = ipPolicyNs::kModeDecode;

// The two model values differ in the top bit: 0x80000000 has it set, 0x05000000 does not.
// RuleMakerNoteTag2E is run with both.
const Property kSerialModel{u"/$(MODELID)", Value::UInt32(0x80000000)};
const Property kExtendedModel{u"/$(MODELID)", Value::UInt32(0x05000000)};
// An array of two 32-bit numbers, 9 and 7, supplied only together with kSerialModel.
const Property kTag35{u"/$(MAKERNOTE)/{ushort=0x35}", Value::Array(CipVT_UInt32, {9, 7})};

// Nine rows withhold the value and eleven the tree. The three value rows that encode carry a model
// property, while the tree rows all start from an empty file. The format is 0x614 for the
// RuleVkfbIdentifiers and RuleMovieRating rows and 0x203 for the rest.
INSTANTIATE_TEST_SUITE_P(
    Callbacks, NullHostObject,
    ::testing::Values(
        NullObjectCase{"RegionsDecodeValue", Missing::kVariant, RuleMwgRegions, kDecode, 0x203},
        NullObjectCase{"CollectionsDecodeValue", Missing::kVariant, RuleMwgCollections, kDecode,
                       0x203},
        NullObjectCase{"SubjectsDecodeValue", Missing::kVariant, RuleDcSubject, kDecode, 0x203},
        NullObjectCase{"LocationDecodeValue", Missing::kVariant, RuleIptcLocationCreated, kDecode,
                       0x203},
        NullObjectCase{"DescriptionDecodeValue", Missing::kVariant, RuleDescription, kDecode,
                       0x203},
        NullObjectCase{"VkfbDecodeValue", Missing::kVariant, RuleVkfbIdentifiers, kDecode, 0x614},
        NullObjectCase{"Tag2ESerialClassValue",
                       Missing::kVariant,
                       RuleMakerNoteTag2E,
                       kEncode,
                       0x203,
                       {kSerialModel, kTag35}},
        NullObjectCase{"Tag2EExtendedClassValue",
                       Missing::kVariant,
                       RuleMakerNoteTag2E,
                       kEncode,
                       0x203,
                       {kExtendedModel}},
        NullObjectCase{"Tag33Value",
                       Missing::kVariant,
                       RuleMakerNoteTag33Hex,
                       kEncode,
                       0x203,
                       {kExtendedModel}},
        NullObjectCase{"RegionsEncodeTree", Missing::kTree, RuleMwgRegions, kEncode, 0x203},
        NullObjectCase{"RegionsDecodeTree", Missing::kTree, RuleMwgRegions, kDecode, 0x203},
        NullObjectCase{"CollectionsEncodeTree", Missing::kTree, RuleMwgCollections, kEncode, 0x203},
        NullObjectCase{"SubjectsEncodeTree", Missing::kTree, RuleDcSubject, kEncode, 0x203},
        NullObjectCase{"LocationEncodeTree", Missing::kTree, RuleIptcLocationCreated, kEncode,
                       0x203},
        NullObjectCase{"SubjectsDecodeTree", Missing::kTree, RuleDcSubject, kDecode, 0x203},
        NullObjectCase{"VkfbDecodeTree", Missing::kTree, RuleVkfbIdentifiers, kDecode, 0x614},
        NullObjectCase{"MovieRatingDecodeTree", Missing::kTree, RuleMovieRating, kDecode, 0x614},
        NullObjectCase{"XmpRatingDecodeTree", Missing::kTree, RuleXmpRatingDecode, kDecode, 0x203},
        NullObjectCase{"Tag2ETree", Missing::kTree, RuleMakerNoteTag2E, kEncode, 0x203},
        NullObjectCase{"Tag33Tree", Missing::kTree, RuleMakerNoteTag33Hex, kEncode, 0x203}),
    CaseName());

}  // namespace
