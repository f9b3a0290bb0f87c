// Every variant type once: its name as the setters spell it, the C++ type of one item and the
// field of the variant record that holds a scalar. Code over all the types (copying a variant,
// for one) is generated from this list, so a type cannot be left out of one place.
#pragma once

// X(Name, ItemType, field) for each type; CipVT_##Name is its code, Set##Name and
// Set##Name##Array its setters.
#define MERIDEL_VARIANT_TYPES(X)        \
    X(Interface, CipUnknown_i*, object) \
    X(Double, double, f64)              \
    X(Float, float, f32)                \
    X(SRational, std::int64_t, i64)     \
    X(Int32, std::int32_t, i32)         \
    X(Int16, std::int16_t, i16)         \
    X(Int8, std::int8_t, i8)            \
    X(URational, std::uint64_t, u64)    \
    X(UInt32, std::uint32_t, u32)       \
    X(UInt16, std::uint16_t, u16)       \
    X(String, const char16_t*, text)    \
    X(UInt8, std::uint8_t, u8)          \
    X(Int64, std::int64_t, i64)         \
    X(UInt64, std::uint64_t, u64)       \
    X(Undefined, std::uint8_t, u8)
