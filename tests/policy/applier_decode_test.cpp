// Decode walks over hand-built lists: field reads, writes to every source, callbacks, the
// record checks and the text-field reading.
#include <gtest/gtest.h>

#include "meridel/result_codes.h"
#include "policy/applier_fixture.h"

namespace policy_test {
namespace {

using ipHostNs::Value;
using meridel_test::MakeMetadata;
using meridel_test::MakeRecord;
using meridel_test::Utf16Hex;

TEST_F(ApplierTest, DecodeWritesFieldToEverySourceOfTheGroup) {
    constexpr RuleRecord list[] = {
        header(12),
        lengthField(),
        group(8, 2, kTypeUInt16, kDecode),
        source(kWidth, kTypeUInt16),
        source(kExifWidth, kTypeUInt16),
        source(kExifHeight, kTypeUInt16 | kTypeUInt32),
        endGroup(),
        group(10, 2, kTypeUInt16, kEncode),
        source(kHeight, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = MakeMetadata(kFormat);
    // Bytes 8 and 9 are 2a 00, little-endian 42, and that one value goes to each of the three
    // sources. The 7 at offset 10 belongs to a group marked for encode, so finding it in kHeight
    // would mean that the walk ignored the group's mode.
    auto record = MakeRecord("01 00 00 00 04 00 00 00 2a 00 07 00");
    EXPECT_EQ(Decode(list, metadata.get(), record.get()), cip::kOk);
    EXPECT_EQ(metadata->Find(kWidth), Value::UInt16(42));
    EXPECT_EQ(metadata->Find(kExifWidth), Value::UInt16(42));
    // This source would take UInt16 or UInt32. The value already fits, so it is stored as the
    // UInt16 it was read as.
    EXPECT_EQ(metadata->Find(kExifHeight), Value::UInt16(42));
    // The encode-only group takes no part.
    EXPECT_FALSE(metadata->Contains(kHeight));
}

// A source callback that returns kNotHandled skips its own write and lets the walk go on, kOk lets
// the field's value be written, and kHandled ends the whole walk and becomes the result of Decode.
// The fourth source would take the 5 but comes after the stop, so it stays unset.
TEST_F(ApplierTest, DecodeSourceCallbacksSteerTheWrites) {
    constexpr RuleRecord list[] = {
        header(10),
        lengthField(),
        group(8, 2, kTypeUInt16, kDecode),
        source(kWidth, kTypeUInt16, Returns<cip::kNotHandled>),
        source(kExifWidth, kTypeUInt16, Returns<cip::kOk>),
        source(kHeight, kTypeUInt16, Returns<cip::kHandled>),
        source(kExifHeight, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = MakeMetadata(kFormat);
    auto record = MakeRecord("01 00 00 00 02 00 00 00 05 00");
    EXPECT_EQ(Decode(list, metadata.get(), record.get()), cip::kHandled);
    EXPECT_FALSE(metadata->Contains(kWidth));
    EXPECT_EQ(metadata->Find(kExifWidth), Value::UInt16(5));
    EXPECT_FALSE(metadata->Contains(kHeight));
    EXPECT_FALSE(metadata->Contains(kExifHeight));
    ASSERT_EQ(Calls().size(), 3u);
    for (const CallbackCall& call : Calls()) {
        EXPECT_EQ(call.mode, ipRulesNs::kModeDecode);
        EXPECT_EQ(call.record, record.get());
        EXPECT_NE(call.value, nullptr);
        // The callbacks of one group are handed the same value object, not a fresh copy each.
        EXPECT_EQ(call.value, Calls()[0].value);
    }
}

// The return codes act differently for a group than for a source. kHandled skips this group only
// and the walk still ends in kOk, and kNotHandled means that the field is read as if there were no
// callback. The three fields hold 1, 2 and 3, so 99 in kWidth can come only from the callback.
TEST_F(ApplierTest, DecodeGroupCallbackReplacesOrSkipsTheFieldRead) {
    constexpr RuleRecord list[] = {
        header(14),
        lengthField(),
        // The callback's value stands in for the field.
        group(8, 2, kTypeUInt16, kDecode, SetsUInt16<99>),
        source(kWidth, kTypeUInt16),
        endGroup(),
        // Handled: the sources are skipped.
        group(10, 2, kTypeUInt16, kDecode, Returns<cip::kHandled>),
        source(kHeight, kTypeUInt16),
        endGroup(),
        // Not handled: the field is read as usual.
        group(12, 2, kTypeUInt16, kDecode, Returns<cip::kNotHandled>),
        source(kExifWidth, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = MakeMetadata(kFormat);
    auto record = MakeRecord("01 00 00 00 06 00 00 00 01 00 02 00 03 00");
    EXPECT_EQ(Decode(list, metadata.get(), record.get()), cip::kOk);
    EXPECT_EQ(metadata->Find(kWidth), Value::UInt16(99));
    EXPECT_FALSE(metadata->Contains(kHeight));
    EXPECT_EQ(metadata->Find(kExifWidth), Value::UInt16(3));
}

// Eight leading bytes and four of data make a record of 12, so a field at offset 12 starts exactly
// at its end. The group at offset 8 could be read, but the walk has stopped before it.
TEST_F(ApplierTest, DecodeFailsAtOnceWhenFieldStartsAtOrPastRecordEnd) {
    constexpr RuleRecord list[] = {
        header(12),
        lengthField(),
        group(12, 2, kTypeUInt16, kDecode),
        source(kWidth, kTypeUInt16),
        endGroup(),
        group(8, 2, kTypeUInt16, kDecode),
        source(kHeight, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = MakeMetadata(kFormat);
    auto record = MakeRecord("01 00 00 00 04 00 00 00 01 00 02 00");
    EXPECT_EQ(Decode(list, metadata.get(), record.get()), cip::kDecodeOffsetPastEnd);
    EXPECT_FALSE(metadata->Contains(kWidth));
    EXPECT_FALSE(metadata->Contains(kHeight));
}

TEST_F(ApplierTest, DecodeFailsAtOnceOnGroupMaskWithoutOneStorableType) {
    struct Case {
        const char* name;
        std::uint32_t mask;
    };
    // A field needs exactly one type that can be stored, since the mask tells how to read its
    // bytes. The last two cases apply the same rule to the upper half.
    const Case cases[] = {
        {"two types", kTypeUInt16 | kTypeUInt32},
        {"interface", kTypeInterface},
        {"no type", 0},
        {"array of interfaces", arrayOf(kTypeInterface)},
        {"array of two types", arrayOf(kTypeUInt8 | kTypeUInt16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source's mask has every bit set, so the refusal can only be due to the group's mask.
        const RuleRecord list[] = {
            header(10), lengthField(), group(8, 2, c.mask, kDecode), source(kWidth, 0xFFFFFFFFu),
            endGroup(), endList(),
        };
        auto metadata = MakeMetadata(kFormat);
        auto record = MakeRecord("01 00 00 00 02 00 00 00 01 00");
        EXPECT_EQ(Decode(list, metadata.get(), record.get()), cip::kBadTypeMask);
        EXPECT_FALSE(metadata->Contains(kWidth));
    }
}

TEST_F(ApplierTest, DecodeUsesUpperHalfOfMaskAsArrayField) {
    // Bits in both halves: only the upper half counts, so the field is an array of UInt16.
    constexpr RuleRecord list[] = {
        header(12),
        lengthField(),
        group(8, 4, arrayOf(kTypeUInt16) | kTypeString, kDecode),
        source(kWidth, arrayOf(kTypeUInt16)),
        endGroup(),
        endList(),
    };
    auto metadata = MakeMetadata(kFormat);
    // The field has four bytes and an element two, which gives two elements, 1 and 2.
    auto record = MakeRecord("01 00 00 00 04 00 00 00 01 00 02 00");
    EXPECT_EQ(Decode(list, metadata.get(), record.get()), cip::kOk);
    EXPECT_EQ(metadata->Find(kWidth), Value::Array(CipVT_UInt16, {1, 2}));
}

// A source's mask is a check, not a request to convert: UInt16(1) offered to a source that takes
// only strings is refused. The failure ends the walk, so the source after it is not written though
// it would accept the value.
TEST_F(ApplierTest, DecodeRefusesValueTheSourceDoesNotAccept) {
    constexpr RuleRecord list[] = {
        header(10),
        lengthField(),
        group(8, 2, kTypeUInt16, kDecode),
        source(kWidth, kTypeUInt16),
        source(kHeight, kTypeString),
        source(kExifWidth, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = MakeMetadata(kFormat);
    auto record = MakeRecord("01 00 00 00 02 00 00 00 01 00");
    EXPECT_EQ(Decode(list, metadata.get(), record.get()), cip::kBadTypeMask);
    // What was written before the failure stays written.
    EXPECT_EQ(metadata->Find(kWidth), Value::UInt16(1));
    EXPECT_FALSE(metadata->Contains(kHeight));
    EXPECT_FALSE(metadata->Contains(kExifWidth));
}

TEST_F(ApplierTest, DecodeFailsWhenRecordRefusesItsDataAddress) {
    constexpr RuleRecord list[] = {
        header(10), lengthField(), group(8, 2, kTypeUInt16, kDecode), source(kWidth, kTypeUInt16),
        endGroup(), endList(),
    };
    auto metadata = MakeMetadata(kFormat);
    auto record = MakeRecord("01 00 00 00 02 00 00 00 01 00");
    // List and bytes are well formed, with a UInt16 of 1 at offset 8, so only the refused address
    // can make the walk fail.
    record->RefuseDataAddress(true);
    EXPECT_EQ(Decode(list, metadata.get(), record.get()), cip::kDecodeNoDataAddress);
    EXPECT_FALSE(metadata->Contains(kWidth));
}

TEST_F(ApplierTest, DecodeReadsTextFieldToEndOfRecordWhateverItsSize) {
    // A text field declared with size 2 would otherwise keep only the first character.
    for (std::int64_t size : {0, 2}) {
        SCOPED_TRACE(size);
        const RuleRecord list[] = {
            header(10),
            lengthField(),
            group(8, size, kTypeString, kDecode),
            source(kArtist, kTypeString),
            endGroup(),
            endList(),
        };
        auto metadata = MakeMetadata(kFormat);
        // The length 0c is 12 bytes: five letters at two bytes each and two more for a terminator.
        // The text is read past its declared size of 0 or 2 and comes out without the terminator.
        auto record = MakeRecord("01 00 00 00 0c 00 00 00 " + Utf16Hex("Paris"));
        EXPECT_EQ(Decode(list, metadata.get(), record.get()), cip::kOk);
        EXPECT_EQ(metadata->Find(kArtist), Value::String(u"Paris"));
    }
}

// Having nothing to decode is neither a failure nor plain success: kNothingToDo tells the caller
// that no group applied and the metadata was left as it was.
TEST_F(ApplierTest, DecodeWithoutDecodeGroupReportsNothingToDo) {
    constexpr RuleRecord list[] = {
        header(10),
        lengthField(),
        group(8, 2, kTypeUInt16, kEncode | kRemove),
        source(kWidth, kTypeUInt16),
        endGroup(),
        endList(),
    };
    auto metadata = MakeMetadata(kFormat);
    auto record = MakeRecord("01 00 00 00 02 00 00 00 01 00");
    EXPECT_EQ(Decode(list, metadata.get(), record.get()), cip::kNothingToDo);
    EXPECT_TRUE(metadata->Properties().empty());
}

TEST_F(ApplierTest, DecodeRefusesNullArgumentsAndUnknownOperations) {
    constexpr RuleRecord list[] = {
        header(10), lengthField(), group(8, 2, kTypeUInt16, kDecode), source(kWidth, kTypeUInt16),
        endGroup(), endList(),
    };
    const DispatchEntry table[] = {entry(kOperation, exact(kFormat), list)};
    auto metadata = MakeMetadata(kFormat);
    auto other = MakeMetadata(0x205);
    auto record = MakeRecord("01 00 00 00 02 00 00 00 01 00");
    EXPECT_EQ(applier_.Decode(kOperation, table, 1, nullptr, record.get()), cip::kNullPointer);
    EXPECT_EQ(applier_.Decode(kOperation, table, 1, metadata.get(), nullptr), cip::kNullPointer);
    EXPECT_EQ(applier_.Decode(kOperation, nullptr, 1, metadata.get(), record.get()),
              cip::kNullPointer);
    // The operation is the same as in the calls before; it is the format 0x205 that the exact
    // entry does not match, so no list is chosen and nothing is decoded.
    EXPECT_EQ(applier_.Decode(kOperation, table, 1, other.get(), record.get()), cip::kNothingToDo);
    EXPECT_TRUE(metadata->Properties().empty());
    EXPECT_TRUE(other->Properties().empty());
}

}  // namespace
}  // namespace policy_test
