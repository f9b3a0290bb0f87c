// The rating inside an XMP packet: the minimal packet, patching its rating in place, and the
// packets that are refused.
#include "rules/location/rating_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "meridel/result_codes.h"
#include "support/case_name.h"
#include "support/leak_check.h"

namespace {

using meridel_test::CaseName;
using meridel_test::PrintTo;
using namespace ipRulesNs;

std::vector<std::uint8_t> Built(std::size_t size, std::int32_t rating) {
    std::vector<std::uint8_t> packet;
    EXPECT_EQ(BuildMinimalXmpPacket(size, rating, &packet), cip::kOk);
    return packet;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

class RatingPacketTest : public meridel_test::LeakCheckedTest {};

TEST_F(RatingPacketTest, MinimalPacketHasPrefixRatingClosingPaddingAndTrailer) {
    ASSERT_EQ(kXmpRatingPacketPrefix.size(), 237u);
    ASSERT_EQ(kXmpRatingPacketClosing.size(), 53u);
    ASSERT_EQ(kXmpPacketTrailer.size(), 19u);
    EXPECT_EQ(kXmpRatingPacketPrefix.substr(0, 20),
              std::string_view("<?xpacket begin='\xEF\xBB\xBF"));
    EXPECT_EQ(kXmpRatingPacketPrefix.substr(225), "<xmp:Rating>");

    const std::vector<std::uint8_t> packet = Built(2560, 3);
    ASSERT_EQ(packet.size(), 2560u);
    const std::string text(packet.begin(), packet.end());
    EXPECT_EQ(text.substr(0, 237), kXmpRatingPacketPrefix);
    EXPECT_EQ(text.substr(237, 1), "3");
    EXPECT_EQ(text.substr(238, 53), kXmpRatingPacketClosing);
    EXPECT_EQ(text.substr(2541), kXmpPacketTrailer);
    // 2560 - 1 - 309 = 2250 padding bytes, a line feed at every 101st.
    const std::string padding = text.substr(291, 2250);
    for (std::size_t k = 1; k <= padding.size(); ++k)
        ASSERT_EQ(padding[k - 1], k % 101 == 0 ? '\n' : ' ') << "padding byte " << k;
}

TEST_F(RatingPacketTest, MinimalPacketNeedsRoomForTheRatingText) {
    std::vector<std::uint8_t> packet;
    EXPECT_EQ(BuildMinimalXmpPacket(309, 3, &packet), cip::kRuleMissing);
    EXPECT_EQ(BuildMinimalXmpPacket(310, 10, &packet), cip::kRuleMissing);
    EXPECT_EQ(BuildMinimalXmpPacket(310, 3, &packet), cip::kOk);
    EXPECT_EQ(packet.size(), 310u);
    EXPECT_EQ(BuildMinimalXmpPacket(2560, 3, nullptr), cip::kRuleNullPointer);
}

TEST_F(RatingPacketTest, PacketSizeByFormat) {
    const std::pair<std::uint32_t, std::size_t> cases[] = {
        {0x10E, 65502}, {0x10F, 8192}, {0x110, 8192}, {0x202, 2560}, {0x203, 2560}, {0x308, 2560},
        {0x309, 2560},  {0x30A, 2560}, {0x30B, 2560}, {0x917, 0},    {0x205, 0},    {0x614, 0},
    };
    for (const auto& [format, size] : cases)
        EXPECT_EQ(MinimalXmpPacketSize(format), size) << std::hex << format;
}

struct PatchCase {
    const char* name;
    std::int32_t from;
    std::int32_t to;
};

class RatingPatch : public meridel_test::LeakCheckedTestWithParam<PatchCase> {};

// Growing or shrinking the text keeps the size and leaves exactly the packet that would have
// been built with the new rating: same padding pattern, same trailer.
TEST_P(RatingPatch, GivesThePacketBuiltWithTheNewRating) {
    const PatchCase& c = GetParam();
    for (std::size_t size : {std::size_t{2560}, std::size_t{8192}}) {
        std::vector<std::uint8_t> packet = Built(size, c.from);
        ASSERT_EQ(PatchXmpRating(packet.data(), packet.size(), c.to), cip::kOk);
        EXPECT_EQ(packet, Built(size, c.to)) << "packet size " << size;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ratings, RatingPatch,
    ::testing::Values(PatchCase{"SameLength", 3, 4}, PatchCase{"GrowsByOne", 3, 10},
                      PatchCase{"ShrinksByOne", 10, 3}, PatchCase{"Negative", 3, -1},
                      PatchCase{"FromNegative", -1, 5}, PatchCase{"GrowsByTen", 0, -2147483647 - 1},
                      PatchCase{"ShrinksByTen", -2147483647 - 1, 0}),
    CaseName());

TEST_F(RatingPacketTest, RepeatedPatchesKeepThePattern) {
    std::vector<std::uint8_t> packet = Built(2560, 3);
    for (std::int32_t rating : {10, 100, -5, 0, 12345, 2})
        ASSERT_EQ(PatchXmpRating(packet.data(), packet.size(), rating), cip::kOk);
    EXPECT_EQ(packet, Built(2560, 2));
}

struct RefusedCase {
    const char* name;
    std::vector<std::uint8_t> packet;
    std::int32_t rating;
};

class RatingPatchRefused : public meridel_test::LeakCheckedTestWithParam<RefusedCase> {};

// Each packet is its own allocation of exactly its size, so a read or write past it shows under
// the address sanitizer; a refused packet is left as it was.
TEST_P(RatingPatchRefused, LeavesThePacketUntouched) {
    const RefusedCase& c = GetParam();
    std::vector<std::uint8_t> packet = c.packet;
    EXPECT_EQ(PatchXmpRating(packet.empty() ? nullptr : packet.data(), packet.size(), c.rating),
              cip::kRuleNotApplicable);
    EXPECT_EQ(packet, c.packet);
}

std::vector<std::uint8_t> WithByte(std::vector<std::uint8_t> packet, std::size_t at,
                                   std::uint8_t byte) {
    packet[at] = byte;
    return packet;
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view p : parts)
        text += p;
    return Bytes(text);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, RatingPatchRefused,
    ::testing::Values(
        RefusedCase{"Empty", {}, 3},
        RefusedCase{"ShorterThanPrefix", Bytes("<?xpacket begin='"), 3},
        RefusedCase{"PrefixOnly", Bytes(kXmpRatingPacketPrefix), 3},
        RefusedCase{"PrefixAndTrailerOnly", Concat({kXmpRatingPacketPrefix, kXmpPacketTrailer}), 3},
        // The trailer overlapping the prefix is not a packet.
        RefusedCase{"TrailerInsidePrefix",
                    Concat({kXmpRatingPacketPrefix.substr(0, 230), kXmpPacketTrailer}), 3},
        RefusedCase{"OtherPrefix", WithByte(Built(2560, 3), 30, 'X'), 3},
        RefusedCase{"NoTrailer", WithByte(Built(2560, 3), 2559, ' '), 3},
        RefusedCase{"TextRunsIntoTrailer", Concat({kXmpRatingPacketPrefix, "3", kXmpPacketTrailer}),
                    10},
        RefusedCase{
            "NoPaddingToGrowInto",
            Concat({kXmpRatingPacketPrefix, "3", kXmpRatingPacketClosing, kXmpPacketTrailer}), 10},
        RefusedCase{
            "TooLittlePadding",
            Concat({kXmpRatingPacketPrefix, "3", kXmpRatingPacketClosing, " ", kXmpPacketTrailer}),
            100},
        RefusedCase{"NoClosingTag", Concat({kXmpRatingPacketPrefix, "3<   ", kXmpPacketTrailer}),
                    10}),
    CaseName());

TEST_F(RatingPacketTest, PatchStaysInsideTheGivenRange) {
    // The packet sits between guard bytes; patching it leaves them alone.
    const std::vector<std::uint8_t> inner = Built(2560, 100);
    // Made at its final size and filled in place: GCC 12 at -O2 takes an insert at the end of a
    // freshly filled vector for a copy out of bounds (-Warray-bounds, a false positive).
    std::vector<std::uint8_t> buffer(16 + inner.size() + 16, 0xAB);
    std::copy(inner.begin(), inner.end(), buffer.begin() + 16);
    std::fill(buffer.end() - 16, buffer.end(), 0xCD);
    ASSERT_EQ(PatchXmpRating(buffer.data() + 16, inner.size(), 5), cip::kOk);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 16),
              std::vector<std::uint8_t>(16, 0xAB));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.end() - 16, buffer.end()),
              std::vector<std::uint8_t>(16, 0xCD));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 16, buffer.end() - 16), Built(2560, 5));
}

}  // namespace
