// A host that reports success for a scratch value or a tree view but hands out no object: each
// callback that asks for one answers kRuleNullPointer instead of using it.
#include <gtest/gtest.h>

#include "rules/image/color_space.h"
#include "rules/image/dimensions.h"
#include "rules/image/image_data.h"
#include "rules/image/maker_notes.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/interposed_metadata.h"
#include "support/leak_check.h"
#include "tables/rule_record.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;
using namespace ipRulesNs;

// Runs rule callbacks against a host that withholds one kind of object and expects
// kRuleNullPointer from each. A row names the withheld kind, the callback, its mode, the file
// format, the file's properties and the value passed in. The test builds the metadata, wraps it in
// an interposed host that does the withholding, and calls the callback directly with a record and
// a value that both exist. Once the objects of the call have gone out of scope, the count of live
// objects must be back at zero.
struct NullObjectCase {
    const char* name;
    WithheldObject missing;
    ipPolicyNs::RuleCallback rule;
    std::int32_t mode;
    std::uint32_t format;
    std::vector<Property> file = {};
    Value passed = Value();  // what the passed value holds
};

class NullHostObject : public LeakCheckedTestWithParam<NullObjectCase> {};

TEST_P(NullHostObject, GivesRuleNullPointer) {
    const NullObjectCase& c = GetParam();
    {
        auto file = MakeMetadata(c.format, c.file);
        // Interpose takes a pointer to this local, so it is declared before the wrapper and
        // outlives it when the block unwinds.
        Interposition how = WithholdingHost(c.missing);
        auto wrapped = Interpose(file.get(), &how);
        auto record = MakeRecord("01000000 02000000 0100");
        // A value is passed, so only the further objects a callback asks for are missing.
        auto value = MakeVariant();
        // The default Value() unless the row sets one; the thumbnail row alone passes bytes.
        ipHostNs::AssignTo(value.get(), c.passed);
        EXPECT_EQ(c.rule(wrapped.get(), c.mode, record.get(), value.get()), cip::kRuleNullPointer);
    }
    // Checked after the inner block has closed, when metadata, wrapper, record and value have all
    // gone; inside the block they would still be alive.
    EXPECT_EQ(LiveCountedObjects(), 0);
}

constexpr std::int32_t kEncode = ipRulesNs::kModeEncode;
constexpr std::int32_t kDecode = ipRulesNs::kModeDecode;
const Property kMakerNote{u"/$(MAKERNOTE)/{ushort=0x0001}", Value::UInt16(1)};

INSTANTIATE_TEST_SUITE_P(
    Callbacks, NullHostObject,
    ::testing::Values(NullObjectCase{"ColorSpaceDecodeValue", WithheldObject::kVariant,
                                     RuleColorSpaceRecord, kDecode, 0x203},
                      NullObjectCase{"Tag13DecodeValue",
                                     WithheldObject::kVariant,
                                     RuleMakerNoteTag13Decode,
                                     kDecode,
                                     0x203,
                                     {kMakerNote}},
                      NullObjectCase{"ThumbnailFromIfd0Value",
                                     WithheldObject::kVariant,
                                     RuleThumbnailFromIfd0,
                                     kEncode,
                                     0x303,
                                     {},
                                     Value::Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
                      NullObjectCase{"ColorSpaceDecodeTree", WithheldObject::kTree,
                                     RuleColorSpaceRecord, kDecode, 0x203},
                      NullObjectCase{"Tag13DecodeTree", WithheldObject::kTree,
                                     RuleMakerNoteTag13Decode, kDecode, 0x203},
                      NullObjectCase{"ZpxThumbnailSizeTree", WithheldObject::kTree,
                                     RuleZpxThumbnailSize, kEncode, 0x10E}),
    CaseName());

}  // namespace
