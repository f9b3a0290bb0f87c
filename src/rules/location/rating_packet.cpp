/*
 * Builds an XMP packet that holds nothing but a rating, and replaces the rating in such a packet
 * without changing its size. The layout is prefix, decimal rating, closing tags, padding and
 * trailer, and the padding takes up any difference in length. BuildMinimalXmpPacket writes this
 * layout and PatchXmpRating recognises it by the same prefix and trailer. UpdateXmpPacketRating
 * saves the tree's packet to a memory stream, patches the bytes and sets them back.
 */
#include "rules/location/rating_packet.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "com/com_ptr.h"
#include "com/create_instance.h"
#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "rules/common/guard.h"
#include "value/text_helpers.h"

namespace ipRulesNs {

// The packet identifier is the one the XMP packet wrapper fixes; the namespace names are those
// of the XMP meta element, RDF and XMP basic.
const std::string_view kXmpRatingPacketPrefix =
    "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
    "<xmp:Rating>";
const std::string_view kXmpRatingPacketClosing =
    "</xmp:Rating></rdf:Description></rdf:RDF></x:xmpmeta>";
const std::string_view kXmpPacketTrailer = "<?xpacket end='w'?>";

namespace {

constexpr char16_t kXmpNode[] = u"/$(XMP)";

std::string RatingText(std::int32_t rating) {
    // The longest 32-bit number, -2147483648, has 11 characters, so 16 leaves room for the NUL.
    char text[16] = {};
    ipValueNs::SafePrint(text, sizeof text, "%d", static_cast<int>(rating));
    return text;
}

// The size test comes first and keeps the comparison inside the data.
bool StartsWith(const std::uint8_t* data, std::size_t size, std::string_view part) {
    return size >= part.size() && std::memcmp(data, part.data(), part.size()) == 0;
}

// Positions count from 1 at the given start, so a caller has to pass the beginning of the padding
// to get the same pattern again.
void FillPadding(std::uint8_t* padding, std::size_t length) {
    for (std::size_t k = 1; k <= length; ++k)
        padding[k - 1] = XmpPaddingByte(k);
}

}  // namespace

std::size_t MinimalXmpPacketSize(std::uint32_t format) {
    switch (format) {
        case 0x10E:
            return 65502;
        case 0x10F:
        case 0x110:
            return 8192;
        case 0x202:
        case 0x203:
        case 0x308:
        case 0x309:
        case 0x30A:
        case 0x30B:
            return 2560;
        default:
            return 0;
    }
}

// Every refusal comes before the first write, so a packet that is turned down is left unchanged.
// The old rating is whatever stands before the next '<'; it is not checked to be a number.
[[nodiscard]] CipResult PatchXmpRating(std::uint8_t* packet, std::size_t size,
                                       std::int32_t rating) noexcept {
    const std::size_t textStart = kXmpRatingPacketPrefix.size();
    // Ensures that the subtraction below cannot go under zero and that prefix and trailer do not
    // overlap.
    if (packet == nullptr || size < textStart + kXmpPacketTrailer.size())
        return cip::kRuleNotApplicable;
    const std::size_t trailer = size - kXmpPacketTrailer.size();
    if (!StartsWith(packet, size, kXmpRatingPacketPrefix) ||
        !StartsWith(packet + trailer, kXmpPacketTrailer.size(), kXmpPacketTrailer))
        return cip::kRuleNotApplicable;

    std::uint8_t* const end = packet + trailer;
    std::uint8_t* const textEnd = std::find(packet + textStart, end, '<');
    if (textEnd == end) return cip::kRuleNotApplicable;
    const std::size_t oldLength = static_cast<std::size_t>(textEnd - (packet + textStart));
    const std::string text = RatingText(rating);

    if (text.size() != oldLength) {
        // The padding runs from the last '>' to the trailer; it absorbs the length change.
        const auto lastGt =
            std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(textEnd), '>');
        if (lastGt == std::make_reverse_iterator(textEnd)) return cip::kRuleNotApplicable;
        // The base of the reverse iterator is the position just after the last '>', the first byte
        // of padding.
        std::uint8_t* const padding = lastGt.base();
        const auto paddingLength = static_cast<std::size_t>(end - padding);
        if (text.size() > oldLength) {
            const std::size_t d = text.size() - oldLength;
            if (paddingLength < d) return cip::kRuleNotApplicable;
            // From 4 to -1 the text grows by 1: the tail moves right by one and the last padding
            // byte is dropped. Taking d off the count stops the move at the trailer.
            std::memmove(textEnd + d, textEnd, static_cast<std::size_t>(end - textEnd) - d);
        } else {
            const std::size_t d = oldLength - text.size();
            std::memmove(textEnd - d, textEnd, static_cast<std::size_t>(end - textEnd));
            // From -1 to 5 everything up to the trailer moves left by one. The padding then starts
            // d bytes earlier and is refilled as a whole, which also covers the bytes freed at its
            // end.
            FillPadding(padding - d, paddingLength + d);
        }
    }
    std::memcpy(packet + textStart, text.data(), text.size());
    return cip::kOk;
}

