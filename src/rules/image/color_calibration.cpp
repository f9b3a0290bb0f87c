/*
 * Decides whether a file's calibration tags spell out Adobe RGB exactly. The tree is asked first
 * whether each needed tag exists, then the values are read through the metadata query into the
 * caller's one value, which is cleared before each read and holds the last tag read afterwards.
 * The first mismatch answers false, while a host call that fails on a tag that does exist throws
 * through Check.
 */
#include "rules/image/color_calibration.h"

#include <algorithm>
#include <span>

#include "rules/common/guard.h"
#include "rules/common/tree_nodes.h"

namespace ipRulesNs {
namespace {

// The first items of a rational array tag equal `expected`; a shorter array does not match.
bool LeadingRationalsMatch(CipMetadataQuery_i* metadata, CipVariant_i* value, const char16_t* path,
                           std::span<const std::uint64_t> expected) {
    Check(value->Clear());
    Check(metadata->GetValue(path, value));
    const std::uint64_t* items = nullptr;
    std::uint32_t count = 0;
    Check(value->GetURationalArray(&items, &count));
    if (items == nullptr || count < expected.size()) return false;
    return std::equal(expected.begin(), expected.end(), items);
}

}  // namespace

bool HoldsAdobeRgbCalibration(CipMetadataQuery_i* metadata, CipMetadataTree_i* tree,
                              CipVariant_i* value, CalibrationTags tags) {
    const bool withYCbCr = tags == CalibrationTags::kWithYCbCr;
    if (!NodeExists(tree, kGammaPath) || !NodeExists(tree, kWhitePointPath) ||
        !NodeExists(tree, kPrimaryChromaticitiesPath) ||
        (withYCbCr && !NodeExists(tree, kYCbCrCoefficientsPath)))
        return false;

    Check(value->Clear());
    Check(metadata->GetValue(kGammaPath, value));
    std::uint64_t gamma = 0;
    Check(value->GetURational(&gamma));
    if (gamma != kAdobeRgbGamma) return false;
    if (!LeadingRationalsMatch(metadata, value, kWhitePointPath, kAdobeRgbWhitePoint)) return false;
    if (!LeadingRationalsMatch(metadata, value, kPrimaryChromaticitiesPath, kAdobeRgbPrimaries))
        return false;
    // Without the YCbCr request the coefficients are neither looked for nor read, so a file that
    // lacks them or holds others still matches.
    return !withYCbCr || LeadingRationalsMatch(metadata, value, kYCbCrCoefficientsPath,
                                               kAdobeRgbYCbCrCoefficients);
}

}  // namespace ipRulesNs
