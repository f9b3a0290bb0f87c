// Type acceptance of a value by a mask and the field type of a group's mask.
#include "policy/type_mask.h"

#include <gtest/gtest.h>

#include "support/builders.h"
#include "support/leak_check.h"
#include "tables/rule_record.h"

namespace policy_test {
namespace {

using namespace ipPolicyNs;
using ipHostNs::Value;

// Checks the two ways a type mask is read: whether it accepts the value held in a variant, and
// which single field type and element size it stands for. Scalar types and their array forms have
// separate bits, the array ones in the upper half. Both tests loop over a table, and SCOPED_TRACE
// names the row that failed.
class TypeMaskTest : public meridel_test::LeakCheckedTest {};

// A UInt16 array passes arrayOf(kTypeUInt16) but not kTypeUInt16, and a scalar does the reverse. A
// byte block is matched by kTypeBytes without arrayOf.
TEST_F(TypeMaskTest, AcceptsValueByBaseTypeAndArrayFlag) {
    struct Case {
        const char* name;
        Value value;
        std::uint32_t mask;
        bool accepted;
    };
    // The last row sets all 32 bits, so the empty value is refused for being empty and not for
    // want of a bit.
    const Case cases[] = {
        {"uint16 by its bit", Value::UInt16(1), kTypeUInt16, true},
        {"uint16 by a wider mask", Value::UInt16(1), kTypeUInt16 | kTypeUInt32, true},
        {"uint32 by uint16", Value::UInt32(1), kTypeUInt16, false},
        {"string", Value::String(u"a"), kTypeString, true},
        {"urational", Value::URational(1, 2), kTypeURational, true},
        {"srational is not urational", Value::SRational(1, 2), kTypeURational, false},
        {"double", Value::Double(1.5), kTypeDouble, true},
        {"scalar by array bit", Value::UInt16(1), arrayOf(kTypeUInt16), false},
        {"array by array bit", Value::Array(CipVT_UInt16, {1, 2}), arrayOf(kTypeUInt16), true},
        {"array by scalar bit", Value::Array(CipVT_UInt16, {1, 2}), kTypeUInt16, false},
        {"byte block", Value::Bytes({1, 2, 3}), kTypeBytes, true},
        {"byte block or interface", Value::Bytes({1}), kTypeBytes | kTypeInterface, true},
        {"empty value", Value(), 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto variant = meridel_test::MakeVariant();
        // If the variant could not be filled, the acceptance result would say nothing about the
        // row's value, so the test stops here.
        ASSERT_EQ(ipHostNs::AssignTo(variant.get(), c.value), 0);
        EXPECT_EQ(AcceptsValue(c.mask, variant.get()), c.accepted);
    }
}

// Acceptance may allow several types, but a field is stored as one: kTypeUInt16 | kTypeUInt32
// passes in the test above and is refused here.
TEST_F(TypeMaskTest, FieldTypeNeedsExactlyOneStorableBit) {
    struct Case {
        const char* name;
        std::uint32_t mask;
        bool valid;
        std::uint16_t type;
        std::uint32_t elementSize;
    };
    // The size is that of one element: 2 for a string's UTF-16 unit, 8 for each urational of an
    // array. With arrayOf(kTypeUInt8) | kTypeString the array half is taken and the string bit
    // ignored, giving a UInt8 array of element size 1.
    const Case cases[] = {
        {"uint8", kTypeUInt8, true, CipVT_UInt8, 1},
        {"uint16", kTypeUInt16, true, CipVT_UInt16, 2},
        {"uint32", kTypeUInt32, true, CipVT_UInt32, 4},
        {"uint64", kTypeUInt64, true, CipVT_UInt64, 8},
        {"int16", kTypeInt16, true, CipVT_Int16, 2},
        {"int32", kTypeInt32, true, CipVT_Int32, 4},
        {"float", kTypeFloat, true, CipVT_Float, 4},
        {"double", kTypeDouble, true, CipVT_Double, 8},
        {"urational", kTypeURational, true, CipVT_URational, 8},
        {"srational", kTypeSRational, true, CipVT_SRational, 8},
        {"string", kTypeString, true, CipVT_String, 2},
        {"undefined", kTypeUndefined, true, CipVT_Undefined, 1},
        {"byte block", kTypeBytes, true, CipVT_Undefined | CipVT_Array, 1},
        {"array of urationals", arrayOf(kTypeURational), true, CipVT_URational | CipVT_Array, 8},
        {"upper half wins", arrayOf(kTypeUInt8) | kTypeString, true, CipVT_UInt8 | CipVT_Array, 1},
        {"interface", kTypeInterface, false, 0, 0},
        {"two bits", kTypeUInt16 | kTypeUInt32, false, 0, 0},
        {"none", 0, false, 0, 0},
        {"bit 15", 0x8000, false, 0, 0},
        {"array of two", arrayOf(kTypeUInt16 | kTypeUInt32), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldType field{};
        ASSERT_EQ(FieldTypeOf(c.mask, &field), c.valid);
        // For a refused mask only the return value is checked; the zeros in those rows are never
        // compared.
        if (c.valid) {
            EXPECT_EQ(field.type, c.type);
            EXPECT_EQ(field.elementSize, c.elementSize);
        }
    }
}

}  // namespace
}  // namespace policy_test
