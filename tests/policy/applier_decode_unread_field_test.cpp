// A decode group whose field cannot be read writes nothing through its sources: the scratch
// value still holds the previous group's value (or nothing), which must not reach the file.
#include <gtest/gtest.h>

#include "policy/applier_fixture.h"

namespace policy_test {
namespace {

// Two fields: a width at 8 (4 bytes) and a height array at 12 (8 bytes).
constexpr RuleRecord kTwoFields[] = {
    header(20),
    lengthField(),
    group(8, 4, kTypeUInt32, kDecode),
    source(kWidth, kTypeUInt32),
    endGroup(),
    group(12, 8, arrayOf(kTypeUInt32), kDecode),
    source(kHeight, arrayOf(kTypeUInt32)),
    endGroup(),
    endList(),
};

class DecodeUnreadField : public ApplierTest {};

TEST_F(DecodeUnreadField, ShortRecordLeavesTheUnreadFieldsPropertyAlone) {
    // 16 bytes: the width is there, the 8-byte height field runs past the end.
    auto metadata = meridel_test::MakeMetadata(kFormat, {});
    auto record = meridel_test::MakeRecord("01000000 08000000 2a000000 07000000");
    const CipResult rc = Decode(kTwoFields, metadata.get(), record.get());
    EXPECT_FALSE(CipFailed(rc) && (static_cast<std::uint32_t>(rc) & 0xFFFF) != 0x0013)
        << std::hex << rc;
    EXPECT_EQ(metadata->Find(kWidth), ipHostNs::Value::UInt32(42));
    EXPECT_FALSE(metadata->Contains(kHeight)) << "the width's value was written as the height";
}

TEST_F(DecodeUnreadField, UnreadFirstFieldIsNotATypeFailure) {
    // 10 bytes: the width field itself runs past the end; nothing is written, and the tolerated
    // read failure is not turned into a type refusal by writing an empty value.
    auto metadata = meridel_test::MakeMetadata(kFormat, {});
    auto record = meridel_test::MakeRecord("01000000 02000000 2a00");
    const CipResult rc = Decode(kTwoFields, metadata.get(), record.get());
    EXPECT_NE(rc, cip::kBadTypeMask);
    EXPECT_FALSE(metadata->Contains(kWidth));
    EXPECT_FALSE(metadata->Contains(kHeight));
}

}  // namespace
}  // namespace policy_test
