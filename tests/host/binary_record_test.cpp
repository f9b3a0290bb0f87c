// The binary record: little-endian element layout, growth, reads past the end and the data
// address that string references rely on.
#include <gtest/gtest.h>

#include <vector>

#include "meridel/result_codes.h"
#include "meridel_host/reference_host.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"

namespace {

using ipHostNs::Value;
using meridel_test::PrintTo;
using Bytes = std::vector<std::uint8_t>;

// Drives a single BinaryRecord through its typed, raw and sizing calls and compares the bytes it
// then holds. Each test gets a fresh empty record and one variant. Write fills the variant from a
// Value and hands it to the record, while Read has the record fill that same variant, so a read
// replaces whatever the last write left there. SetUp runs the base class first and TearDown runs
// it last, so both objects are created and released inside the base class's span.
class BinaryRecordTest : public meridel_test::LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        record_ = ipHostNs::CreateBinaryRecord();
        variant_ = ipHostNs::CreateHostVariant();
    }
    void TearDown() override {
        variant_->Release();
        record_->Release();
        LeakCheckedTest::TearDown();
    }

    // Only filling the variant is checked here. The record's own code goes back to the caller, so
    // a test can expect a refusal as well as a success.
    CipResult Write(std::uint64_t offset, const Value& value) {
        EXPECT_EQ(ipHostNs::AssignTo(variant_, value), cip::kOk);
        return record_->WriteValue(offset, variant_);
    }

    // The variant is cleared first so that a value left by Write cannot pass for one that was
    // read. Since success is expected here, tests of failing reads call ReadValues directly.
    Value Read(std::uint64_t offset, std::uint16_t type, std::uint32_t count) {
        static_cast<void>(variant_->Clear());
        EXPECT_EQ(record_->ReadValues(offset, type, count, variant_), cip::kOk);
        return ipHostNs::ValueOf(variant_);
    }

    ipHostNs::BinaryRecord* record_ = nullptr;
    CipVariant_i* variant_ = nullptr;
};

struct LayoutCase {
    const char* name;
    Value value;
    Bytes bytes;  // what WriteValue stores at offset 2
    // Counted in elements, not bytes. For text these are 16-bit units including the terminator:
    // u"ab" takes 3 units in 6 bytes, and the array of "a" and "bc" takes 2 + 3 = 5.
    std::uint32_t readCount;
};

class RecordLayout : public BinaryRecordTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RecordLayout, WritesLittleEndianAndReadsBack) {
    const LayoutCase& c = GetParam();
    // Starting at 2 instead of 0 makes the record fill a gap of its own, which a write at the
    // start would not show.
    ASSERT_EQ(Write(2, c.value), cip::kOk);
    Bytes expected = {0, 0};  // the record grew from nothing; the gap is zero
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(record_->Bytes(), expected);
    EXPECT_EQ(Read(2, c.value.type(), c.readCount), c.value);
}

