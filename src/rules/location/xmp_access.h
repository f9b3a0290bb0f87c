// Reading and writing XMP properties for the descriptive rules: text gets and writes through the
// metadata object, array item paths, the test that decides whether a file of a given format takes
// XMP written by the decoders, and what every XMP decoder starts with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "com/com_ptr.h"
#include "meridel/host.h"

namespace ipRulesNs {

// GetValue of the path into the value, then GetString. 0 and the text, or the failing code.
[[nodiscard]] CipResult GetXmpText(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                   const char16_t* path, std::u16string* text);
// Clear, SetString and SetValue of the path; the first failing code, or 0.
[[nodiscard]] CipResult WriteXmpText(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                     const char16_t* path, std::u16string_view text);

// before + "{uint=k}" + after, k in decimal.
std::u16string XmpItemPath(std::u16string_view before, std::uint32_t item,
                           std::u16string_view after);

// Which decoder asks: each takes XMP on its own set of formats.
enum class XmpDecodeTarget { kRegions, kStructures, kRating, kDescription };

// 0 when the decoder may write XMP into this file, else 0xC0230005. Formats 0x30A and 0x30B
// pass the maker test: a file with a maker note but no XMP must name the maker "Varek".
[[nodiscard]] CipResult CheckXmpDecodeFormat(XmpDecodeTarget target, CipMetadataQuery_i* metadata,
                                             CipMetadataTree_i* tree, CipVariant_i* value);

// What a decoder starts with: a value of its own for its writes, the tree view, and whether the
// node `probe` was there before anything is written (false without a probe). A file that does
// not take XMP from the decoder, like any failing step, throws its code.
struct XmpDecodeStart {
    ipCOMNs::ComPtr<CipVariant_i> text;
    ipCOMNs::ComPtr<CipMetadataTree_i> tree;
    bool hadNode = false;
};
XmpDecodeStart OpenXmpDecode(CipMetadataQuery_i* metadata, XmpDecodeTarget target,
                             const char16_t* probe = nullptr);

inline constexpr char16_t kXmpRoot[] = u"/$(XMP)";
inline constexpr char16_t kMakerNoteRoot[] = u"/$(MAKERNOTE)";

}  // namespace ipRulesNs
