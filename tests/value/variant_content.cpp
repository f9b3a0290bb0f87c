/*
 * Moves test values between a plain Content and a CipVariant_i, so that tests can state, store,
 * read back and compare variants of many types in one form. A Content holds the type code, its
 * numbers widened to 64 bits and its texts; the small maker functions build scalars, and Arr joins
 * them into arrays. Put picks the setter that matches the type code, and Read picks the getter and
 * widens the result in the same way the makers do. That shared encoding is what makes a value read
 * back equal to the one put in. PrintTo decodes it again for test messages.
 */
#include "variant_content.h"

#include <bit>
#include <type_traits>

#include "meridel/result_codes.h"

namespace value_test {
namespace {

// Selects the base type from a type code and drops the CipVT_Array flag, so scalars and arrays can
// share one case in the switches below.
constexpr std::uint16_t kBaseMask = 0xFF;

Content Scalar(std::uint16_t type, std::uint64_t bits) {
    return Content{type, {bits}, {}};
}

// Reals travel as the bits of a double, which keeps -0 and NaN distinct when Contents are compared
// as integers. 1.0 is stored as 0x3FF0000000000000.
std::uint64_t Bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}
double Real(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

// Indexed by the type code, so the order of the names must follow the numeric values of the base
// types, and the bound must follow the number of names.
const char* BaseName(std::uint16_t base) {
    static const char* const names[] = {
        "empty", "uint8", "string",    "uint16", "uint32", "urational", "int8",   "undefined",
        "int16", "int32", "srational", "float",  "double", "interface", "uint64", "int64"};
    return base < 16 ? names[base] : "unknown";
}

// Element buffers for the array setters; never empty, so that data() is not null also for an
// array of no elements (the count passed is the content's).
template <class T>
std::vector<T> Narrowed(const std::vector<std::uint64_t>& numbers) {
    std::vector<T> items;
    // The cast keeps the low bits, which undoes the widening: int8 -5 is held as
    // 0xFFFFFFFFFFFFFFFB and comes back from 0xFB as -5.
    for (std::uint64_t n : numbers)
        items.push_back(static_cast<T>(n));
    if (items.empty()) items.push_back(T{});
    return items;
}

// Counterpart of Narrowed for float and double. The numbers are bit patterns here, so they must go
// through Real; a plain cast would turn the pattern of 1.0 into a huge number.
template <class T>
std::vector<T> Reals(const std::vector<std::uint64_t>& numbers) {
    std::vector<T> items;
    for (std::uint64_t n : numbers)
        items.push_back(static_cast<T>(Real(n)));
    if (items.empty()) items.push_back(T{});
    return items;
}

template <class T>
void Widen(Content& c, const T* items, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if constexpr (std::is_floating_point_v<T>) {
            // A float is converted to double first, which is exact, so the result matches what Flt
            // stores.
            c.numbers.push_back(Bits(items[i]));
        } else if constexpr (std::is_signed_v<T>) {
            // Sign-extends, as the signed makers do: int8 -1 becomes 64 one bits, the same as in
            // I8(-1).
            c.numbers.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(items[i])));
        } else {
            c.numbers.push_back(items[i]);
        }
    }
}

