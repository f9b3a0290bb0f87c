// Where the colour space is kept, besides the calibration tags: the EXIF colour space, the
// maker note's own colour space tag, its picture-style selector and style table (and the one
// reading of that table), and the interoperability directory.
#pragma once

#include <cstdint>
#include <span>

#include "meridel/host.h"
#include "rules/common/guard.h"

namespace ipRulesNs {

inline constexpr const char16_t* kExifColorSpacePath = u"/$(EXIF)/{ushort=0xa001}";
inline constexpr const char16_t* kExifVersionPath = u"/$(EXIF)/{ushort=0x9000}";
inline constexpr const char16_t* kMakerNoteColorSpacePath = u"/$(MAKERNOTE)/{ushort=0x00b4}";
// Format 0x10E keeps the maker-note colour space in its private directory.
inline constexpr const char16_t* kZpxColorSpacePath = u"/ImageProp/DeVarekPrivate/{ushort=0x10b4}";

// Picture-style selector: item 10 of tag 0x00a0 when reading, of tag 0x00b1 when writing.
inline constexpr const char16_t* kStyleSelectorReadPath = u"/$(MAKERNOTE)/{ushort=0x00a0}";
inline constexpr const char16_t* kStyleSelectorReadItemPath = u"/$(MAKERNOTE)/{ushort=0x00a0}[10]";
inline constexpr const char16_t* kStyleSelectorWritePath = u"/$(MAKERNOTE)/{ushort=0x00b1}";
inline constexpr const char16_t* kStyleSelectorWriteItemPath = u"/$(MAKERNOTE)/{ushort=0x00b1}[10]";
// Style table: entries of three 16-bit items; item 3 x n is the colour space of entry n.
inline constexpr const char16_t* kStyleTablePath = u"/$(MAKERNOTE)/{ushort=0x4003}";
inline constexpr std::uint16_t kFirstStyle = 1;
inline constexpr std::uint16_t kLastStyle = 7;
// Style 4 is the camera's Adobe RGB style.
inline constexpr std::uint16_t kAdobeRgbStyle = 4;
inline constexpr std::uint32_t kStyleEntryItems = 3;

// The style table's items, borrowed from the value; a failing step throws its code.
inline std::span<const std::uint16_t> ReadStyleTable(CipMetadataQuery_i* metadata,
                                                     CipVariant_i* value) {
    Check(value->Clear());
    Check(metadata->GetValue(kStyleTablePath, value));
    const std::uint16_t* items = nullptr;
    std::uint32_t count = 0;
    Check(value->GetUInt16Array(&items, &count));
    if (items == nullptr) return {};
    return {items, count};
}

inline constexpr const char16_t* kInteropDirectoryPath = u"/$(EXIF)/interop";
inline constexpr const char16_t* kInteropIndexPath = u"/$(EXIF)/interop/{ushort=1}";
inline constexpr const char16_t* kInteropVersionPath = u"/$(EXIF)/interop/{ushort=2}";

inline constexpr std::uint32_t kZpxFormat = 0x10E;

}  // namespace ipRulesNs
