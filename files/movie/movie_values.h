// Conversions between the metadata object's values and the typed forms movie boxes store:
// integers, floats and text, so that a value keeps the type its box had.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meridel_host/value.h"

namespace ipFilesNs::movie {

// The first element as an integer (floats rounded toward zero, text parsed), if it is one.
std::optional<std::int64_t> IntegerOf(const ipHostNs::Value& value);
// The first element as a number (text parsed in full).
std::optional<double> NumberOf(const ipHostNs::Value& value);
// Text as it is, numbers in their shortest exact decimal form ("4", "4.5").
std::optional<std::u16string> TextOf(const ipHostNs::Value& value);
// The bytes of a byte array (any numeric array narrowed to bytes).
std::optional<std::vector<std::uint8_t>> BytesOf(const ipHostNs::Value& value);

// Whether two values say the same: equal, or the same number or text in different types (a
// rating written as text "4.5" and read back is the float 4.5 it was set as).
bool SameMeaning(const ipHostNs::Value& a, const ipHostNs::Value& b);

// Big-endian well-known data types of QuickTime metadata items.
enum DataType : std::uint32_t {
    kDataBinary = 0,
    kDataUtf8 = 1,
    kDataUtf16 = 2,
    kDataSigned = 21,
    kDataUnsigned = 22,
    kDataFloat32 = 23,
    kDataFloat64 = 24,
};

// A data atom's value (type and bytes) as a metadata value.
ipHostNs::Value DecodeItem(std::uint32_t dataType, const std::vector<std::uint8_t>& bytes);
// A metadata value as bytes of the given data type (the width of a stored integer kept where
// given); nullopt when the value cannot be held in that type.
std::optional<std::vector<std::uint8_t>> EncodeItem(std::uint32_t dataType,
                                                    const ipHostNs::Value& value,
                                                    std::size_t oldWidth);
// The data type a new item takes for a value.
std::uint32_t DataTypeFor(const ipHostNs::Value& value);

}  // namespace ipFilesNs::movie
