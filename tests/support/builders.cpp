/*
 * Builds host objects and byte vectors from short literals, and turns bytes and UTF-16 back into
 * text for failure messages. Hex text passes through BytesFromHex and RecordHolding to become a
 * record, while Utf16Hex goes the other way through HexOf. Bad input is reported as a non-fatal
 * gtest failure and the function still returns what it has built, so the calling test runs on.
 */
#include "support/builders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

namespace meridel_test {

MetadataRef MakeMetadata(std::uint32_t format, std::initializer_list<Property> properties,
                         std::uint32_t subKey) {
    // The explicit vector selects the other overload; passing the list itself would call this
    // function again without end.
    return MakeMetadata(format, std::vector<Property>(properties), subKey);
}

MetadataRef MakeMetadata(std::uint32_t format, const std::vector<Property>& properties,
                         std::uint32_t subKey) {
    MetadataRef metadata = MetadataRef::Adopt(ipHostNs::CreateMetadataObject(format, subKey));
    for (const Property& p : properties) {
        EXPECT_TRUE(metadata->Put(p.path, p.value)) << "host refused " << Narrow(p.path);
    }
    return metadata;
}

std::vector<std::uint8_t> BytesFromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    // The pending first digit of a pair, or -1 when none is waiting. Whitespace does not reset it,
    // so "0 a" gives the single byte 10.
    int high = -1;
    for (char c : hex) {
        // The cast matters because the character classification functions are undefined for
        // negative char values.
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            ADD_FAILURE() << "not a hex digit: '" << c << "' in \"" << hex << "\"";
            return bytes;
        }
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) ADD_FAILURE() << "odd number of hex digits in \"" << hex << "\"";
    return bytes;
}

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char buffer[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        if (i != 0) text += ' ';
        text += buffer;
    }
    return text;
}

std::uint32_t U16At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // The marker is wider than 16 bits, so it can't equal a number really read here.
    if (at + 2 > bytes.size()) return 0xDEADBEEF;
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) return 0xDEADBEEF;
    // The top byte is widened to unsigned before its shift, because 0x80 or more moved up 24 bits
    // would not fit a signed int.
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

RecordRef MakeRecord(std::string_view hex) {
    return RecordHolding(BytesFromHex(hex));
}

RecordRef RecordHolding(const std::vector<std::uint8_t>& bytes) {
    RecordRef record = RecordRef::Adopt(ipHostNs::CreateBinaryRecord());
    // For no bytes Assign is not called, and the record stays as the host created it.
    if (!bytes.empty()) record->Assign(bytes);
    return record;
}

VariantRef MakeVariant() {
    return VariantRef::Adopt(ipHostNs::CreateHostVariant());
}

std::u16string U16(std::string_view ascii) {
    std::u16string text;
    // Going through unsigned char avoids sign extension: byte 0xE9 becomes unit 0x00E9, not
    // 0xFFE9.
    for (char c : ascii)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return text;
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    // An escape takes six characters and a terminator, which fits in eight. A surrogate pair comes
    // out as two escapes.
    char buffer[8];
    for (char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            out.push_back(static_cast<char>(unit));
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
            out += buffer;
        }
    }
    return out;
}

// "AB" gives "41 00 42 00 00 00".
std::string Utf16Hex(std::string_view ascii) {
    std::vector<std::uint8_t> bytes;
    for (char c : ascii) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return HexOf(bytes);
}

}  // namespace meridel_test
