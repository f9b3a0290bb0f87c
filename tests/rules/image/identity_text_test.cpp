// An empty stored user comment rewritten with an empty record comment.
#include <gtest/gtest.h>

#include "rules/image/identity.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "tables/rule_record.h"

namespace {

using namespace meridel_test;

class EmptyUserComment : public LeakCheckedTest {};

TEST_F(EmptyUserComment, EmptyCommentIsWrittenBackEmpty) {
    // Both formats are run because their comments lie under different paths.
    for (const std::uint32_t format : {0x203u, 0x10Eu}) {
        const char16_t* target =
            format == 0x10E ? u"/ImageProp/{ushort=0x0805}" : u"/$(EXIF)/{ushort=0x9286}";
        // The value exists but holds no bytes, which is different from a missing comment.
        auto metadata = MakeMetadata(format, {{target, Value::Bytes({})}});
        // The record is complete, with a size of 0, so it is not malformed.
        auto record = MakeRecord("01000000 00000000");
        EXPECT_EQ(ipRulesNs::RuleUserCommentDecode(metadata.get(), ipRulesNs::kModeDecode,
                                                   record.get(), nullptr),
                  cip::kOk)
            << std::hex << format;
        // Zero bytes fit into zero bytes, so the value stays present and empty.
        EXPECT_EQ(metadata->Find(target), Value::Bytes({})) << std::hex << format;
    }
}

}  // namespace
