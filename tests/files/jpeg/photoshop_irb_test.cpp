/*
 * Tests parsing, editing and rebuilding of Photoshop resource blocks. Resource assembles raw
 * bytes, MustParse turns them into a PhotoshopIrb, and Ids reduces that to its order of ids. The
 * tests then edit and serialize it, comparing with exact bytes or parsing the result again. Two
 * tests reach further, to the corpus files and to exiftool, and are skipped when those are
 * missing.
 */
#include "jpeg/photoshop_irb.h"

#include <gtest/gtest.h>

#include "common/md5.h"
#include "jpeg/jpeg_file.h"
#include "jpeg_fixtures.h"

namespace {

using ipFilesNs::PhotoshopIrb;
using meridel_test::Bytes;
using meridel_test::Concat;
using meridel_test::Text;

// Name, size and data go in exactly as given, with no padding added and no check that size matches
// data. That lets a caller build a missing pad or a false size. The id is written high byte first:
// 0x0425 becomes 04 25.
Bytes Resource(std::uint16_t id, const Bytes& nameAndPad, const Bytes& size, const Bytes& data) {
    return Concat({Text("8BIM"),
                   {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)},
                   nameAndPad,
                   size,
                   data});
}

// IPTC (0x0404, empty name, 5 bytes of data and a pad byte), a stale digest (0x0425, name "ab"
// padded), a resource with an odd name length needing no pad, and trailing zeros.
const Bytes kIptc{0x1C, 0x02, 0x78, 0x00, 0x01};
// The name field, counting its length byte, and the data are each padded to an even length. "ab"
// takes 1 + 2 = 3 bytes and gets a zero, "x" takes 2 and gets none. The size field leaves the pad
// out: 5 for the six bytes stored.
const Bytes kBlock = Concat({
    Resource(0x0404, {0, 0}, {0, 0, 0, 5}, Concat({kIptc, {0}})),
    Resource(0x0425, {2, 'a', 'b', 0}, {0, 0, 0, 16}, Bytes(16, 0xEE)),
    Resource(0x03ED, {1, 'x'}, {0, 0, 0, 2}, {7, 8}),
    Bytes(4, 0),
});

// Uses EXPECT because gtest's ASSERT macros work only in functions that return void. After a
// failed parse the test is marked failed but still goes on with the returned object.
PhotoshopIrb MustParse(const Bytes& bytes) {
    PhotoshopIrb irb;
    const auto status = PhotoshopIrb::Parse(bytes, &irb);
    EXPECT_TRUE(status.ok()) << status.message;
    return irb;
}

std::vector<std::uint16_t> Ids(const PhotoshopIrb& irb) {
    std::vector<std::uint16_t> out;
    for (const auto& r : irb.Resources())
        out.push_back(r.id);
    return out;
}

TEST(PhotoshopIrb, ParsesResourcesAndRebuildsTheSameBytes) {
    const PhotoshopIrb irb = MustParse(kBlock);
    EXPECT_EQ(Ids(irb), (std::vector<std::uint16_t>{0x0404, 0x0425, 0x03ED}));
    EXPECT_EQ(irb.Find(0x0404)->data, kIptc);
    EXPECT_EQ(irb.Find(0x0425)->name, Text("ab"));
    EXPECT_EQ(irb.Find(0x03ED)->data, (Bytes{7, 8}));
    EXPECT_EQ(irb.Find(0x0001), nullptr);
    // Covers the pads, the names, the four trailing zeros and the stale digest, which a plain
    // parse and rebuild must not refresh.
    EXPECT_EQ(irb.Serialize(), kBlock);
}

TEST(PhotoshopIrb, ALastResourceWhosePadTheBlockCutStaysUnpaddedUntilOneFollows) {
    const Bytes cut = Resource(0x0404, {0, 0}, {0, 0, 0, 5}, kIptc);
    PhotoshopIrb irb = MustParse(cut);
    EXPECT_EQ(irb.Serialize(), cut);
    // Another resource after it: the pad comes back, so the next header stays aligned.
    irb.Set(0x03ED, Bytes{7, 8});
    // cut is 4 + 2 + 2 + 4 + 5 = 17 bytes long, so the single zero puts the next header at offset
    // 18. The added resource gets an empty name, stored as two zero bytes.
    EXPECT_EQ(irb.Serialize(), Concat({cut, {0}, Resource(0x03ED, {0, 0}, {0, 0, 0, 2}, {7, 8})}));
    // Its own data set anew: padded as any written resource.
    PhotoshopIrb again = MustParse(cut);
    // The data is the same as before. Calling Set is enough to bring the pad back.
    again.Set(0x0404, kIptc);
    EXPECT_EQ(again.Serialize(), Concat({cut, {0}}));
}

