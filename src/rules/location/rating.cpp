/*
 * Converts a user's rating between a float and the forms that movies and pictures store. On
 * encode, the source callbacks replace the number or text in the caller's value with the float. On
 * decode, the float comes from the record at kRatingOffset and goes to the first movie rating
 * property found, or to the XMP. An XMP packet already there is patched if it has the expected
 * form and otherwise gets the rating as a property; a file without one gets a new minimal packet.
 */
#include "rules/location/rating.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "com/com_ptr.h"
#include "meridel/result_codes.h"
#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/number_text.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"
#include "rules/common/tree_nodes.h"
#include "rules/location/rating_packet.h"
#include "rules/location/xmp_access.h"
#include "value/text_helpers.h"

namespace ipRulesNs {
namespace {

constexpr char16_t kStarRating[] = u"/moov/udta/urat/StarRating";
constexpr char16_t kMakerNoteRating[] = u"/$(MAKERNOTE)/{ushort=0x0011}[127]";
constexpr char16_t kQuickTimeRating[] = u"/moov/meta/ilst['key:com.apple.quicktime.rating.user']";
constexpr char16_t kXmpRating[] = u"/$(XMP)/xmp:Rating";

// In tenths of a star, so 50 stands for five stars.
constexpr std::int32_t kStarRatingMaximum = 50;

// The rounded rating, refusing a value no rating property can hold.
std::int32_t RoundedOrRefused(float rating) {
    const std::optional<std::int32_t> rounded = RoundRating(rating);
    if (!rounded) Fail(cip::kRuleMalformed);
    return *rounded;
}

// Tries the three properties in a fixed order and writes only the first that exists; none is ever
// created.
[[nodiscard]] CipResult DecodeMovieRating(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                          CipVariant_i* value) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    float rating = 0;
    Check(record->ReadFloat(kRatingOffset, &rating));
    // The QuickTime branch writes this float as it is, so 4.5 stays 4.5. The other two branches
    // replace it with a whole number.
    Check(value->SetFloat(rating));

    if (HasTreeNode(tree.get(), kStarRating)) {
        // Tenths of a star in one signed byte: 12.5 stars and more wrap to a negative byte.
        const std::int64_t rounded = RoundedOrRefused(rating);
        // The rounding comes before the scaling: 3.7 becomes 4 and then 40. The 64-bit type keeps
        // the multiplication from overflowing for any 32-bit rating.
        const auto stars = static_cast<std::int8_t>(rating > 0 ? rounded * 10 : rounded);
        // A negative rating such as -1 is refused for this property, although RuleStarRating
        // passes negative bytes through on encode.
        if (stars < 0) return cip::kRuleMalformed;
        // Caps at five stars: a rating of 7 gives 70 and is stored as 50.
        Check(value->SetUInt8(
            static_cast<std::uint8_t>(std::min<std::int32_t>(stars, kStarRatingMaximum))));
        Check(metadata->SetValue(kStarRating, value));
    } else if (HasTreeNode(tree.get(), kMakerNoteRating)) {
        const auto stars = static_cast<std::int16_t>(RoundedOrRefused(rating));
        const std::int16_t clamped = std::clamp<std::int16_t>(stars, -1, 5);
        // A rating of -1 is stored as 0xFFFF, which RuleMovieRating turns back into -1.
        Check(value->SetUInt16(static_cast<std::uint16_t>(clamped)));
        Check(metadata->SetValue(kMakerNoteRating, value));
    } else if (HasTreeNode(tree.get(), kQuickTimeRating)) {
        Check(metadata->SetValue(kQuickTimeRating, value));
    } else {
        return cip::kRuleAbsent;
    }
    return cip::kOk;
}

[[nodiscard]] CipResult DecodeXmpRating(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                        CipVariant_i* value) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    const bool hasXmp = HasTreeNode(tree.get(), kXmpRoot);
    Check(CheckXmpDecodeFormat(XmpDecodeTarget::kRating, metadata, tree.get(), value));
    float rating = 0;
    Check(record->ReadFloat(kRatingOffset, &rating));
    // Rounded before anything is written, so a rating that cannot be held leaves the XMP as it
    // was.
    const std::int32_t rounded = RoundedOrRefused(rating);

