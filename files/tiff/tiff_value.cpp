/*
 * Turns host values into the bytes of a TIFF field and back, holding no state between calls.
 * Encode refuses a value unless Converts agrees, which tests first the kind (Fits) and then the
 * range (InRange), so the byte-writing code below that gate can drop high bytes without checking
 * again. Numbers travel as 64-bit patterns: signed integers sign-extended, a float in the low 32
 * bits, a rational as two 32-bit halves with the numerator on top. DecodeValue builds the same
 * patterns from raw bytes, so a decoded value can go straight back into Encode.
 */
#include "tiff/tiff_value.h"

#include <cstring>
#include <string>

#include "meridel_host/utf.h"
#include "tiff/tiff_structure.h"

namespace ipFilesNs::tiff {
namespace {

using ipHostNs::Value;

// Builds a number from n bytes by giving each its own shift: the bytes 01 02 yield 0x0102 when be
// is set and 0x0201 when not. There is no bounds check here, so at + n must lie within b.
std::uint64_t ReadBits(std::span<const std::uint8_t> b, std::size_t at, unsigned n, bool be) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v |= std::uint64_t{b[at + i]} << (8 * (be ? n - 1 - i : i));
    return v;
}

bool IsIntegerBase(std::uint16_t b) {
    return b == CipVT_UInt8 || b == CipVT_Int8 || b == CipVT_UInt16 || b == CipVT_Int16 ||
           b == CipVT_UInt32 || b == CipVT_Int32 || b == CipVT_UInt64 || b == CipVT_Int64;
}

bool IsSignedBase(std::uint16_t b) {
    return b == CipVT_Int8 || b == CipVT_Int16 || b == CipVT_Int32 || b == CipVT_Int64;
}

// Compares kinds only and leaves magnitudes to InRange. Integers never match the float or rational
// types, nor the other way round, because that would change what the number means. Types not
// listed are refused.
bool Fits(const Value& v, std::uint16_t type) {
    const std::uint16_t b = v.baseType();
    switch (type) {
        case 2:
            return b == CipVT_String;
        case 7:
            return b == CipVT_Undefined || b == CipVT_UInt8 || b == CipVT_Int8;
        case 1:
            return IsIntegerBase(b) || b == CipVT_Undefined;
        case 3:
        case 4:
        case 6:
        case 8:
        case 9:
        case 13:
            return IsIntegerBase(b);
        case 5:
        case 10:
            return b == CipVT_URational || b == CipVT_SRational;
        case 11:
        case 12:
            return b == CipVT_Float || b == CipVT_Double;
        default:
            return false;
    }
}

// Compares each number with the limits of the target type. Int16 -1 fails for type 3 because -1 is
// below 0, and UInt16 40000 fails for type 8 because it is above 32767. Unsigned sources are
// tested against hi alone, since lo is never above 0.
bool InRange(const Value& v, std::uint16_t type) {
    std::int64_t lo = 0, hi = 0;
    switch (type) {
        case 1:
            hi = 0xFF;
            break;
        case 6:
            lo = -0x80;
            hi = 0x7F;
            break;
        case 3:
            hi = 0xFFFF;
            break;
        case 8:
            lo = -0x8000;
            hi = 0x7FFF;
            break;
        case 4:
        case 13:
            hi = 0xFFFFFFFFll;
            break;
        case 9:
            lo = -0x80000000ll;
            hi = 0x7FFFFFFFll;
            break;
        case 5:
        case 10: {
            // Between the signed and unsigned kind both halves must mean the same number.
            if (v.baseType() == (type == 10 ? CipVT_SRational : CipVT_URational)) return true;
            // Bit 63 is the top bit of the numerator and bit 31 that of the denominator. A half
            // with its top bit set is negative in one kind and 2147483648 or more in the other, so
            // such a pair cannot change kind.
            for (std::uint64_t bits : v.numbers())
                if ((bits >> 63) != 0 || ((bits >> 31) & 1) != 0) return false;
            return true;
        }
        default:
            return true;
    }
    if (!IsIntegerBase(v.baseType())) return true;  // bytes stored as bytes
    const bool sign = IsSignedBase(v.baseType());
    // The cast matters for signed sources: -1 is stored as all ones and would look like a huge
    // number if compared unsigned.
    for (std::uint64_t bits : v.numbers())
        if (sign ? static_cast<std::int64_t>(bits) < lo || static_cast<std::int64_t>(bits) > hi
                 : bits > static_cast<std::uint64_t>(hi))
            return false;
    return true;
}

// The reverse of ReadBits: appends the low n bytes of v and drops the rest. A sign-extended -1
// with n = 2 therefore becomes FF FF, the correct 16-bit form.
void Put(std::vector<std::uint8_t>* out, std::uint64_t v, unsigned n, bool be) {
    for (unsigned i = 0; i < n; ++i)
        out->push_back(static_cast<std::uint8_t>(v >> (8 * (be ? n - 1 - i : i))));
}

// Reinterprets a stored pattern as the number it represents. The memcpy copies bits, whereas a
// plain cast would convert the pattern as if it were an integer.
double AsDouble(std::uint16_t base, std::uint64_t bits) {
    if (base == CipVT_Float) {
        float f;
        auto w = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        // Joins a surrogate pair into one code point, and ++i consumes the second unit so that it
        // is not encoded again. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below
        // as F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

bool Converts(const Value& v, std::uint16_t type) {
    return Fits(v, type) && InRange(v, type);
}

// The 64-bit integers map to the 32-bit types 4 and 9, as classic TIFF has no wider integer. The
// choice ignores magnitude, so Encode can still refuse the result: a UInt64 of 5000000000 gets
// type 4 and then fails InRange.
std::uint16_t NaturalType(const Value& v) {
    switch (v.baseType()) {
        case CipVT_String:
            return 2;
        case CipVT_UInt8:
            return 1;
        case CipVT_Int8:
            return 6;
        case CipVT_UInt16:
            return 3;
        case CipVT_Int16:
            return 8;
        case CipVT_UInt32:
        case CipVT_UInt64:
            return 4;
        case CipVT_Int32:
        case CipVT_Int64:
            return 9;
        case CipVT_URational:
            return 5;
        case CipVT_SRational:
            return 10;
        case CipVT_Float:
            return 11;
        case CipVT_Double:
            return 12;
        default:
            return 7;
    }
}

Status Encode(const Value& v, std::uint16_t type, bool be, FieldValue* out) {
    *out = FieldValue{};
    out->type = type;
    // Everything after this test relies on it: the type has a known size and the value has a
    // matching kind and range. On failure out carries the type but no bytes and a count of 0.
    if (TypeSize(type) == 0 || !Converts(v, type))
        return Status::Error("the value (" + v.describe() + ") does not convert without loss to " +
                             "TIFF type " + std::to_string(type));
    // The count of a text field is in bytes and includes the closing NUL, so "abc" gives 4. A
    // value without strings is stored as a lone NUL with count 1.
    if (type == 2) {
        std::string text = v.strings().empty() ? std::string() : Utf8(v.strings()[0]);
        out->bytes.assign(text.begin(), text.end());
        out->bytes.push_back(0);
        out->count = static_cast<std::uint32_t>(out->bytes.size());
        return Status::Ok();
    }
    // Fits lets this kind through only for types 1 and 7, whose items are one byte wide, so the
    // byte total is also the item count and byte order plays no part.
    if (v.baseType() == CipVT_Undefined) {
        out->bytes = v.bytes();
        out->count = static_cast<std::uint32_t>(out->bytes.size());
        return Status::Ok();
    }
    const unsigned width = TypeSize(type);
    const std::uint16_t base = v.baseType();
    for (std::uint64_t bits : v.numbers()) {
        switch (type) {
            case 5:
            case 10:
                // Each half is written on its own because byte order applies within a half. One
                // 8-byte little-endian write would put the denominator first.
                Put(&out->bytes, bits >> 32, 4, be);
                Put(&out->bytes, bits & 0xFFFFFFFFu, 4, be);
                break;
            case 11: {
                // A float source keeps its exact bit pattern. Only a double goes through the
                // narrowing cast, after which the bits of the new float replace w.
                float f = base == CipVT_Float ? 0.0f : static_cast<float>(AsDouble(base, bits));
                std::uint32_t w = static_cast<std::uint32_t>(bits);
                if (base != CipVT_Float) std::memcpy(&w, &f, sizeof w);
                Put(&out->bytes, w, 4, be);
                break;
            }
            case 12: {
                std::uint64_t w = bits;
                if (base != CipVT_Double) {
                    double d = AsDouble(base, bits);
                    std::memcpy(&w, &d, sizeof w);
                }
                Put(&out->bytes, w, 8, be);
                break;
            }
            default:
                // InRange has already shown that the bytes above width carry nothing but zeros or
                // sign. An Int32 of -2 stored as type 8 becomes FE FF in little-endian order.
                Put(&out->bytes, bits, width, be);
                break;
        }
    }
    // Counts items, not bytes: two rationals give a count of 2 and 16 bytes.
    out->count = static_cast<std::uint32_t>(v.numbers().size());
    return Status::Ok();
}

// The caller must pass raw with at least count times the type's size for the numeric types,
// because the loop reads by count and does not look at raw.size().
Value DecodeValue(std::uint16_t type, std::uint32_t count, std::span<const std::uint8_t> raw,
                  bool be) {
    const unsigned size = TypeSize(type);
    // Text length comes from raw, not from count. Cutting at the NUL also removes the terminator
    // that Encode adds, so text does not grow on each round trip.
    if (type == 2) {
        std::string s(reinterpret_cast<const char*>(raw.data()), raw.size());
        auto nul = s.find('\0');
        if (nul != std::string::npos) s.resize(nul);
        return Value::String(ipHostNs::Utf16FromUtf8(s, ipHostNs::Utf8Repair::Latin1));
    }
    if (type == 7 || size == 0) return Value::Bytes({raw.begin(), raw.end()});
    std::vector<std::uint64_t> bits;
    bits.reserve(count);
    std::uint16_t base = CipVT_UInt8;  // set per item below; an empty array takes the type's
    switch (type) {
        case 3:
            base = CipVT_UInt16;
            break;
        case 4:
        case 13:
            base = CipVT_UInt32;
            break;
        case 5:
            base = CipVT_URational;
            break;
        case 6:
            base = CipVT_Int8;
            break;
        case 8:
            base = CipVT_Int16;
            break;
        case 9:
            base = CipVT_Int32;
            break;
        case 10:
            base = CipVT_SRational;
            break;
        case 11:
            base = CipVT_Float;
            break;
        case 12:
            base = CipVT_Double;
            break;
        default:
            break;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * size;
        // For 8-byte types this reads only the first half. That is the numerator of a rational,
        // whose denominator is read separately at at + 4; for type 12 the result is replaced by a
        // full 8-byte read.
        std::uint64_t v = ReadBits(raw, at, size == 8 ? 4 : size, be);
        switch (type) {
            case 1:
                base = CipVT_UInt8;
                break;
            case 6:
                base = CipVT_Int8;
                // Sign-extends to 64 bits: the byte FE becomes -2 rather than 254. InRange depends
                // on this when it compares the pattern as a signed number.
                v = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<std::int8_t>(v)));
                break;
            case 3:
                base = CipVT_UInt16;
                break;
            case 8:
                base = CipVT_Int16;
                v = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<std::int16_t>(v)));
                break;
            case 4:
            case 13:
                base = CipVT_UInt32;
                break;
            case 9:
                base = CipVT_Int32;
                v = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<std::int32_t>(v)));
                break;
            case 11:
                base = CipVT_Float;
                break;
            case 5:
            case 10: {
                auto num = static_cast<std::uint32_t>(v);
                auto den = static_cast<std::uint32_t>(ReadBits(raw, at + 4, 4, be));
                base = type == 5 ? CipVT_URational : CipVT_SRational;
                // Lets Value pack the two halves, so the layout is the host's own and need not be
                // repeated here.
                v = type == 5 ? Value::URational(num, den).numbers()[0]
                              : Value::SRational(static_cast<std::int32_t>(num),
                                                 static_cast<std::int32_t>(den))
                                    .numbers()[0];
                break;
            }
            case 12:
                base = CipVT_Double;
                v = ReadBits(raw, at, 8, be);
                break;
            default:
                break;
        }
        bits.push_back(v);
    }
    // A count of 0 takes the array path, so bits[0] is read only when it exists.
    if (count == 1) return Value::Scalar(base, bits[0]);
    return Value::Array(base, std::move(bits));
}

}  // namespace ipFilesNs::tiff
