#include "meridel_files/gpmf.h"

#include <gtest/gtest.h>

#include <string>

#include "jpeg_fixtures.h"

namespace {

using ipFilesNs::GpmfWithoutKeys;
using meridel_test::Bytes;
using meridel_test::Concat;
using meridel_test::Text;

constexpr std::string_view kSerialKeys[] = {"CASN", "MUID"};

// One item: header, payload, zero padding to a multiple of 4.
Bytes Item(std::string_view key, char type, std::uint8_t size, std::uint16_t repeat,
           const Bytes& payload) {
    Bytes out = Text(key);
    out.push_back(static_cast<std::uint8_t>(type));
    out.push_back(size);
    out.push_back(static_cast<std::uint8_t>(repeat >> 8));
    out.push_back(static_cast<std::uint8_t>(repeat));
    out.insert(out.end(), payload.begin(), payload.end());
    out.resize(out.size() + (4 - payload.size() % 4) % 4, 0);
    return out;
}
Bytes TextItem(std::string_view key, std::string_view text) {
    return Item(key, 'c', 1, static_cast<std::uint16_t>(text.size()), Text(text));
}
// A container of the given structure size (its payload a multiple of it).
Bytes Container(std::string_view key, std::initializer_list<Bytes> items, std::uint8_t size = 1) {
    const Bytes payload = Concat(items);
    return Item(key, 0, size, static_cast<std::uint16_t>(payload.size() / size), payload);
}

const Bytes kDeviceId = Item("DVID", 'L', 4, 1, {0, 0, 0, 1});
const Bytes kFirmware = TextItem("FMWR", "HD6.01.01.51.00");  // 15 bytes and one of padding
const Bytes kSerial = TextItem("CASN", "C3221324657219");
const Bytes kMediaId = Item("MUID", 'L', 4, 8, Bytes(32, 0x5A));
const Bytes kModel = TextItem("MINF", "HERO6 Black");

TEST(GpmfWithoutKeys, RemovesItemsAtAnyDepthAndRebuildsTheContainersAround) {
    // A device holding a stream (structure size 4) with the serial and media id between other
    // items, and a serial at the top level too.
    const Bytes block =
        Concat({Container("DEVC", {kDeviceId,
                                   Container("STRM", {kFirmware, kSerial, kModel, kMediaId}, 4)}),
                kSerial});
    const Bytes expected =
        Container("DEVC", {kDeviceId, Container("STRM", {kFirmware, kModel}, 4)});
    const auto out = GpmfWithoutKeys(block, kSerialKeys);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, expected);
    // The result walks again and has nothing left to remove.
    EXPECT_EQ(GpmfWithoutKeys(*out, kSerialKeys), expected);
}

TEST(GpmfWithoutKeys, RemovesAContainerWholeByItsKey) {
    const Bytes block = Concat({kDeviceId, Container("CASN", {kModel}), kFirmware});
    EXPECT_EQ(GpmfWithoutKeys(block, kSerialKeys), Concat({kDeviceId, kFirmware}));
}

TEST(GpmfWithoutKeys, KeepsABlockWithoutThoseKeysByteForByte) {
    // Odd-sized payloads with their padding, a structure size that does not divide 4, an empty
    // container, a last item without its padding and zero fill after it.
    Bytes lastUnpadded = TextItem("PRES", "12MP_W");
    lastUnpadded.resize(lastUnpadded.size() - 2);
    const std::vector<Bytes> blocks = {
        Container("DEVC", {kDeviceId, Container("STRM", {kFirmware, kModel})}),
        Concat({Item("SCAL", 's', 3, 3, Bytes(9, 7)), Container("EMPT", {})}),
        Concat({Container("DEVC", {kFirmware}), Bytes(6, 0)}),
        Concat({kFirmware, lastUnpadded}),
        {},
    };
    for (const Bytes& block : blocks) {
        const auto out = GpmfWithoutKeys(block, kSerialKeys);
        ASSERT_TRUE(out.has_value()) << block.size();
        EXPECT_EQ(*out, block);
    }
}

Bytes Nested(int depth, const Bytes& leaf) {
    Bytes out = leaf;
    for (int i = 0; i < depth; ++i)
        out = Container("NEST", {out});
    return out;
}

TEST(GpmfWithoutKeys, RefusesBlocksThatDoNotParse) {
    // A child that fits the block but not its container: sizes are checked per level.
    Bytes overlong = Concat({Container("DEVC", {kFirmware}), kModel});
    overlong[15] = static_cast<std::uint8_t>(kFirmware.size() + 4);  // FMWR repeat, low byte
    Bytes truncated = Concat({kDeviceId, kSerial});
    truncated.resize(truncated.size() - 8);
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"a payload longer than the block", Item("MUID", 'L', 4, 0xFFFF, Bytes(16, 1))},
        {"a cut-off payload", truncated},
        {"a child longer than its container", overlong},
        {"a few bytes that are not zero fill", Concat({kDeviceId, {'C', 'A', 'S'}})},
        {"nesting one level too deep",
         Nested(ipFilesNs::kGpmfMaxDepth + 1, Item("CASN", 'c', 1, 1, {'x'}))},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(GpmfWithoutKeys(c.block, kSerialKeys).has_value()) << c.what;
    // The deepest nesting allowed still parses, and the key is found there.
    const auto deepest =
        GpmfWithoutKeys(Nested(ipFilesNs::kGpmfMaxDepth, Concat({kModel, kSerial})), kSerialKeys);
    ASSERT_TRUE(deepest.has_value());
    EXPECT_EQ(*deepest, Nested(ipFilesNs::kGpmfMaxDepth, kModel));
}

}  // namespace