    if (hasXmp) {
        // A packet that is not in the form this library writes gets the property instead.
        if (CipFailed(UpdateXmpPacketRating(tree.get(), value, rounded)))
            Check(WriteXmpText(metadata, value, kXmpRating, DecimalText(rounded)));
        return cip::kOk;
    }
    const std::size_t packetSize = MinimalXmpPacketSize(metadata->GetFormat());
    // Size 0 marks a format for which no packet is created; a file that already has XMP does not
    // reach this test.
    if (packetSize == 0) return cip::kRuleNotApplicable;
    std::vector<std::uint8_t> packet;
    Check(BuildMinimalXmpPacket(packetSize, rounded, &packet));
    Check(value->Clear());
    Check(value->SetUndefinedArray(packet.data(), static_cast<std::uint32_t>(packet.size())));
    Check(metadata->SetValue(kXmpRoot, value));
    return cip::kOk;
}

// Removes only the space character; tabs and line breaks stay. Text made of spaces alone becomes
// empty.
std::u16string TrimBlanks(std::u16string_view text) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(u' ');
    return std::u16string(text.substr(first, last - first + 1));
}

}  // namespace

std::optional<std::int32_t> RoundRating(double rating) {
    if (!std::isfinite(rating)) return std::nullopt;
    // Adds the half away from zero and then cuts: 2.5 becomes 3, -2.5 becomes -3 and -0.4 becomes
    // 0.
    const double rounded = rating > 0 ? std::trunc(rating + 0.5) : std::trunc(rating - 0.5);
    // The range is tested on the double, because converting one that does not fit a 32-bit integer
    // is undefined.
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

[[nodiscard]] CipResult RuleMovieRating(CipMetadataQuery_i* metadata, std::int32_t mode,
                                        CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    return Guarded([&]() -> CipResult {
        if (mode == kModeRemove) return cip::kNotHandled;
        if (mode != kModeEncode && mode != kModeDecode) return cip::kRuleBadMode;
        // The record must be given on encode too, although that branch uses the value alone.
        if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
        if (mode == kModeEncode) {
            if (value == nullptr) return cip::kRuleNullPointer;
            std::uint16_t raw = 0;
            Check(value->GetUInt16(&raw));
            // 0xFFFF is the maker's "rejected", -1.
            return value->SetFloat(static_cast<float>(static_cast<std::int16_t>(raw)));
        }
        ScratchValue scratch(metadata, value);
        Check(scratch.status());
        return DecodeMovieRating(metadata, record, scratch.get());
    });
}

[[nodiscard]] CipResult RuleXmpRatingDecode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept {
    return RunDecodeGroup(metadata, mode, record, value, DecodeXmpRating);
}

[[nodiscard]] CipResult RuleStarRating(CipMetadataQuery_i*, std::int32_t mode, CipBinaryRecord_i*,
                                       CipVariant_i* value) noexcept {
    return RunEncodeSource(mode, value, [](CipVariant_i* v) {
        std::uint8_t raw = 0;
        Check(v->GetUInt8(&raw));
        const auto stars = static_cast<std::int8_t>(raw);
        // Only positive bytes are tenths: 45 gives 4.5, while 0xFF reads as -1 and stays -1.
        return v->SetFloat(stars > 0 ? stars / 10.0f : static_cast<float>(stars));
    });
}

[[nodiscard]] CipResult RuleXmpRatingEncode(CipMetadataQuery_i*, std::int32_t mode,
                                            CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(mode, value, [](CipVariant_i* v) {
        const char16_t* text = nullptr;
        Check(v->GetString(&text));
        const std::u16string trimmed = TrimBlanks(text == nullptr ? u"" : text);
        const float rating = ipValueNs::TextToFloat(trimmed.c_str());
        // The value can be cleared now because the trimmed text is a copy and the number has
        // already been taken from it.
        Check(v->Clear());
        return v->SetFloat(rating);
    });
}

}  // namespace ipRulesNs
