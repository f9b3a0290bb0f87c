/*
 * Converts between the metadata object's typed values and the bytes of movie data items, and
 * compares values across types. The number, integer, text and byte views of a value are the base:
 * EncodeItem picks one by the item's data type, and SameMeaning uses them to match a value that
 * was stored in another form. DecodeItem goes the other way and falls back to raw bytes when type
 * and size do not fit. A conversion that is impossible gives nullopt, which callers must check.
 */
#include "movie/movie_values.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "movie/text_codec.h"

namespace ipFilesNs::movie {
namespace {

using ipHostNs::Value;

bool IsSigned(std::uint16_t base) {
    return base == CipVT_Int8 || base == CipVT_Int16 || base == CipVT_Int32 || base == CipVT_Int64;
}
bool IsUnsigned(std::uint16_t base) {
    return base == CipVT_UInt8 || base == CipVT_UInt16 || base == CipVT_UInt32 ||
           base == CipVT_UInt64 || base == CipVT_Undefined;
}

// Accepts spaces around the number, but the rest must be numeric to the end: " +12.5 " gives 12.5,
// while "12 m" and a blank string give nullopt.
std::optional<double> ParseNumber(const std::u16string& text) {
    std::string s = Utf8String(text);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    std::size_t start = s.find_first_not_of(' ');
    if (start == std::string::npos) return std::nullopt;
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (s[start] == '+') ++start;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string ShortestText(double v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (ec != std::errc{}) return "0";
    return {buffer, end};
}

// Appends the low width bytes of v, highest first: 0x0102 with width 4 gives 00 00 01 02. Bytes
// above the width are dropped, so v has to fit.
void PutBE(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * (width - 1 - i))));
}

}  // namespace

// Looks at the first element only. Strings are parsed; other types are read from a 64-bit slot
// whose meaning depends on the base type.
std::optional<double> NumberOf(const Value& value) {
    if (value.count() == 0) return std::nullopt;
    auto base = value.baseType();
    if (base == CipVT_String) return ParseNumber(value.strings()[0]);
    if (value.numbers().empty()) return std::nullopt;
    std::uint64_t bits = value.numbers()[0];
    // A float's bit pattern sits in the low 32 bits of the slot, so it is narrowed before being
    // reinterpreted.
    if (base == CipVT_Float)
        return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    if (base == CipVT_Double) return std::bit_cast<double>(bits);
    if (IsSigned(base)) return static_cast<double>(static_cast<std::int64_t>(bits));
    if (IsUnsigned(base)) return static_cast<double>(bits);
    return std::nullopt;
}