[[nodiscard]] CipResult UpdateXmpPacketRating(CipMetadataTree_i* tree, CipVariant_i* value,
                                              std::int32_t rating) noexcept {
    return Guarded([&]() -> CipResult {
        if (tree == nullptr) return cip::kRuleMissing;
        if (value == nullptr) return cip::kRuleNullPointer;
        Check(tree->GetNodeValue(kXmpNode, value));
        ipCOMNs::ComPtr<CipUnknown_i> object;
        Check(value->GetInterface(object.put()));
        if (!object) return cip::kRuleNotApplicable;
        ipCOMNs::ComPtr<CipPacketWriter_i> writer;
        Check(object->QueryInterface(cip::kIidPacketWriter, writer.putVoid()));

        ipCOMNs::ComPtr<CipMemoryStream_i> stream;
        Check(ipCOMNs::CreateInstanceByClass(cip::kClsidMemoryStream, cip::kIidMemoryStream,
                                             stream.putVoid()));
        Check(writer->SaveToStream(stream.get()));
        std::uint64_t size = 0;
        Check(stream->GetSize(&size));
        // SetUndefinedArray takes a 32-bit count, so a larger packet could not be handed back.
        if (size > std::numeric_limits<std::uint32_t>::max()) return cip::kRuleNotApplicable;
        // Saving moves the stream position, so it is set back to the start before the read.
        Check(stream->SetPosition(0));
        std::vector<std::uint8_t> packet(static_cast<std::size_t>(size));
        std::uint64_t read = 0;
        if (size != 0) Check(stream->Read(packet.data(), size, &read));
        // A short read is refused, so a partly filled buffer is not patched. An empty packet
        // passes here and is turned down by PatchXmpRating for its size.
        if (read != size) return cip::kRuleNotApplicable;

        Check(PatchXmpRating(packet.data(), packet.size(), rating));
        Check(value->Clear());
        Check(value->SetUndefinedArray(packet.data(), static_cast<std::uint32_t>(packet.size())));
        Check(tree->SetNodeValue(kXmpNode, value));
        return cip::kOk;
    });
}

[[nodiscard]] CipResult BuildMinimalXmpPacket(std::size_t packetSize, std::int32_t rating,
                                              std::vector<std::uint8_t>* packet) noexcept {
    if (packet == nullptr) return cip::kRuleNullPointer;
    const std::string text = RatingText(rating);
    const std::size_t fixed =
        kXmpRatingPacketPrefix.size() + kXmpRatingPacketClosing.size() + kXmpPacketTrailer.size();
    // Also keeps the padding length computed below from going under zero.
    if (packetSize < text.size() + fixed) return cip::kRuleMissing;
    try {
        // The allocation can throw, and the function is noexcept, so the failure has to become a
        // result code here.
        packet->assign(packetSize, 0);
    } catch (...) {
        return cip::kRuleNullPointer;
    }
    std::uint8_t* at = packet->data();
    at = std::copy(kXmpRatingPacketPrefix.begin(), kXmpRatingPacketPrefix.end(), at);
    at = std::copy(text.begin(), text.end(), at);
    at = std::copy(kXmpRatingPacketClosing.begin(), kXmpRatingPacketClosing.end(), at);
    // Whatever the other parts leave over becomes padding, so the trailer ends exactly at
    // packetSize, where PatchXmpRating looks for it.
    const std::size_t padding = packetSize - text.size() - fixed;
    FillPadding(at, padding);
    std::copy(kXmpPacketTrailer.begin(), kXmpPacketTrailer.end(), at + padding);
    return cip::kOk;
}

}  // namespace ipRulesNs
