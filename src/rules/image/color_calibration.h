// The calibration tags that identify Adobe RGB, and their exact values as packed rationals.
#pragma once

#include <array>
#include <cstdint>

#include "meridel/host.h"
#include "rules/common/record_bytes.h"

namespace ipRulesNs {

inline constexpr const char16_t* kGammaPath = u"/$(EXIF)/{ushort=0xa500}";
inline constexpr const char16_t* kWhitePointPath = u"/$(IFD)/{ushort=0x013e}";
inline constexpr const char16_t* kPrimaryChromaticitiesPath = u"/$(IFD)/{ushort=0x013f}";
inline constexpr const char16_t* kYCbCrCoefficientsPath = u"/$(IFD)/{ushort=0x0211}";

inline constexpr std::uint64_t kAdobeRgbGamma = PackRational(22, 10);
inline constexpr std::array<std::uint64_t, 2> kAdobeRgbWhitePoint = {PackRational(313, 1000),
                                                                     PackRational(329, 1000)};
inline constexpr std::array<std::uint64_t, 6> kAdobeRgbPrimaries = {
    PackRational(64, 100), PackRational(33, 100), PackRational(21, 100),
    PackRational(71, 100), PackRational(15, 100), PackRational(6, 100)};
inline constexpr std::array<std::uint64_t, 3> kAdobeRgbYCbCrCoefficients = {
    PackRational(299, 1000), PackRational(587, 1000), PackRational(114, 1000)};

enum class CalibrationTags { kWithoutYCbCr, kWithYCbCr };

// Whether the gamma, white point and primaries tags (and the YCbCr coefficients when asked)
// all exist and hold exactly the Adobe RGB values. The values are compared as packed
// numerator and denominator, so 11/5 is not 22/10. Failing host steps throw their code.
bool HoldsAdobeRgbCalibration(CipMetadataQuery_i* metadata, CipMetadataTree_i* tree,
                              CipVariant_i* value, CalibrationTags tags);

}  // namespace ipRulesNs
