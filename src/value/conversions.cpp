/*
 * Changes a variant's type in place by reading its value with the source type's getter, converting
 * it and storing it with the target type's setter. ChangeVariantType checks both type words, first
 * wraps a scalar as a one-element array if an array is wanted, then runs ConvertScalar or
 * ConvertArray. Those two turn runtime base codes into compile-time types through WithNumericCode,
 * nested once for the source and once for the target when both are numeric. Failures in the
 * helpers travel as exceptions and become result codes only at the entry point.
 */
#include "value/conversions.h"

#include <new>
#include <type_traits>
#include <vector>

#include "meridel/result_codes.h"
#include "value/number_cast.h"
#include "value/number_formatting.h"
#include "value/number_reading.h"

namespace ipValueNs {
namespace {

constexpr std::uint16_t kBaseMask = 0x00FF;
// The bits of a type word handled here: array flag and base code. Other bits are dropped from a
// requested target, but make a source type unsupported.
constexpr std::uint16_t kTypeBits = CipVT_Array | kBaseMask;

// A failing step throws its code to the entry point.
struct ConversionFailure {
    CipResult code;
};
[[noreturn]] void Fail(CipResult rc) {
    throw ConversionFailure{rc};
}
// Wraps each variant call so that a failure leaves all nested visitors at once; codes that
// CipFailed does not count as failures let the work go on.
void Check(CipResult rc) {
    if (CipFailed(rc)) Fail(rc);
}

// One numeric base code: the machine type it is handled as, the type a text is read as when it
// is the target, and its getters and setters.
template <class T, class TextReading>
struct NumericCode {
    using Value = T;
    using Reading = TextReading;
    // Pointers to members, called as (v->*code.get)(&value), so one generic lambda serves every
    // numeric type.
    CipResult (CipVariant_i::*get)(T*);
    CipResult (CipVariant_i::*set)(T);
    CipResult (CipVariant_i::*getArray)(const T**, std::uint32_t*);
    CipResult (CipVariant_i::*setArray)(const T*, std::uint32_t);
};

// T is given explicitly and fixes all four parameter types, so pairing a code with an accessor of
// another element type does not compile.
template <class T, class TextReading>
constexpr NumericCode<T, TextReading> Code(
    CipResult (CipVariant_i::*get)(T*), CipResult (CipVariant_i::*set)(T),
    CipResult (CipVariant_i::*getArray)(const T**, std::uint32_t*),
    CipResult (CipVariant_i::*setArray)(const T*, std::uint32_t)) {
    return {get, set, getArray, setArray};
}

using V = CipVariant_i;
// clang-format off
constexpr auto kUInt8     = Code<std::uint8_t, std::uint16_t>(&V::GetUInt8, &V::SetUInt8, &V::GetUInt8Array, &V::SetUInt8Array);
// Shares the byte machine type with kUInt8 but keeps its own accessors, so the stored type stays
// distinct. A text meant for a byte is read as a 16-bit number and then narrowed.
constexpr auto kUndefined = Code<std::uint8_t, std::uint16_t>(&V::GetUndefined, &V::SetUndefined, &V::GetUndefinedArray, &V::SetUndefinedArray);
constexpr auto kUInt16    = Code<std::uint16_t, std::uint16_t>(&V::GetUInt16, &V::SetUInt16, &V::GetUInt16Array, &V::SetUInt16Array);
constexpr auto kUInt32    = Code<std::uint32_t, std::uint32_t>(&V::GetUInt32, &V::SetUInt32, &V::GetUInt32Array, &V::SetUInt32Array);
// A rational travels as one 64-bit integer, just like kUInt64: the conversions here see the whole
// word and compute no quotient.
constexpr auto kURational = Code<std::uint64_t, std::uint64_t>(&V::GetURational, &V::SetURational, &V::GetURationalArray, &V::SetURationalArray);
constexpr auto kUInt64    = Code<std::uint64_t, std::uint64_t>(&V::GetUInt64, &V::SetUInt64, &V::GetUInt64Array, &V::SetUInt64Array);
constexpr auto kInt8      = Code<std::int8_t, std::int16_t>(&V::GetInt8, &V::SetInt8, &V::GetInt8Array, &V::SetInt8Array);
constexpr auto kInt16     = Code<std::int16_t, std::int16_t>(&V::GetInt16, &V::SetInt16, &V::GetInt16Array, &V::SetInt16Array);
constexpr auto kInt32     = Code<std::int32_t, std::int32_t>(&V::GetInt32, &V::SetInt32, &V::GetInt32Array, &V::SetInt32Array);
constexpr auto kSRational = Code<std::int64_t, std::int64_t>(&V::GetSRational, &V::SetSRational, &V::GetSRationalArray, &V::SetSRationalArray);
constexpr auto kInt64     = Code<std::int64_t, std::int64_t>(&V::GetInt64, &V::SetInt64, &V::GetInt64Array, &V::SetInt64Array);
constexpr auto kFloat     = Code<float, float>(&V::GetFloat, &V::SetFloat, &V::GetFloatArray, &V::SetFloatArray);
constexpr auto kDouble    = Code<double, double>(&V::GetDouble, &V::SetDouble, &V::GetDoubleArray, &V::SetDoubleArray);
// clang-format on

// Calls visit with the numeric code of base; any other base is an unsupported conversion.
template <class Visit>
void WithNumericCode(std::uint16_t base, Visit&& visit) {
    // The visitor is instantiated for every case, so its body must compile for each numeric type,
    // and nesting two calls covers every source and target pair. String has no case because
    // callers branch on it beforehand.
    switch (base) {
        case CipVT_UInt8:
            return visit(kUInt8);
        case CipVT_Undefined:
            return visit(kUndefined);
        case CipVT_UInt16:
            return visit(kUInt16);
        case CipVT_UInt32:
            return visit(kUInt32);
        case CipVT_URational:
            return visit(kURational);
        case CipVT_UInt64:
            return visit(kUInt64);
        case CipVT_Int8:
            return visit(kInt8);
        case CipVT_Int16:
            return visit(kInt16);
        case CipVT_Int32:
            return visit(kInt32);
        case CipVT_SRational:
            return visit(kSRational);
        case CipVT_Int64:
            return visit(kInt64);
        case CipVT_Float:
            return visit(kFloat);
        case CipVT_Double:
            return visit(kDouble);
        default:
            Fail(cip::kTypeMismatch);
    }
}

template <class CodeRef>
using ValueOf = typename std::remove_cvref_t<CodeRef>::Value;

// The text read by the stream extraction of the target's reading type, then cut to the target.
template <class CodeRef>
ValueOf<CodeRef> NumberFromText(const char16_t* text) {
    using Reading = typename std::remove_cvref_t<CodeRef>::Reading;
    // A null text counts as an empty one. The number passes through two types: for an Int8 target
    // it is read as std::int16_t, then ConvertNumber makes it std::int8_t.
    const Reading read = ipValueNs::ReadNumber<Reading>(text == nullptr ? u"" : text).value;
    return ConvertNumber<ValueOf<CodeRef>>(read);
}

// Setters take a non-null pointer also for no elements.
template <class T>
const T* ElementsOf(const std::vector<T>& items) {
    // An empty vector's data() may be null, so a static element supplies the address; with a count
    // of 0 it is not meant to be read.
    static const T none{};
    return items.empty() ? &none : items.data();
}

template <class T>
void CheckElements(const T* items, std::uint32_t count) {
    // A null array is accepted when the count is 0, since the loops that follow then read nothing.
    if (items == nullptr && count != 0) Fail(cip::kNullPointer);
}

// Expects two different value bases, so String to String does not arrive here. The new value is
// fully computed before the setter runs, and an unsupported target base fails before the variant
// is changed.
void ConvertScalar(CipVariant_i* v, std::uint16_t source, std::uint16_t target) {
    if (source == CipVT_String) {
        const char16_t* text = nullptr;
        Check(v->GetString(&text));
        WithNumericCode(target, [&](const auto& to) {
            Check((v->*to.set)(NumberFromText<decltype(to)>(text)));
        });
        return;
    }
    WithNumericCode(source, [&](const auto& from) {
        ValueOf<decltype(from)> value{};
        Check((v->*from.get)(&value));
        if (target == CipVT_String) {
            char16_t text[ipValueNs::kNumberTextCapacity];
            ipValueNs::FormatNumber(value, text);
            Check(v->SetString(text));
            return;
        }
        // The second dispatch runs inside the first, where the source value already has its static
        // type, so ConvertNumber knows both types at compile time.
        WithNumericCode(target, [&](const auto& to) {
            Check((v->*to.set)(ConvertNumber<ValueOf<decltype(to)>>(value)));
        });
    });
}

// Converts element by element, keeping order and count. Results are gathered in a separate vector
// and stored with one call, so the source array is not overwritten while it is still being read.
void ConvertArray(CipVariant_i* v, std::uint16_t source, std::uint16_t target) {
    if (source == CipVT_String) {
        const char16_t* const* texts = nullptr;
        std::uint32_t count = 0;
        Check(v->GetStringArray(&texts, &count));
        CheckElements(texts, count);
        WithNumericCode(target, [&](const auto& to) {
            std::vector<ValueOf<decltype(to)>> numbers(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                numbers[i] = NumberFromText<decltype(to)>(texts[i]);
            }
            Check((v->*to.setArray)(ElementsOf(numbers), count));
        });
        return;
    }
    WithNumericCode(source, [&](const auto& from) {
        const ValueOf<decltype(from)>* items = nullptr;
        std::uint32_t count = 0;
        Check((v->*from.getArray)(&items, &count));
        CheckElements(items, count);
        if (target == CipVT_String) {
            // Every text fits one fixed slot, so one buffer holds them all.
            std::vector<char16_t> storage(std::size_t{count} * ipValueNs::kNumberTextCapacity);
            std::vector<const char16_t*> texts(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                // Slot i starts at i times the capacity. The index is widened first so the product
                // is not computed in 32 bits, and storage is never resized, so the pointers kept
                // in texts stay valid.
                char16_t* slot = storage.data() + std::size_t{i} * ipValueNs::kNumberTextCapacity;
                ipValueNs::FormatNumber(items[i], slot);
                texts[i] = slot;
            }
            Check(v->SetStringArray(ElementsOf(texts), count));
            return;
        }
        WithNumericCode(target, [&](const auto& to) {
            std::vector<ValueOf<decltype(to)>> numbers(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                numbers[i] = ConvertNumber<ValueOf<decltype(to)>>(items[i]);
            }
            Check((v->*to.setArray)(ElementsOf(numbers), count));
        });
    });
}

// A scalar becomes a one-element array of its own type.
void MakeOneElementArray(CipVariant_i* v, std::uint16_t base) {
    // Strings are outside the numeric table and need their own accessors; the address of the local
    // pointer serves as a table of one text.
    if (base == CipVT_String) {
        const char16_t* text = nullptr;
        Check(v->GetString(&text));
        Check(v->SetStringArray(&text, 1));
        return;
    }
    WithNumericCode(base, [&](const auto& code) {
        ValueOf<decltype(code)> value{};
        Check((v->*code.get)(&value));
        Check((v->*code.setArray)(&value, 1));
    });
}

std::uint16_t TypeOf(CipVariant_i* v) {
    std::uint16_t type = CipVT_Empty;
    Check(v->GetType(&type));
    return type;
}

// Relies on the numeric order of the codes: everything above CipVT_Int64 is refused, as are Empty
// and Interface. String passes, although it has no numeric code.
bool IsValueBase(std::uint16_t base) {
    return base != CipVT_Empty && base != CipVT_Interface && base <= CipVT_Int64;
}

}  // namespace

[[nodiscard]] CipResult ChangeVariantType(CipVariant_i* variant, std::uint16_t target) noexcept {
    if (variant == nullptr) return cip::kNullPointer;
    try {
        std::uint16_t type = TypeOf(variant);
        // Compares the full type words before masking, so only an exact match reports
        // kNothingDone. A target that matches only after its extra bits are dropped ends with kOk
        // further down.
        if (type == target) return cip::kNothingDone;
        target &= kTypeBits;
        if (!IsValueBase(type & kBaseMask) || (type & ~kTypeBits) != 0) return cip::kTypeMismatch;
        const bool toArray = (target & CipVT_Array) != 0;
        // An array is never reduced to a scalar, not even one with a single element.
        if ((type & CipVT_Array) != 0 && !toArray) return cip::kTypeMismatch;
        // Promotion keeps the base type, so ConvertArray only has to deal with arrays. String "12"
        // to an array of UInt16 first becomes a one-string array, then an array holding 12.
        if ((type & CipVT_Array) == 0 && toArray) {
            MakeOneElementArray(variant, type & kBaseMask);
            // The type is read again because promotion changed it. If only the array flag was
            // missing, as from UInt16 to an array of UInt16, the next comparison ends the work.
            type = TypeOf(variant);
        }
        if (type == target) return cip::kOk;
        const std::uint16_t targetBase = target & kBaseMask;
        if (!IsValueBase(targetBase)) return cip::kTypeMismatch;
        if (toArray) {
            ConvertArray(variant, type & kBaseMask, targetBase);
        } else {
            ConvertScalar(variant, type & kBaseMask, targetBase);
        }
        return cip::kOk;
    } catch (const ConversionFailure& failure) {
        return failure.code;
    } catch (const std::bad_alloc&) {
        return cip::kOutOfMemory;  // the converters' own buffers
    } catch (...) {
        // The function is noexcept, so an exception that escaped these handlers would terminate
        // the program.
        return cip::kUnexpected;
    }
}

}  // namespace ipValueNs
