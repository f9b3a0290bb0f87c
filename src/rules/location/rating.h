// The user's rating of a picture or movie (operation 0x80000012, a float at offset 8 of a
// 12-byte record): the encode conversions of the movie and XMP sources, and the decoders that
// write the rating into a movie's existing rating property or into a picture's XMP.
#pragma once

#include <cstdint>
#include <optional>

#include "meridel/host.h"

namespace ipRulesNs {

inline constexpr std::size_t kRatingOffset = 8;

// Rounds halves away from zero; nullopt for a value that is not finite or does not fit a signed
// 32-bit number.
std::optional<std::int32_t> RoundRating(double rating);

// Source callback: the maker-note value, signed 16-bit, to the rating float.
[[nodiscard]] CipResult RuleMovieRating(CipMetadataQuery_i* metadata, std::int32_t mode,
                                        CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
// Group callback of the decode phase for still images: the rating into the XMP packet.
[[nodiscard]] CipResult RuleXmpRatingDecode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept;
// Source callback: the star-rating byte (tenths of a star when positive) to the rating float.
[[nodiscard]] CipResult RuleStarRating(CipMetadataQuery_i* metadata, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
// Source callback: the xmp:Rating text to the rating float.
[[nodiscard]] CipResult RuleXmpRatingEncode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
