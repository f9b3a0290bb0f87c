// Fixtures shared by the colour space tests: the tag paths and the Adobe RGB calibration.
#pragma once

#include <string>
#include <vector>

#include "meridel/operations.h"
#include "meridel_host/value.h"
#include "support/builders.h"
#include "support/src/values.h"

namespace color_space_test {

using ipHostNs::Value;
using meridel_test::AsciiBytes;
using meridel_test::Property;
using meridel_test::R;
using meridel_test::Rationals;
using meridel_test::UInt16s;

constexpr std::uint32_t kRecordOperation = cip::code(cip::Op::ColorSpace);
constexpr std::uint32_t kQueryOperationA = cip::code(cip::Op::ColorSpaceCodeA);
constexpr std::uint32_t kQueryOperationB = cip::code(cip::Op::ColorSpaceCodeB);

constexpr const char16_t* kExifColorSpace = u"/$(EXIF)/{ushort=0xa001}";
constexpr const char16_t* kGamma = u"/$(EXIF)/{ushort=0xa500}";
constexpr const char16_t* kWhitePoint = u"/$(IFD)/{ushort=0x013e}";
constexpr const char16_t* kPrimaries = u"/$(IFD)/{ushort=0x013f}";
constexpr const char16_t* kYCbCr = u"/$(IFD)/{ushort=0x0211}";
constexpr const char16_t* kMakerNoteColor = u"/$(MAKERNOTE)/{ushort=0x00b4}";
constexpr const char16_t* kSelector = u"/$(MAKERNOTE)/{ushort=0x003f}";
constexpr const char16_t* kStyleRead = u"/$(MAKERNOTE)/{ushort=0x00a0}";
// The decode tests set item 10 here to choose where the style's colour goes, and with style 1 the
// decode writes back into this same tag.
constexpr const char16_t* kStyleWrite = u"/$(MAKERNOTE)/{ushort=0x00b1}";
constexpr const char16_t* kStyleTable = u"/$(MAKERNOTE)/{ushort=0x4003}";
// Reached through the interop child of the EXIF directory, so removing that directory takes the
// index and the version with it.
constexpr const char16_t* kInteropIndex = u"/$(EXIF)/interop/{ushort=1}";
constexpr const char16_t* kInteropVersion = u"/$(EXIF)/interop/{ushort=2}";
constexpr const char16_t* kExifVersion = u"/$(EXIF)/{ushort=0x9000}";

inline const Value kAdobeWhitePoint = Rationals({R(313, 1000), R(329, 1000)});
// Pairs of x and y for red, green and blue, in that order: (0.64, 0.33), (0.21, 0.71) and (0.15,
// 0.06).
inline const Value kAdobePrimaries =
    Rationals({R(64, 100), R(33, 100), R(21, 100), R(71, 100), R(15, 100), R(6, 100)});
// Weights of red, green and blue in luma; 0.299 + 0.587 + 0.114 = 1.
inline const Value kAdobeYCbCr = Rationals({R(299, 1000), R(587, 1000), R(114, 1000)});

// Takes the first list by value and appends the second, so the shared constants are not changed.
// Nothing is merged: a path in both lists appears twice.
inline std::vector<Property> With(std::vector<Property> a, const std::vector<Property>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Gamma, white point and primaries: what the first method needs to see Adobe RGB.
inline const std::vector<Property> kAdobeCalibration = {{kGamma, Value::URational(22, 10)},
                                                        {kWhitePoint, kAdobeWhitePoint},
                                                        {kPrimaries, kAdobePrimaries}};
// Must stay below the values it copies: these variables are initialised in order of definition,
// and further up it would copy lists that are not built yet.
inline const std::vector<Property> kAdobeCalibrationWithYCbCr =
    With(kAdobeCalibration, {{kYCbCr, kAdobeYCbCr}});
inline const Property kSecondLayout = {kSelector, Value::UInt32(1)};

// Item 10 of the style selector tag holds `style`.
inline Property StyleSelector(const char16_t* path, std::uint16_t style) {
    // Twelve items, 0 to 11, so that item 10 exists. Style 3 makes the decode update the style
    // table.
    return {path, meridel_test::ItemsWith(CipVT_UInt16, 12, {{10, style}})};
}

}  // namespace color_space_test
