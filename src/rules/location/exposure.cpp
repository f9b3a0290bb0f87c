#include "rules/location/exposure.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "meridel/result_codes.h"
#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/rule_callback.h"
#include "value/text_helpers.h"

namespace ipRulesNs {
namespace {

struct Fraction {
    std::uint32_t numerator;
    std::uint32_t denominator;
};

// Only mode 1 works; decode never takes these sources, and remove answers what the callback's
// table gives: success for the seconds sources, the default action for the others.
constexpr ModeTable kSecondsSource{kActs, Answers(cip::kNotHandled), Answers(cip::kOk)};
constexpr ModeTable kValueSource = kEncodeOnly;

Fraction Split(std::uint64_t packed) {
    return {RationalNumerator(packed), RationalDenominator(packed)};
}

Fraction ReadExposureTime(CipVariant_i* value) {
    std::uint16_t type = 0;
    Check(value->GetType(&type));
    if (type != CipVT_URational) Fail(cip::kRuleBadType);
    std::uint64_t packed = 0;
    Check(value->GetURational(&packed));
    return Split(packed);
}

// The shutter speed value is signed in EXIF; its halves are read as unsigned numbers.
Fraction ReadShutterSpeed(CipVariant_i* value) {
    std::int64_t packed = 0;
    Check(value->GetSRational(&packed));
    return Split(static_cast<std::uint64_t>(packed));
}

Fraction ReadUnsigned(CipVariant_i* value) {
    std::uint64_t packed = 0;
    Check(value->GetURational(&packed));
    return Split(packed);
}

Fraction NonZeroDenominator(Fraction f) {
    if (f.denominator == 0) Fail(cip::kRuleZeroDivisor);
    return f;
}

// The value as it reads back from its display text, so the record holds what a user sees.
float ThroughText(const char16_t* format, double v) {
    char16_t printed[260] = {};
    ipValueNs::SafePrintWide(printed, std::size(printed), format, v);
    return ipValueNs::TextToFloat(printed);
}

float SinglePrecisionRatio(std::uint32_t a, std::uint32_t b) {
    return static_cast<float>(a) / static_cast<float>(b);
}

// Seconds for 0.3 s and longer, else 0.0; a zero time is 0.0 seconds, like its fraction.
[[nodiscard]] CipResult SetSeconds(CipVariant_i* value, Fraction f) {
    NonZeroDenominator(f);
    float seconds = 0.0f;
    if (f.numerator != 0) {
        const float t = SinglePrecisionRatio(f.numerator, f.denominator);
        if (static_cast<double>(t) >= kExposureSecondsThreshold) seconds = ThroughText(u"%g", t);
    }
    return value->SetFloat(seconds);
}

// 1/N for times shorter than 0.3 s, else 0/0.
[[nodiscard]] CipResult SetFraction(CipVariant_i* value, Fraction f) {
    NonZeroDenominator(f);
    std::uint64_t word = 0;
    if (f.numerator != 0 && static_cast<double>(SinglePrecisionRatio(f.numerator, f.denominator)) <
                                kExposureSecondsThreshold) {
        const double n =
            std::trunc(static_cast<double>(SinglePrecisionRatio(f.denominator, f.numerator)) + 0.5);
        // The denominator saturates rather than wrapping to 0 for the shortest times.
        const double limit = std::numeric_limits<std::uint32_t>::max();
        word = PackRational(1, static_cast<std::uint32_t>(n < limit ? n : limit));
    }
    return value->SetSRational(static_cast<std::int64_t>(word));
}

}  // namespace

[[nodiscard]] CipResult RuleExposureTimeEncode(CipMetadataQuery_i*, std::int32_t mode,
                                               CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(
        mode, value, [](CipVariant_i* v) { return SetSeconds(v, ReadExposureTime(v)); },
        kSecondsSource);
}

[[nodiscard]] CipResult RuleShutterSpeedEncode(CipMetadataQuery_i*, std::int32_t mode,
                                               CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(
        mode, value, [](CipVariant_i* v) { return SetSeconds(v, ReadShutterSpeed(v)); },
        kSecondsSource);
}

[[nodiscard]] CipResult RuleExposureTimeFraction(CipMetadataQuery_i*, std::int32_t mode,
                                                 CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(
        mode, value, [](CipVariant_i* v) { return SetFraction(v, ReadExposureTime(v)); },
        kValueSource);
}

[[nodiscard]] CipResult RuleShutterSpeedFraction(CipMetadataQuery_i*, std::int32_t mode,
                                                 CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(
        mode, value, [](CipVariant_i* v) { return SetFraction(v, ReadShutterSpeed(v)); },
        kValueSource);
}

[[nodiscard]] CipResult RuleFNumberEncode(CipMetadataQuery_i*, std::int32_t mode,
                                          CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(
        mode, value,
        [](CipVariant_i* v) {
            const Fraction f = NonZeroDenominator(ReadUnsigned(v));
            const auto fNumber =
                static_cast<float>(static_cast<double>(f.numerator) / f.denominator);
            return v->SetFloat(ThroughText(u"%.1f", fNumber));
        },
        kValueSource);
}

[[nodiscard]] CipResult RuleApertureValueEncode(CipMetadataQuery_i*, std::int32_t mode,
                                                CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(
        mode, value,
        [](CipVariant_i* v) {
            const Fraction f = NonZeroDenominator(ReadUnsigned(v));
            // 0x80000000/1 marks an unknown aperture.
            if (f.numerator == 0x80000000u && f.denominator == 1) return v->SetFloat(0.0f);
            // APEX aperture value to F-number: 2 to the power of half the value.
            const double fNumber =
                std::pow(2.0, static_cast<double>(f.numerator) / f.denominator * 0.5);
            // Past the float range the display text would be "inf", which does not read back.
            if (!(fNumber <= std::numeric_limits<float>::max())) return cip::kRuleBadMode;
            return v->SetFloat(ThroughText(u"%.1f", static_cast<float>(fNumber)));
        },
        kValueSource);
}

[[nodiscard]] CipResult RuleExposureBiasEncode(CipMetadataQuery_i*, std::int32_t mode,
                                               CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(
        mode, value,
        [](CipVariant_i* v) {
            std::int64_t bias = 0;
            Check(v->GetSRational(&bias));
            return v->SetSRational(bias);
        },
        kValueSource);
}

}  // namespace ipRulesNs
