// Reading and writing XMP properties for the descriptive rules: text gets and writes through the
// metadata object, node tests through the tree view, array item paths, and the test that decides
// whether a file of a given format takes XMP written by the decoders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "meridel/host.h"

namespace ipRulesNs {

// GetValue of the path into the value, then GetString. 0 and the text, or the failing code.
CipResult GetXmpText(CipMetadataQuery_i* metadata, CipVariant_i* value, const char16_t* path,
                     std::u16string* text);
// Clear, SetString and SetValue of the path; the first failing code, or 0.
CipResult WriteXmpText(CipMetadataQuery_i* metadata, CipVariant_i* value, const char16_t* path,
                       std::u16string_view text);
// Whether the tree view has the node (a failing query counts as absent).
bool HasTreeNode(CipMetadataTree_i* tree, const char16_t* path);

// before + "{uint=k}" + after, k in decimal.
std::u16string XmpItemPath(std::u16string_view before, std::uint32_t item,
                           std::u16string_view after);

// "%d" and "%f" as UTF-16 text.
std::u16string DecimalText(std::int64_t value);
std::u16string FixedText(double value);

// Which decoder asks: each takes XMP on its own set of formats.
enum class XmpDecodeTarget { kRegions, kStructures, kRating, kDescription };

// 0 when the decoder may write XMP into this file, else 0xC0230005. Formats 0x30A and 0x30B
// pass the maker test: a file with a maker note but no XMP must name the maker "Varek".
CipResult CheckXmpDecodeFormat(XmpDecodeTarget target, CipMetadataQuery_i* metadata,
                               CipMetadataTree_i* tree, CipVariant_i* value);

inline constexpr char16_t kXmpRoot[] = u"/$(XMP)";
inline constexpr char16_t kMakerNoteRoot[] = u"/$(MAKERNOTE)";

}  // namespace ipRulesNs