// Rationals are stored denominator first: 22/10 gives 10 and then 22, each as four little-endian
// bytes. That is the layout of a 64-bit little-endian number with the numerator in its upper half.
INSTANTIATE_TEST_SUITE_P(
    Types, RecordLayout,
    ::testing::Values(
        LayoutCase{"UInt16", Value::UInt16(0x1234), {0x34, 0x12}, 1},
        LayoutCase{"Int16", Value::Int16(-2), {0xFE, 0xFF}, 1},
        LayoutCase{"UInt32", Value::UInt32(0x01020304), {4, 3, 2, 1}, 1},
        LayoutCase{"Float", Value::Float(1.0f), {0, 0, 0x80, 0x3F}, 1},
        LayoutCase{"URational", Value::URational(22, 10), {10, 0, 0, 0, 22, 0, 0, 0}, 1},
        LayoutCase{"SRational", Value::SRational(-1, 2), {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
        LayoutCase{"UInt16Array", Value::Array(CipVT_UInt16, {1, 2}), {1, 0, 2, 0}, 2},
        LayoutCase{"ByteBlock", Value::Bytes({0xFF, 0xD8}), {0xFF, 0xD8}, 2},
        LayoutCase{"String", Value::String(u"ab"), {'a', 0, 'b', 0, 0, 0}, 3},
        LayoutCase{"StringArray",
                   Value::StringArray({u"a", u"bc"}),
                   {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0},
                   5}),
    meridel_test::CaseName());

TEST_F(BinaryRecordTest, StringReadStopsAtTheFirstZeroOrTheCount) {
    const std::uint8_t units[] = {'G', 0, 'P', 0, 'S', 0, 0, 0, 'x', 0};
    // Five units in ten bytes: a count of 5 stops at the zero in the fourth unit and never reaches
    // 'x', while a count of 2 ends before any zero.
    ASSERT_EQ(record_->WriteBytes(0, units, sizeof units), cip::kOk);
    EXPECT_EQ(Read(0, CipVT_String, 5), Value::String(u"GPS"));
    EXPECT_EQ(Read(0, CipVT_String, 2), Value::String(u"GP"));
    static_cast<void>(variant_->Clear());
    // Six units need 12 bytes and the record has 10, so the read fails even though the text would
    // have ended earlier. The count has to fit as a whole. Only the low 16 bits, the reason, are
    // compared.
    EXPECT_EQ(record_->ReadValues(0, CipVT_String, 6, variant_) & 0xFFFF, 0x0013);
}

TEST_F(BinaryRecordTest, ReadsPastTheEndFailWithTheToleratedReason) {
    ASSERT_EQ(record_->SetSize(6), cip::kOk);
    std::uint32_t u32 = 0;
    std::uint16_t u16 = 0;
    float real = 0;
    // With six bytes, a 32-bit read at 2 ends exactly at the end and is allowed. At 3 it would
    // need a seventh byte, as would the 16-bit read at 5.
    EXPECT_EQ(record_->ReadUInt32(2, &u32), cip::kOk);
    EXPECT_EQ(record_->ReadUInt32(3, &u32) & 0xFFFF, 0x0013);
    EXPECT_EQ(record_->ReadUInt16(5, &u16) & 0xFFFF, 0x0013);
    // The largest offset plus four bytes wraps round to 3, so a bounds test that simply adds the
    // two would let this read through.
    EXPECT_EQ(record_->ReadFloat(0xFFFFFFFFFFFFFFFFULL, &real) & 0xFFFF, 0x0013);
    EXPECT_EQ(record_->ReadValues(4, CipVT_UInt16 | CipVT_Array, 2, variant_) & 0xFFFF, 0x0013);
    EXPECT_EQ(record_->ReadUInt32(0, nullptr), ipHostNs::kHostNullArgument);
}

TEST_F(BinaryRecordTest, InterfacesAndEmptyValuesCannotBeWritten) {
    CipUnknown_i* object = ipHostNs::CreateEditOptions(0);
    EXPECT_EQ(Write(0, Value::Interface(object)) & 0xFFFF, 0x0085);
    object->Release();
    EXPECT_EQ(Write(0, Value()) & 0xFFFF, 0x0085);
    // The record is empty here, yet the reason is the unsupported type and not the missing bytes,
    // so the type is judged before the range.
    EXPECT_EQ(record_->ReadValues(0, CipVT_Interface, 1, variant_) & 0xFFFF, 0x0085);
    EXPECT_TRUE(record_->Bytes().empty());
}

TEST_F(BinaryRecordTest, FieldWritesGrowTheRecord) {
    // Clearing a field at 4 in an empty record leaves 8 bytes, so the field is four bytes wide and
    // growth covers the gap before it.
    ASSERT_EQ(record_->ClearField(4, 0), cip::kOk);
    EXPECT_EQ(record_->GetSize(), 8u);
    ASSERT_EQ(record_->WriteUInt32(8, 0xAABBCCDD), cip::kOk);
    EXPECT_EQ(record_->Bytes(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA}));
    ASSERT_EQ(record_->SetSize(9), cip::kOk);
    EXPECT_EQ(record_->Bytes(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0xDD}));
}

TEST_F(BinaryRecordTest, WildOffsetsFailWithoutGrowing) {
    const std::uint8_t byte = 1;
    EXPECT_TRUE(CipFailed(record_->WriteBytes(0xFFFFFFFFFFFFFFF0ULL, &byte, 1)));
    EXPECT_TRUE(CipFailed(record_->WriteUInt32(std::uint64_t{1} << 40, 1)));
    EXPECT_TRUE(CipFailed(record_->SetSize(std::uint64_t{1} << 40)));
    EXPECT_TRUE(CipFailed(record_->ReserveCapacity(0xFFFFFFFFFFFFFFFFULL)));
    // None of the refused calls may leave a partly grown record behind.
    EXPECT_EQ(record_->GetSize(), 0u);
    EXPECT_EQ(record_->WriteBytes(0, nullptr, 1), ipHostNs::kHostNullArgument);
}

TEST_F(BinaryRecordTest, ReservedStorageDoesNotMoveWhileTheRecordGrows) {
    ASSERT_EQ(record_->ReserveCapacity(4096), cip::kOk);
    std::uint64_t before = 0;
    ASSERT_EQ(record_->GetDataAddress(&before, nullptr), cip::kOk);
    ASSERT_EQ(record_->SetSize(100), cip::kOk);
    // The text takes 1001 units with its terminator, or 2002 bytes, and ends at 2102, inside the
    // 4096 reserved. Growth within the reservation must keep the address, or references already
    // handed out would dangle.
    ASSERT_EQ(Write(100, Value::String(std::u16string(1000, u'x'))), cip::kOk);
    std::uint64_t after = 0;
    std::uint64_t unused = 7;
    ASSERT_EQ(record_->GetDataAddress(&after, &unused), cip::kOk);
    EXPECT_EQ(before, after);
    EXPECT_EQ(after, reinterpret_cast<std::uintptr_t>(record_->Bytes().data()));
    // A text written into the record can be read at its reference, as the XMP records do.
    EXPECT_EQ(*reinterpret_cast<const char16_t*>(after + 100), u'x');

    record_->RefuseDataAddress(true);
    EXPECT_TRUE(CipFailed(record_->GetDataAddress(&after, nullptr)));
    // The refusal is still switched on, so this shows that a null result pointer is reported ahead
    // of it.
    EXPECT_EQ(record_->GetDataAddress(nullptr, nullptr), ipHostNs::kHostNullArgument);
}

}  // namespace
