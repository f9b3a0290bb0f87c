// Ratings.
#include "rules/location/rating.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

using ipRulesNs::RuleMovieRating;
using ipRulesNs::RuleStarRating;
using ipRulesNs::RuleXmpRatingDecode;
using ipRulesNs::RuleXmpRatingEncode;

// clang-format off
// Rating of a movie: the QuickTime user-rating key, the maker-note value, then the star-rating
// box; decoded into whichever of them the destination has.
// List 37: rating (operation 0x80000012), formats 0x614, 0x816.
constexpr RuleRecord kRatingMovie[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeFloat, kEncode),
        source(u"/moov/meta/ilst['key:com.apple.quicktime.rating.user']", kTypeFloat),
        source(u"/$(MAKERNOTE)/{ushort=0x0011}[127]", kTypeUInt16 | kTypeInt16, RuleMovieRating),
        source(u"/moov/udta/urat/StarRating", kTypeUInt8 | kTypeInt8, RuleStarRating),
    endGroup(),
    group(8, 4, kTypeFloat, kDecode, RuleMovieRating),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// Rating of a still image: the XMP rating text; decoded into the XMP packet.
// List 38: rating (operation 0x80000012), any format.
constexpr RuleRecord kRatingXmp[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(12),
    lengthField(),
    group(8, 4, kTypeFloat, kEncode),
        source(u"@[1:1],/$(XMP)/xmp:Rating", kTypeString, RuleXmpRatingEncode),
    endGroup(),
    group(8, 4, kTypeFloat, kDecode, RuleXmpRatingDecode),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};

// clang-format on

}  // namespace ipPolicyNs