TEST(PhotoshopIrb, CorpusBlocksRebuildToTheirBytes) {
    const auto files = meridel_test::CorpusJpegs();
    if (files.empty()) GTEST_SKIP() << "../shared/corpus is missing";
    int blocks = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        ipFilesNs::JpegFile file;
        if (!ipFilesNs::JpegFile::Parse(meridel_test::ReadFile(path), &file).ok()) continue;
        const auto block = file.PhotoshopIrb();
        if (!block) continue;
        PhotoshopIrb irb;
        const auto status = PhotoshopIrb::Parse(*block, &irb);
        // A damaged block is reported, never misread.
        if (!status.ok()) {
            EXPECT_NE(status.message.find("resource"), std::string::npos);
            continue;
        }
        EXPECT_EQ(irb.Serialize(), *block);
        ++blocks;
    }
    // Files without a readable block are passed over, so without this check the test could succeed
    // having compared nothing.
    EXPECT_GT(blocks, 0);
}

TEST(PhotoshopIrb, SetAndRemoveKeepOtherResourcesInPlace) {
    PhotoshopIrb irb = MustParse(kBlock);
    // Replacing data keeps the resource's position and name. The new length is odd where the old
    // one was even, so parsing the result again below also checks the rewritten size and pad.
    irb.Set(0x0425, Bytes{1, 2, 3});
    EXPECT_EQ(Ids(irb), (std::vector<std::uint16_t>{0x0404, 0x0425, 0x03ED}));
    EXPECT_EQ(irb.Find(0x0425)->name, Text("ab"));
    // An id not yet present is added after the existing resources.
    irb.Set(0x0BB7, Bytes{9});
    EXPECT_EQ(Ids(irb).back(), 0x0BB7);
    EXPECT_TRUE(irb.Remove(0x0404));
    EXPECT_FALSE(irb.Remove(0x0404));

    const PhotoshopIrb reread = MustParse(irb.Serialize());
    EXPECT_EQ(Ids(reread), (std::vector<std::uint16_t>{0x0425, 0x03ED, 0x0BB7}));
    EXPECT_EQ(reread.Find(0x0425)->data, (Bytes{1, 2, 3}));
    EXPECT_EQ(reread.Find(0x0BB7)->data, (Bytes{9}));

    // Several resources of one id become one.
    PhotoshopIrb twice = MustParse(Concat({Resource(0x0404, {0, 0}, {0, 0, 0, 1}, {1, 0}),
                                           Resource(0x0404, {0, 0}, {0, 0, 0, 1}, {2, 0})}));
    twice.Set(0x0404, Bytes{3});
    EXPECT_EQ(Ids(twice), (std::vector<std::uint16_t>{0x0404}));
    EXPECT_EQ(twice.Find(0x0404)->data, (Bytes{3}));
}

TEST(PhotoshopIrb, IptcDigestFollowsTheIptcBlock) {
    PhotoshopIrb irb = MustParse(kBlock);
    const Bytes caption{0x1C, 0x02, 0x78, 0x00, 0x03, 'n', 'e', 'w'};
    // SetIptc stores the block and its digest together, unlike Set, which touches only the id it
    // is given. Passing nullopt removes both, leaving just 0x03ED.
    irb.SetIptc(caption);
    const auto digest = ipFilesNs::Md5(caption);
    EXPECT_EQ(irb.Find(ipFilesNs::kIptcDigestResource)->data, Bytes(digest.begin(), digest.end()));
    EXPECT_EQ(irb.Find(ipFilesNs::kIptcResource)->data, caption);

    irb.SetIptc(std::nullopt);
    EXPECT_EQ(Ids(irb), (std::vector<std::uint16_t>{0x03ED}));

    // A block with IPTC and no digest gains one.
    PhotoshopIrb fresh;
    fresh.SetIptc(kIptc);
    EXPECT_EQ(Ids(fresh), (std::vector<std::uint16_t>{0x0404, 0x0425}));
}