std::optional<std::int64_t> IntegerOf(const Value& value) {
    auto base = value.baseType();
    if (IsSigned(base) || IsUnsigned(base)) {
        if (value.numbers().empty()) return std::nullopt;
        // Integers bypass double, which would round values beyond 2^53. An unsigned value above
        // the signed maximum comes out negative with its bits intact, and EncodeItem's cast back
        // to unsigned restores it.
        return static_cast<std::int64_t>(value.numbers()[0]);
    }
    auto n = NumberOf(value);
    // The limit lies just below the largest int64, about 9.22e18, because casting a double outside
    // the range is undefined. Fractions are cut toward zero, so 2.9 gives 2.
    if (!n || !std::isfinite(*n) || std::fabs(*n) > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

std::optional<std::u16string> TextOf(const Value& value) {
    if (value.baseType() == CipVT_String && !value.strings().empty()) return value.strings()[0];
    auto base = value.baseType();
    if (IsSigned(base) && !value.numbers().empty())
        return Utf16String(std::to_string(static_cast<std::int64_t>(value.numbers()[0])));
    if (IsUnsigned(base) && !value.isArray() && !value.numbers().empty())
        return Utf16String(std::to_string(value.numbers()[0]));
    if (base == CipVT_Float || base == CipVT_Double) {
        auto n = NumberOf(value);
        if (n)
            return Utf16String(ShortestText(
                base == CipVT_Float ? static_cast<double>(static_cast<float>(*n)) : *n));
    }
    return std::nullopt;
}

// Strings, interfaces and empty values have no byte form here and give nullopt.
std::optional<std::vector<std::uint8_t>> BytesOf(const Value& value) {
    auto base = value.baseType();
    if (base == CipVT_String || base == CipVT_Interface || base == CipVT_Empty) return std::nullopt;
    return value.bytes();
}

// Tries the strictest comparison first, then widens: arrays need equal bytes and equal counts,
// numbers are compared numerically even if one side is text, so the string "5" matches an Int32 of
// 5, and text is the last resort.
bool SameMeaning(const Value& a, const Value& b) {
    if (a == b) return true;
    if (a.baseType() == CipVT_Interface || b.baseType() == CipVT_Interface) return false;
    if (a.isArray() || b.isArray()) {
        auto x = BytesOf(a), y = BytesOf(b);
        return x && y && *x == *y && a.count() == b.count();
    }
    auto x = NumberOf(a), y = NumberOf(b);
    if (x && y) {
        if (*x == *y) return true;
        // A float stored as text keeps its shortest form; compare at float precision.
        return static_cast<float>(*x) == static_cast<float>(*y);
    }
    auto s = TextOf(a), t = TextOf(b);
    return s && t && *s == *t;
}

// Each numeric case checks the size before be reads, because be does no bounds check of its own. A
// size without a matching type, such as a 3-byte integer, leaves the switch and is kept as raw
// bytes.
Value DecodeItem(std::uint32_t dataType, const std::vector<std::uint8_t>& b) {
    auto be = [&](std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | b[i];
        return v;
    };
    switch (dataType) {
        case kDataUtf8:
            return Value::String(FromUtf8(b));
        case kDataUtf16:
            return Value::String(FromUtf16BE(b));
        case kDataSigned:
            // Widening through int8 and int64 extends the sign: byte FF becomes -1 with all 64
            // bits set, the form NumberOf and IntegerOf expect for signed values.
            if (b.size() == 1)
                return Value::Scalar(
                    CipVT_Int8, static_cast<std::uint64_t>(
                                    static_cast<std::int64_t>(static_cast<std::int8_t>(b[0]))));
            if (b.size() == 2) return Value::Int16(static_cast<std::int16_t>(be(2)));
            if (b.size() == 4) return Value::Int32(static_cast<std::int32_t>(be(4)));
            if (b.size() == 8) return Value::Scalar(CipVT_Int64, be(8));
            break;
        case kDataUnsigned:
            if (b.size() == 1) return Value::UInt8(b[0]);
            if (b.size() == 2) return Value::UInt16(static_cast<std::uint16_t>(be(2)));
            if (b.size() == 4) return Value::UInt32(static_cast<std::uint32_t>(be(4)));
            if (b.size() == 8) return Value::Scalar(CipVT_UInt64, be(8));
            break;
        case kDataFloat32:
            if (b.size() == 4)
                return Value::Float(std::bit_cast<float>(static_cast<std::uint32_t>(be(4))));
            break;
        case kDataFloat64:
            if (b.size() == 8) return Value::Double(std::bit_cast<double>(be(8)));
            break;
        default:
            break;
    }
    return Value::Bytes(b);
}

std::uint32_t DataTypeFor(const Value& value) {
    auto base = value.baseType();
    if (value.isArray()) return kDataBinary;
    if (base == CipVT_String) return kDataUtf8;
    if (base == CipVT_Float) return kDataFloat32;
    if (base == CipVT_Double) return kDataFloat64;
    if (IsSigned(base)) return kDataSigned;
    // IsUnsigned counts CipVT_Undefined as a number, but here it is excluded so that such data
    // stays binary.
    if (IsUnsigned(base) && base != CipVT_Undefined) return kDataUnsigned;
    return kDataBinary;
}

std::optional<std::vector<std::uint8_t>> EncodeItem(std::uint32_t dataType, const Value& value,
                                                    std::size_t oldWidth) {
    std::vector<std::uint8_t> out;
    switch (dataType) {
        case kDataUtf8:
        case kDataUtf16: {
            auto text = TextOf(value);
            if (!text) return std::nullopt;
            return dataType == kDataUtf8 ? ToUtf8(*text) : ToUtf16BE(*text);
        }
        case kDataSigned:
        case kDataUnsigned: {
            auto n = IntegerOf(value);
            if (!n) return std::nullopt;
            std::size_t width = oldWidth;
            // An existing item keeps its width if that is 1, 2, 4 or 8. Otherwise the value's own
            // type decides, with 4 as the default: the string "7" written as a new integer becomes
            // 00 00 00 07.
            if (width != 1 && width != 2 && width != 4 && width != 8) {
                auto base = value.baseType();
                width = (base == CipVT_Int8 || base == CipVT_UInt8)     ? 1
                        : (base == CipVT_Int16 || base == CipVT_UInt16) ? 2
                        : (base == CipVT_Int64 || base == CipVT_UInt64) ? 8
                                                                        : 4;
            }
            PutBE(out, static_cast<std::uint64_t>(*n), width);
            return out;
        }
        case kDataFloat32: {
            auto n = NumberOf(value);
            if (!n) return std::nullopt;
            PutBE(out, std::bit_cast<std::uint32_t>(static_cast<float>(*n)), 4);
            return out;
        }
        case kDataFloat64: {
            auto n = NumberOf(value);
            if (!n) return std::nullopt;
            PutBE(out, std::bit_cast<std::uint64_t>(*n), 8);
            return out;
        }
        default:
            // Any other data type takes the raw bytes unchanged, so a string value is refused with
            // nullopt.
            return BytesOf(value);
    }
}

}  // namespace ipFilesNs::movie