// Reads a scalar or an array of T through the given getters into c.
template <class T>
void ReadInto(Content& c, CipVariant_i* v, bool array, CipResult (CipVariant_i::*get)(T*),
              CipResult (CipVariant_i::*getArray)(const T**, std::uint32_t*)) {
    if (array) {
        const T* items = nullptr;
        std::uint32_t count = 0;
        // The elements are copied into c, and the pointer from the getter is not released here. If
        // the getter fails, c keeps its type but gets no numbers.
        if ((v->*getArray)(&items, &count) == cip::kOk) Widen(c, items, count);
    } else {
        T value{};
        // A scalar is widened as an array of one, so both paths share the same encoding. A refused
        // getter leaves the numbers empty, which then differs from a Content built by a scalar
        // maker.
        if ((v->*get)(&value) == cip::kOk) Widen(c, &value, 1);
    }
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup when it prints a Content. Arr(CipVT_UInt16,
// {U16(1), U16(2)}) comes out as "array uint16 [ 1, 2 ]".
void PrintTo(const Content& content, std::ostream* os) {
    const bool array = (content.type & CipVT_Array) != 0;
    const std::uint16_t base = content.type & kBaseMask;
    *os << (array ? "array " : "") << BaseName(base);
    if (array) *os << " [";
    // Shared by both loops, so the separator stays right whichever of the two lists has entries.
    bool first = true;
    for (std::uint64_t n : content.numbers) {
        *os << (first ? " " : ", ");
        first = false;
        // The base type decides how the 64 bits are decoded. Rationals are printed packed, as one
        // number: one half shows as 4294967298, which is 1 * 2^32 + 2.
        if (base == CipVT_Float || base == CipVT_Double) {
            *os << Real(n);
        } else if (base == CipVT_Int8 || base == CipVT_Int16 || base == CipVT_Int32 ||
                   base == CipVT_Int64 || base == CipVT_SRational) {
            *os << static_cast<std::int64_t>(n);
        } else {
            *os << n;
        }
    }
    for (const std::u16string& t : content.texts) {
        *os << (first ? " \"" : ", \"");
        first = false;
        for (char16_t u : t) {
            if (u >= 0x20 && u < 0x7F) {
                *os << static_cast<char>(u);
            } else {
                *os << "\\u" << std::hex << static_cast<unsigned>(u) << std::dec;
            }
        }
        *os << '"';
    }
    if (array) *os << " ]";
}

Content Empty() {
    return {};
}
Content U8(std::uint8_t v) {
    return Scalar(CipVT_UInt8, v);
}
Content Undef(std::uint8_t v) {
    return Scalar(CipVT_Undefined, v);
}
Content U16(std::uint16_t v) {
    return Scalar(CipVT_UInt16, v);
}
Content U32(std::uint32_t v) {
    return Scalar(CipVT_UInt32, v);
}
Content U64(std::uint64_t v) {
    return Scalar(CipVT_UInt64, v);
}
// Packs the numerator into the high 32 bits and the denominator into the low ones: 1/2 becomes
// 0x0000000100000002. It is widened before the shift, as shifting a 32-bit value by 32 is
// undefined.
Content URat(std::uint32_t numerator, std::uint32_t denominator) {
    return Scalar(CipVT_URational, (std::uint64_t{numerator} << 32) | denominator);
}
Content I8(std::int8_t v) {
    // Goes through int64 so that a negative value is sign-extended, which PrintTo and Narrowed
    // rely on.
    return Scalar(CipVT_Int8, static_cast<std::uint64_t>(std::int64_t{v}));
}
Content I16(std::int16_t v) {
    return Scalar(CipVT_Int16, static_cast<std::uint64_t>(std::int64_t{v}));
}
Content I32(std::int32_t v) {
    return Scalar(CipVT_Int32, static_cast<std::uint64_t>(std::int64_t{v}));
}
Content I64(std::int64_t v) {
    return Scalar(CipVT_Int64, static_cast<std::uint64_t>(v));
}
Content SRat(std::int32_t numerator, std::int32_t denominator) {
    // Both halves become uint32 first. Otherwise a negative denominator would be sign-extended and
    // overwrite the numerator with ones; SRat(1, -2) has to give 0x00000001FFFFFFFE.
    const std::uint64_t packed = (std::uint64_t{static_cast<std::uint32_t>(numerator)} << 32) |
                                 static_cast<std::uint32_t>(denominator);
    return Scalar(CipVT_SRational, packed);
}
Content Flt(float v) {
    return Scalar(CipVT_Float, Bits(v));
}
Content Dbl(double v) {
    return Scalar(CipVT_Double, Bits(v));
}
Content Str(std::u16string v) {
    return Content{CipVT_String, {}, {std::move(v)}};
}
// Joins the numbers and texts of the items in order. The types of the items are ignored and base
// alone sets the element type, so the caller must pass makers that match it.
Content Arr(std::uint16_t base, const std::vector<Content>& items) {
    Content c{static_cast<std::uint16_t>(CipVT_Array | base), {}, {}};
    for (const Content& item : items) {
        c.numbers.insert(c.numbers.end(), item.numbers.begin(), item.numbers.end());
        c.texts.insert(c.texts.end(), item.texts.begin(), item.texts.end());
    }
    return c;
}

// Returns the setter's own result, so a test can also check for failures. The temporary vectors
// built for array setters live until the call returns, so their pointers are valid only during it.
CipResult Put(CipVariant_i* v, const Content& c) {
    const bool array = (c.type & CipVT_Array) != 0;
    // Counts numbers only. String arrays hold none and take their count from the texts further
    // down.
    const auto n = static_cast<std::uint32_t>(array ? c.numbers.size() : 0);
    // A Content without numbers stores 0 as a scalar instead of reading past the end of the empty
    // vector.
    const std::uint64_t first = c.numbers.empty() ? 0 : c.numbers[0];
    switch (c.type & kBaseMask) {
        case CipVT_Empty:
            return v->Clear();
        case CipVT_UInt8:
            return array ? v->SetUInt8Array(Narrowed<std::uint8_t>(c.numbers).data(), n)
                         : v->SetUInt8(static_cast<std::uint8_t>(first));
        case CipVT_Undefined:
            return array ? v->SetUndefinedArray(Narrowed<std::uint8_t>(c.numbers).data(), n)
                         : v->SetUndefined(static_cast<std::uint8_t>(first));
        case CipVT_UInt16:
            return array ? v->SetUInt16Array(Narrowed<std::uint16_t>(c.numbers).data(), n)
                         : v->SetUInt16(static_cast<std::uint16_t>(first));
        case CipVT_UInt32:
            return array ? v->SetUInt32Array(Narrowed<std::uint32_t>(c.numbers).data(), n)
                         : v->SetUInt32(static_cast<std::uint32_t>(first));
        case CipVT_URational:
            // Both rational types travel as one packed 64-bit number, so Narrowed changes nothing
            // but the signedness, and only for SRational.
            return array ? v->SetURationalArray(Narrowed<std::uint64_t>(c.numbers).data(), n)
                         : v->SetURational(first);
        case CipVT_UInt64:
            return array ? v->SetUInt64Array(Narrowed<std::uint64_t>(c.numbers).data(), n)
                         : v->SetUInt64(first);
        case CipVT_Int8:
            return array ? v->SetInt8Array(Narrowed<std::int8_t>(c.numbers).data(), n)
                         : v->SetInt8(static_cast<std::int8_t>(first));
        case CipVT_Int16:
            return array ? v->SetInt16Array(Narrowed<std::int16_t>(c.numbers).data(), n)
                         : v->SetInt16(static_cast<std::int16_t>(first));
        case CipVT_Int32:
            return array ? v->SetInt32Array(Narrowed<std::int32_t>(c.numbers).data(), n)
                         : v->SetInt32(static_cast<std::int32_t>(first));
        case CipVT_SRational:
            return array ? v->SetSRationalArray(Narrowed<std::int64_t>(c.numbers).data(), n)
                         : v->SetSRational(static_cast<std::int64_t>(first));
        case CipVT_Int64:
            return array ? v->SetInt64Array(Narrowed<std::int64_t>(c.numbers).data(), n)
                         : v->SetInt64(static_cast<std::int64_t>(first));
        case CipVT_Float:
            // Reals are decoded from their bits before narrowing. A number that came from Flt
            // returns to the same float, since widening it was exact.
            return array ? v->SetFloatArray(Reals<float>(c.numbers).data(), n)
                         : v->SetFloat(static_cast<float>(Real(first)));
        case CipVT_Double:
            return array ? v->SetDoubleArray(Reals<double>(c.numbers).data(), n)
                         : v->SetDouble(Real(first));
        case CipVT_String: {
            // at() throws if a string Content has no text. Only the part before the first zero
            // unit is passed on, as the setter gets a bare pointer.
            if (!array) return v->SetString(c.texts.at(0).c_str());
            // Pointers into c.texts, which stay valid because c is not changed during the call.
            std::vector<const char16_t*> texts;
            for (const std::u16string& t : c.texts)
                texts.push_back(t.c_str());
            // Gives the setter a non-null pointer to go with a count of 0; data() of an empty
            // vector may be null.
            static const char16_t* const none = u"";
            return v->SetStringArray(texts.empty() ? &none : texts.data(),
                                     static_cast<std::uint32_t>(texts.size()));
        }
        default:
            // Base types without a case end here, and v is left untouched.
            return cip::kTypeMismatch;
    }
}

// The inverse of Put: the type code picks the getter, and everything is copied, so the Content
// does not depend on v afterwards.
Content Read(CipVariant_i* v) {
    Content c;
    static_cast<void>(v->GetType(&c.type));
    const bool array = (c.type & CipVT_Array) != 0;
    using V = CipVariant_i;
    switch (c.type & kBaseMask) {
        case CipVT_UInt8:
            ReadInto(c, v, array, &V::GetUInt8, &V::GetUInt8Array);
            break;
        case CipVT_Undefined:
            ReadInto(c, v, array, &V::GetUndefined, &V::GetUndefinedArray);
            break;
        case CipVT_UInt16:
            ReadInto(c, v, array, &V::GetUInt16, &V::GetUInt16Array);
            break;
        case CipVT_UInt32:
            ReadInto(c, v, array, &V::GetUInt32, &V::GetUInt32Array);
            break;
        case CipVT_URational:
            ReadInto(c, v, array, &V::GetURational, &V::GetURationalArray);
            break;
        case CipVT_UInt64:
            ReadInto(c, v, array, &V::GetUInt64, &V::GetUInt64Array);
            break;
        case CipVT_Int8:
            ReadInto(c, v, array, &V::GetInt8, &V::GetInt8Array);
            break;
        case CipVT_Int16:
            ReadInto(c, v, array, &V::GetInt16, &V::GetInt16Array);
            break;
        case CipVT_Int32:
            ReadInto(c, v, array, &V::GetInt32, &V::GetInt32Array);
            break;
        case CipVT_SRational:
            ReadInto(c, v, array, &V::GetSRational, &V::GetSRationalArray);
            break;
        case CipVT_Int64:
            ReadInto(c, v, array, &V::GetInt64, &V::GetInt64Array);
            break;
        case CipVT_Float:
            ReadInto(c, v, array, &V::GetFloat, &V::GetFloatArray);
            break;
        case CipVT_Double:
            ReadInto(c, v, array, &V::GetDouble, &V::GetDoubleArray);
            break;
        case CipVT_String:
            if (array) {
                const char16_t* const* items = nullptr;
                std::uint32_t count = 0;
                if (v->GetStringArray(&items, &count) == cip::kOk) {
                    // Each text is copied up to its terminator into a string owned by c.
                    for (std::uint32_t i = 0; i < count; ++i)
                        c.texts.emplace_back(items[i]);
                }
            } else {
                const char16_t* text = nullptr;
                if (v->GetString(&text) == cip::kOk) c.texts.emplace_back(text);
            }
            break;
        // An empty variant has nothing to read, so its Content carries the type alone; so does
        // that of a base type without a case.
        default:
            break;
    }
    return c;
}

}  // namespace value_test
