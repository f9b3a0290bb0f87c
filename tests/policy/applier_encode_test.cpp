// Encode walks over hand-built lists: source order, type checks, callbacks, tolerated failures,
// aborts and the finished record.
#include <gtest/gtest.h>

#include "meridel/result_codes.h"
#include "policy/applier_fixture.h"

namespace policy_test {
namespace {

using ipHostNs::Value;
using meridel_test::HexOf;
using meridel_test::MakeMetadata;
using meridel_test::MakeRecord;

// Width from IFD0 or, failing that, the EXIF pixel width (which may be 32-bit); height from IFD0.
constexpr RuleRecord kSize[] = {
    header(12),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
    source(kWidth, kTypeUInt16),
    source(kExifWidth, kTypeUInt16 | kTypeUInt32),
    endGroup(),
    group(10, 2, kTypeUInt16, kEncode),
    source(kHeight, kTypeUInt16),
    endGroup(),
    endList(),
};

// The expected bytes show the finished layout: a 4-byte flag set to 1, a 4-byte little-endian
// length that leaves out those first eight bytes, then the fields. With header(12) the length is
// 12 - 8 = 4. In the first row width 640 is 0x0280, stored as 80 02, and height 480 is 0x01E0,
// stored as e0 01.
TEST_F(ApplierTest, EncodeTakesFirstPresentSourceAndFinishesRecord) {
    struct Case {
        const char* name;
        std::vector<meridel_test::Property> properties;
        const char* bytes;
    };
    // The first row gives the EXIF width the value 1, so a walk that let a later source overwrite
    // an earlier one would store 01 00 and fail the comparison. The second row leaves out the IFD0
    // width, which makes the walk go on to the EXIF source.
    const Case cases[] = {
        {"first source",
         {{kWidth, Value::UInt16(640)},
          {kExifWidth, Value::UInt16(1)},
          {kHeight, Value::UInt16(480)}},
         "01 00 00 00 04 00 00 00 80 02 e0 01"},
        {"fallback after absent source",
         {{kExifWidth, Value::UInt16(320)}, {kHeight, Value::UInt16(200)}},
         "01 00 00 00 04 00 00 00 40 01 c8 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto metadata = MakeMetadata(kFormat, c.properties);
        // The record starts longer than the 12-byte header and full of ff, so a match proves both
        // that the walk cuts it to the header size and that no old byte survives in the result.
        auto record = MakeRecord("ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff");
        EXPECT_EQ(Encode(kSize, metadata.get(), record.get()), cip::kOk);
        EXPECT_EQ(HexOf(record->Bytes()), c.bytes);
    }
}

// Two masks apply in turn: the source's, which says what may be read, and the group's, which says
// what the field can hold. 70000 is above 65535, so storing it in two bytes would lose its high
// part; the walk refuses the type instead of truncating.
TEST_F(ApplierTest, EncodeRefusesValueTheGroupDoesNotAccept) {
    // The 32-bit width passes the source's mask but not the 16-bit field; the walk aborts even
    // though the height source would fit.
    auto metadata =
        MakeMetadata(kFormat, {{kExifWidth, Value::UInt32(70000)}, {kHeight, Value::UInt16(5)}});
    auto record = MakeRecord();
    EXPECT_EQ(Encode(kSize, metadata.get(), record.get()), cip::kEncodeTypeRefused);
    // All twelve bytes are zero: the record has already been given its header size, the flag and
    // length are not filled in on an abort, and the height 5 never reaches offset 10.
    EXPECT_EQ(HexOf(record->Bytes()), "00 00 00 00 00 00 00 00 00 00 00 00");
}

// A value of the wrong type is treated differently from an absent one. Absence lets the next
// source try, while a present value outside the source's mask ends the walk, even though the EXIF
// width 3 would have fitted this field.
TEST_F(ApplierTest, EncodeRefusesValueTheSourceDoesNotAccept) {
    // A text where the source takes only numbers aborts at once; the later source is not tried.
    auto metadata = MakeMetadata(kFormat, {{kWidth, Value::String(u"wide")},
                                           {kExifWidth, Value::UInt16(3)},
                                           {kHeight, Value::UInt16(5)}});
    auto record = MakeRecord();
    EXPECT_EQ(Encode(kSize, metadata.get(), record.get()), cip::kEncodeTypeRefused);
    EXPECT_EQ(HexOf(record->Bytes()), "00 00 00 00 00 00 00 00 00 00 00 00");
}

// Here the width and its EXIF fallback are both missing, so the first group ends with the absence
// as its last result. The height is present only to show that the second group is not reached.
TEST_F(ApplierTest, EncodeAbortsAtEndOfGroupWhenNoSourceIsPresent) {
    // The absence is tolerated source by source, but a group that ends on it aborts the walk:
    // the record keeps its header size, a zero flag and a zero length.
    auto metadata = MakeMetadata(kFormat, {{kHeight, Value::UInt16(5)}});
    auto record = MakeRecord();
    const CipResult rc = Encode(kSize, metadata.get(), record.get());
    EXPECT_TRUE(CipFailed(rc));
    // Only the failure state and the low 16 bits are compared, so the test does not depend on the
    // upper bits of the absence code.
    EXPECT_EQ(static_cast<std::uint32_t>(rc) & 0xFFFF, 0x0081u);
    EXPECT_EQ(HexOf(record->Bytes()), "00 00 00 00 00 00 00 00 00 00 00 00");
}

// The group's own callback cuts the record to 2 bytes before failing, yet 10 bytes are expected
// afterwards. The abort path therefore has to restore the header size itself and cannot rely on
// the size set when the walk began.
TEST_F(ApplierTest, EncodeAbortLeavesRecordAtLeastHeaderSized) {
    constexpr RuleRecord list[] = {
        header(10), lengthField(), group(8, 2, kTypeUInt16, kEncode, ShrinksRecordAndFails),
        endGroup(), endList(),
    };
    auto metadata = MakeMetadata(kFormat);
    auto record = MakeRecord();
    EXPECT_EQ(Encode(list, metadata.get(), record.get()), cip::kRuleMissing);
    EXPECT_EQ(HexOf(record->Bytes()), "00 00 00 00 00 00 00 00 00 00");
}

// Each group covers one callback answer. At offset 8 the width 7 is passed over and the height 9
// is stored; at offset 10 the handled answer keeps the height out, leaving 00 00; at offset 12 the
// supplied 0x0102 is stored as 02 01. The length is 14 - 8 = 6.
TEST_F(ApplierTest, EncodeSourceCallbacksSteerTheGroup) {
    // Not handled: the source's value is read but passed over. Handled: the rest of the group
    // is skipped and nothing is written. A callback may also supply the value itself.
    constexpr RuleRecord list[] = {
        header(14),
        lengthField(),
        group(8, 2, kTypeUInt16, kEncode),
        source(kWidth, kTypeUInt16, Returns<cip::kNotHandled>),
        source(kHeight, kTypeUInt16),
        endGroup(),
        group(10, 2, kTypeUInt16, kEncode),
        source(nullptr, kTypeUInt16, Returns<cip::kHandled>),
        source(kHeight, kTypeUInt16),
        endGroup(),
        group(12, 2, kTypeUInt16, kEncode),
        source(nullptr, kTypeUInt16, SetsUInt16<0x0102>),
        endGroup(),
        endList(),
    };
    auto metadata =
        MakeMetadata(kFormat, {{kWidth, Value::UInt16(7)}, {kHeight, Value::UInt16(9)}});
    auto record = MakeRecord();
    EXPECT_EQ(Encode(list, metadata.get(), record.get()), cip::kOk);
    EXPECT_EQ(HexOf(record->Bytes()), "01 00 00 00 06 00 00 00 09 00 00 00 02 01");
    // Only the three sources with a callback log a call; plain sources leave no entry. The
    // assertion stops the test on a wrong count, which also guards the access to the first call
    // below.
    ASSERT_EQ(Calls().size(), 3u);
    for (const CallbackCall& call : Calls()) {
        EXPECT_EQ(call.mode, ipRulesNs::kModeEncode);
        EXPECT_EQ(call.record, record.get());
        // One scratch value serves the whole walk.
        EXPECT_NE(call.value, nullptr);
        EXPECT_EQ(call.value, Calls()[0].value);
    }
}

// A group callback runs before the group's sources, so a handled answer leaves the field at offset
// 10 zero although the height 9 is available. It does not abort: the width 7 from the earlier
// group stays, and the flag and length are still filled in.
TEST_F(ApplierTest, EncodeGroupCallbackHandledSkipsSourcesAndIsReturned) {
    constexpr RuleRecord list[] = {
        header(12),
        lengthField(),
        group(8, 2, kTypeUInt16, kEncode),
        source(kWidth, kTypeUInt16),
        endGroup(),
        group(10, 2, kTypeUInt16, kEncode, Returns<cip::kHandled>),
        source(kHeight, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata =
        MakeMetadata(kFormat, {{kWidth, Value::UInt16(7)}, {kHeight, Value::UInt16(9)}});
    auto record = MakeRecord();
    // The walk returns its last step's code; the policy object maps it to 0.
    EXPECT_EQ(Encode(list, metadata.get(), record.get()), cip::kHandled);
    EXPECT_EQ(HexOf(record->Bytes()), "01 00 00 00 04 00 00 00 07 00 00 00");
}

// A source that fails with the row's code, then a source that fills the field.
template <CipResult kCode>
constexpr RuleRecord kFailsThenFills[] = {
    header(10),
    lengthField(),
    group(8, 2, kTypeUInt16, kEncode),
    source(nullptr, kTypeUInt16, Returns<kCode>),
    source(kWidth, kTypeUInt16),
    endGroup(),
    endList(),
};

// The rows mark the edges of the tolerance rule. A failure is passed over when its low 16 bits are
// 0x0081, 0x0082 or 0x0013, or when bits 15-8 are 0x0B whatever the low byte. 0x80000A81 shows
// that the whole low word counts: it ends in 81, but its low word is 0x0A81, so it aborts.
TEST_F(ApplierTest, EncodeGoesOnAfterToleratedFailureOnly) {
    struct Case {
        const char* name;
        const RuleRecord* list;
        bool tolerated;
        // This is the code the scripted source returns. In the rows that are not tolerated it is
        // also the expected result of the walk, which must hand it back unchanged.
        CipResult code;
    };
    const Case cases[] = {
        {"absent value 0x0081", kFailsThenFills<cip::kValueAbsent>, true, cip::kValueAbsent},
        {"out of range 0x0013", kFailsThenFills<cip::kOutOfRange>, true, cip::kOutOfRange},
        {"host reason 0x0082", kFailsThenFills<ipHostNs::kHostInvalidPath>, true,
         ipHostNs::kHostInvalidPath},
        {"bits 15-8 0x0B", kFailsThenFills<cip::code(0x80000B42)>, true, cip::code(0x80000B42)},
        {"bits 15-8 0x0B, error class", kFailsThenFills<cip::code(0xC0230B00)>, true,
         cip::code(0xC0230B00)},
        {"reason 0x0083", kFailsThenFills<cip::code(0x80000083)>, false, cip::code(0x80000083)},
        {"0x0081 only in the low byte", kFailsThenFills<cip::code(0x80000A81)>, false,
         cip::code(0x80000A81)},
        {"rule not applicable", kFailsThenFills<cip::kRuleNotApplicable>, false,
         cip::kRuleNotApplicable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto metadata = MakeMetadata(kFormat, {{kWidth, Value::UInt16(0x0304)}});
        auto record = MakeRecord();
        const CipResult rc = Encode(c.list, metadata.get(), record.get());
        // After a tolerated failure the second source succeeds, and its result replaces the
        // failure, so the walk reports success. 0x0304 is stored low byte first as 04 03.
        if (c.tolerated) {
            EXPECT_EQ(rc, cip::kOk);
            EXPECT_EQ(HexOf(record->Bytes()), "01 00 00 00 02 00 00 00 04 03");
        } else {
            // The width source would succeed if it were tried, so the zero field and zero flag
            // prove that the walk stopped at the first source.
            EXPECT_EQ(rc, c.code);
            EXPECT_EQ(HexOf(record->Bytes()), "00 00 00 00 00 00 00 00 00 00");
        }
    }
}

// The flag and the length 10 - 8 = 2 are written although no group takes part in encoding, and the
// field stays zero. The result alone therefore does not tell a caller whether the record was
// changed.
TEST_F(ApplierTest, EncodeWithoutEncodeGroupFinishesRecordButReportsNothingToDo) {
    constexpr RuleRecord list[] = {
        header(10),
        lengthField(),
        group(8, 2, kTypeUInt16, kDecode | kRemove),
        source(kWidth, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = MakeMetadata(kFormat, {{kWidth, Value::UInt16(7)}});
    auto record = MakeRecord();
    EXPECT_EQ(Encode(list, metadata.get(), record.get()), cip::kNothingToDo);
    EXPECT_EQ(HexOf(record->Bytes()), "01 00 00 00 02 00 00 00 00 00");
}

// Opcodes 0 and 6 carry the encode mode and a failing callback, so treating either as a group
// would abort the walk. Opcode 9 has no callback and names the width path, and the stored 07 00
// shows that it was read as a source.
TEST_F(ApplierTest, EncodePassesOverUnsupportedOpcodesAndReadsHigherOnesAsSources) {
    constexpr RuleRecord list[] = {
        header(10),
        lengthField(),
        {0, kTypeUInt16, kEncode, 0, 8, 2, nullptr, Returns<cip::kRuleMissing>},
        {6, kTypeUInt16, kEncode, 0, 8, 2, nullptr, Returns<cip::kRuleMissing>},
        group(8, 2, kTypeUInt16, kEncode),
        {9, kTypeUInt16, 0, 0, 0, 0, kWidth, nullptr},
        endGroup(),
        endList(),
    };
    auto metadata = MakeMetadata(kFormat, {{kWidth, Value::UInt16(7)}});
    auto record = MakeRecord();
    EXPECT_EQ(Encode(list, metadata.get(), record.get()), cip::kOk);
    EXPECT_EQ(HexOf(record->Bytes()), "01 00 00 00 02 00 00 00 07 00");
    // The failing callbacks log every call, so an empty log proves that the two unsupported
    // entries were skipped without being run.
    EXPECT_TRUE(Calls().empty());
}

// These calls go straight to the applier because the fixture's helper always builds a valid table
// for its own operation. The record holds two bytes, shorter than the 12-byte header, so finding
// them unchanged shows that each refusal comes before any resizing.
TEST_F(ApplierTest, EncodeRefusesNullArgumentsAndUnknownOperations) {
    auto metadata = MakeMetadata(kFormat, {{kWidth, Value::UInt16(7)}});
    auto record = MakeRecord("aa bb");
    const DispatchEntry table[] = {entry(kOperation, anyFormat(), kSize)};
    EXPECT_EQ(applier_.Encode(kOperation, table, 1, nullptr, record.get()), cip::kNullPointer);
    EXPECT_EQ(applier_.Encode(kOperation, table, 1, metadata.get(), nullptr), cip::kNullPointer);
    EXPECT_EQ(applier_.Encode(kOperation, nullptr, 1, metadata.get(), record.get()),
              cip::kNullPointer);
    EXPECT_EQ(applier_.Encode(kOperation + 1, table, 1, metadata.get(), record.get()),
              cip::kNothingToDo);
    EXPECT_EQ(HexOf(record->Bytes()), "aa bb");
}

}  // namespace
}  // namespace policy_test