// exiftool computes the digest of the IPTC it reads and compares it with the stored one.
TEST(PhotoshopIrb, ExiftoolAgreesWithTheUpdatedDigest) {
    if (!meridel_test::HaveCommand("exiftool")) GTEST_SKIP() << "exiftool missing";
    const Bytes iptc{0x1C, 0x01, 0x5A, 0x00, 0x03, 0x1B, 0x25, 0x47,  // UTF-8 coded characters
                     0x1C, 0x02, 0x78, 0x00, 0x05, 'h',  'e',  'l',  'l', 'o'};
    PhotoshopIrb irb = MustParse(kBlock);
    irb.Set(ipFilesNs::kIptcResource, iptc);  // the digest is stale now
    // Wraps a block in a minimal JPEG, since exiftool is given image files here. The lambda
    // returns a value, so its checks have to be EXPECT.
    auto jpegWith = [](const PhotoshopIrb& block) {
        ipFilesNs::JpegFile file;
        EXPECT_TRUE(
            ipFilesNs::JpegFile::Parse(meridel_test::BuildJpeg({{0xDA, {1, 1, 0}}}), &file).ok());
        EXPECT_TRUE(file.SetPhotoshopIrb(block.Serialize()).ok());
        Bytes out;
        EXPECT_TRUE(file.Serialize(&out).ok());
        return out;
    };
    const auto folder = meridel_test::MakeTempFolder("irb");
    const auto stale = folder / "stale.jpg", fresh = folder / "fresh.jpg";
    meridel_test::WriteFile(stale, jpegWith(irb));
    irb.UpdateIptcDigest();
    meridel_test::WriteFile(fresh, jpegWith(irb));
    // Prints one line per file, stale first, with the stored digest and then the computed one.
    // RunCommand also captures stderr, so the -q options keep messages from mixing with the lines
    // picked apart below.
    const auto out =
        meridel_test::RunCommand("exiftool -q -q -p '$IPTCDigest $CurrentIPTCDigest' '" +
                                 stale.string() + "' '" + fresh.string() + "'");
    // Removed before the assertions, so a failing one does not leave the folder behind.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(out);
    const auto newline = out->find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string staleLine = out->substr(0, newline);
    // With newlines at 65 and 131 the length is 131 - 65 - 1 = 65. If the second newline is
    // absent, the count is huge and substr stops at the end of the text.
    const std::string freshLine =
        out->substr(newline + 1, out->find('\n', newline + 1) - newline - 1);
    EXPECT_NE(staleLine.substr(0, 32), staleLine.substr(33, 32)) << staleLine;
    EXPECT_EQ(freshLine.substr(0, 32), freshLine.substr(33, 32)) << freshLine;
    // Two digests of 32 hex digits and the space between them.
    EXPECT_EQ(freshLine.size(), 65u) << *out;
}

TEST(PhotoshopIrb, HostileBlocksAreRefusedOrKeptAsTheyAre) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;  // nullptr: parses, with no resources, and rebuilds to its bytes
    };
    // The first size, 0xFFFFFFF0, must be reported as the unsigned 4294967280. The name case
    // declares 200 bytes and supplies one.
    const Case cases[] = {
        {"size beyond the block", Resource(0x0404, {0, 0}, {0xFF, 0xFF, 0xFF, 0xF0}, Bytes(8, 1)),
         "claims 4294967280 bytes"},
        {"header cut after the id", Concat({Text("8BIM"), {0x04, 0x04}}), "cut off"},
        {"name longer than the block", Concat({Text("8BIM"), {0x04, 0x04, 200, 'a'}}), "cut off"},
        {"no signature", Text("not a resource block"), nullptr},
        {"empty", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoshopIrb irb;
        const auto status = PhotoshopIrb::Parse(c.bytes, &irb);
        if (c.error) {
            EXPECT_NE(status.message.find(c.error), std::string::npos) << status.message;
            continue;
        }
        ASSERT_TRUE(status.ok()) << status.message;
        EXPECT_TRUE(irb.Resources().empty());
        // Bytes that hold no resource are still kept, so rebuilding does not lose them.
        EXPECT_EQ(irb.Serialize(), c.bytes);
    }
}

}  // namespace
