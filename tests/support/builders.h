// Fixture builders shared by the test folders: host metadata objects from path/value pairs,
// binary records from hex text, and readable forms of record bytes, UTF-16 text and host values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "meridel/com_ptr.h"
#include "meridel_host/reference_host.h"
#include "meridel_host/value.h"

namespace meridel_test {

// The host value, as every test that uses these builders writes it.
using ipHostNs::Value;

using MetadataRef = ipCOMNs::ComPtr<ipHostNs::MetadataObject>;
using RecordRef = ipCOMNs::ComPtr<ipHostNs::BinaryRecord>;
using VariantRef = ipCOMNs::ComPtr<CipVariant_i>;

struct Property {
    std::u16string path;
    ipHostNs::Value value;
};

// A host metadata object of the format and sub-key holding the properties; a property the host
// refuses fails the current test.
MetadataRef MakeMetadata(std::uint32_t format, std::initializer_list<Property> properties = {},
                         std::uint32_t subKey = 0);
MetadataRef MakeMetadata(std::uint32_t format, const std::vector<Property>& properties,
                         std::uint32_t subKey = 0);

// "01 00 0a ff" (whitespace ignored, two hex digits a byte) to bytes; bad text fails the test.
std::vector<std::uint8_t> BytesFromHex(std::string_view hex);
// Bytes as "01 00 0a ff".
std::string HexOf(const std::vector<std::uint8_t>& bytes);

// Little-endian numbers of record bytes, for expectations; 0xDEADBEEF where the bytes end first.
std::uint32_t U16At(const std::vector<std::uint8_t>& bytes, std::size_t at);
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at);

// A host binary record holding the bytes of the hex text (empty by default), or the bytes.
RecordRef MakeRecord(std::string_view hex = {});
RecordRef RecordHolding(const std::vector<std::uint8_t>& bytes);

// A new empty host variant.
VariantRef MakeVariant();

// ASCII text as UTF-16, and UTF-16 as ASCII (other units as \uXXXX) for messages.
std::u16string U16(std::string_view ascii);
std::string Narrow(std::u16string_view text);

// UTF-16 little-endian bytes of the text with its terminating 0 unit, as hex.
std::string Utf16Hex(std::string_view ascii);

}  // namespace meridel_test

namespace ipHostNs {
// Host values in failure messages as their description, not their bytes.
inline void PrintTo(const Value& value, std::ostream* out) {
    *out << value.describe();
}
}  // namespace ipHostNs
