// A host that reports success for a scratch value or a tree view but hands out no object: each
// callback that asks for one answers kRuleNullPointer instead of using it.
#include <gtest/gtest.h>

#include "rules/location/identifiers.h"
#include "rules/location/rating.h"
#include "rules/location/xmp_regions.h"
#include "rules/location/xmp_structures.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/interposed_metadata.h"
#include "support/leak_check.h"
#include "tables/rule_record.h"

namespace {

using namespace meridel_test;
using namespace ipRulesNs;
using meridel_test::PrintTo;

// Each row pairs a callback and mode with the object to withhold and the metadata to start from.
// The trailing property list may be left out, which gives the callback a file built from the
// format alone.
struct NullObjectCase {
    const char* name;
    // Passed unchanged to WithholdingHost, so this field alone decides how the host differs from
    // an ordinary one.
    WithheldObject missing;
    ipPolicyNs::RuleCallback rule;
    std::int32_t mode;
    std::uint32_t format;
    std::vector<Property> file = {};
};

// Carries no state of its own; everything a run needs comes from the row, so the cases do not
// depend on their order.
class NullHostObject : public LeakCheckedTestWithParam<NullObjectCase> {};

// Builds the metadata, puts the withholding host in front of it and calls the callback once. The
// block bounds the lifetime of all these objects so that the count after it sees only what was
// left behind.
TEST_P(NullHostObject, GivesRuleNullPointer) {
    const NullObjectCase& c = GetParam();
    {
        auto file = MakeMetadata(c.format, c.file);
        // Kept in a named local because Interpose takes its address, and placed ahead of the
        // wrapper so that it is destroyed after it.
        Interposition how = WithholdingHost(c.missing);
        auto wrapped = Interpose(file.get(), &how);
        auto record = MakeRecord("01000000 00000000 00000000");
        // A value is passed, so only the further objects a callback asks for are missing.
        auto value = MakeVariant();
        // The callback gets the wrapper and not the file itself, so its requests meet the
        // withholding host. EXPECT lets the test go on to the count after a mismatch.
        EXPECT_EQ(c.rule(wrapped.get(), c.mode, record.get(), value.get()), cip::kRuleNullPointer);
    }
    // Zero shows that the error return released whatever the callback had acquired before the
    // object turned out to be missing.
    EXPECT_EQ(LiveCountedObjects(), 0);
}

// Short names for the two modes that the table passes; a callback listed under both, such as
// RuleMwgRegions, is tested once per direction for the tree.
constexpr std::int32_t kEncode = ipRulesNs::kModeEncode;
constexpr std::int32_t kDecode = ipRulesNs::kModeDecode;

// Used by a single row, Tag2ESerialClassValue, which also supplies kTag35.
const Property kSerialModel{u"/$(MODELID)", Value::UInt32(0x80000000)};
// Shared by Tag2EExtendedClassValue and Tag33Value, each of which has this as its only property.
const Property kExtendedModel{u"/$(MODELID)", Value::UInt32(0x05000000)};
const Property kTag35{u"/$(MAKERNOTE)/{ushort=0x35}", Value::Array(CipVT_UInt32, {9, 7})};

// A new row must give its callback enough input to reach the withheld request, since a callback
// that returns earlier with another code fails the test. That input is the property list:
// Tag2ETree passes with none, while the two RuleMakerNoteTag2E rows that withhold the value set a
// model first.
INSTANTIATE_TEST_SUITE_P(
    Callbacks, NullHostObject,
    ::testing::Values(
        NullObjectCase{"RegionsDecodeValue", WithheldObject::kVariant, RuleMwgRegions, kDecode,
                       0x203},
        NullObjectCase{"CollectionsDecodeValue", WithheldObject::kVariant, RuleMwgCollections,
                       kDecode, 0x203},
        NullObjectCase{"SubjectsDecodeValue", WithheldObject::kVariant, RuleDcSubject, kDecode,
                       0x203},
        NullObjectCase{"LocationDecodeValue", WithheldObject::kVariant, RuleIptcLocationCreated,
                       kDecode, 0x203},
        NullObjectCase{"DescriptionDecodeValue", WithheldObject::kVariant, RuleDescription, kDecode,
                       0x203},
        NullObjectCase{"VkfbDecodeValue", WithheldObject::kVariant, RuleVkfbIdentifiers, kDecode,
                       0x614},
        NullObjectCase{"Tag2ESerialClassValue",
                       WithheldObject::kVariant,
                       RuleMakerNoteTag2E,
                       kEncode,
                       0x203,
                       {kSerialModel, kTag35}},
        NullObjectCase{"Tag2EExtendedClassValue",
                       WithheldObject::kVariant,
                       RuleMakerNoteTag2E,
                       kEncode,
                       0x203,
                       {kExtendedModel}},
        NullObjectCase{"Tag33Value",
                       WithheldObject::kVariant,
                       RuleMakerNoteTag33Hex,
                       kEncode,
                       0x203,
                       {kExtendedModel}},
        NullObjectCase{"RegionsEncodeTree", WithheldObject::kTree, RuleMwgRegions, kEncode, 0x203},
        NullObjectCase{"RegionsDecodeTree", WithheldObject::kTree, RuleMwgRegions, kDecode, 0x203},
        NullObjectCase{"CollectionsEncodeTree", WithheldObject::kTree, RuleMwgCollections, kEncode,
                       0x203},
        NullObjectCase{"SubjectsEncodeTree", WithheldObject::kTree, RuleDcSubject, kEncode, 0x203},
        NullObjectCase{"LocationEncodeTree", WithheldObject::kTree, RuleIptcLocationCreated,
                       kEncode, 0x203},
        NullObjectCase{"SubjectsDecodeTree", WithheldObject::kTree, RuleDcSubject, kDecode, 0x203},
        NullObjectCase{"VkfbDecodeTree", WithheldObject::kTree, RuleVkfbIdentifiers, kDecode,
                       0x614},
        NullObjectCase{"MovieRatingDecodeTree", WithheldObject::kTree, RuleMovieRating, kDecode,
                       0x614},
        NullObjectCase{"XmpRatingDecodeTree", WithheldObject::kTree, RuleXmpRatingDecode, kDecode,
                       0x203},
        NullObjectCase{"Tag2ETree", WithheldObject::kTree, RuleMakerNoteTag2E, kEncode, 0x203},
        NullObjectCase{"Tag33Tree", WithheldObject::kTree, RuleMakerNoteTag33Hex, kEncode, 0x203}),
    CaseName());

}  // namespace
