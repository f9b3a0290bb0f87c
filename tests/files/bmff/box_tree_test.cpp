// The box layer: an unchanged tree writes back the identical bytes, on every corpus movie and on
// small trees with every size form; hostile boxes are refused with the box path; a truncated
// file is read as far as it goes.
#include <gtest/gtest.h>

#include "bmff/box_reader.h"
#include "bmff/brand.h"
#include "files/movie/movie_test_support.h"

namespace ipFilesNs::bmff {
namespace {

using namespace meridel_movie_test;

// EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a failed
// write the bytes produced so far are still returned, so the caller's comparison fails as well.
std::vector<std::uint8_t> Rewrite(const ByteSource& source, const BoxTree& tree) {
    MemoryOutput out;
    Status s = WriteBoxTree(tree, source, out);
    EXPECT_TRUE(s.ok()) << s.message;
    return out.Bytes();
}

// Found by fuzzing the writer's round trip: a moov read with size 0 (to the end) kept that size
// when a new box was written after it, so the new box read back as part of moov.
TEST(BoxTree, ToEndBoxGetsItsSizeWhenABoxFollows) {
    // Thirty-six bytes in all: ftyp takes 16, the moov header 8 and its child 12.
    const std::vector<std::uint8_t> bytes = {
        0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0,  // ftyp
        0, 0, 0, 0,  'm', 'o', 'o', 'v',                                  // moov, to the end
        0, 0, 0, 12, 'f', 'r', 'e', 'e', 1,   2,   3,   4};               // a child of moov
    ByteSource source(bytes);
    BoxTree tree;
    ASSERT_TRUE(ReadBoxTree(source, &tree).ok());
    // Two boxes and not three: a size of 0 makes moov swallow the rest of the file, so the free
    // box becomes its child.
    ASSERT_EQ(tree.boxes.size(), 2u);
    EXPECT_EQ(Rewrite(source, tree), bytes);  // still last: the form is kept
    // With a box after it, moov can no longer say "to the end". The writer has to give it a real
    // size, here 8 + 12 = 20 bytes.
    tree.boxes.push_back(Box::Leaf(kSkip, {9, 9}));
    ByteSource written(Rewrite(source, tree));
    BoxTree again;
    ASSERT_TRUE(ReadBoxTree(written, &again).ok());
    // Had moov kept size 0, there would be two boxes here, with the skip box as a second child of
    // moov.
    ASSERT_EQ(again.boxes.size(), 3u);
    EXPECT_EQ(again.boxes[1].type, kMoov);
    EXPECT_EQ(again.boxes[1].children.size(), 1u);
    EXPECT_EQ(again.boxes[2].type, kSkip);
}

TEST(BoxTree, CorpusMoviesWriteBackIdentical) {
    auto movies = CorpusMovies();
    if (movies.empty()) GTEST_SKIP() << "corpus missing: " << MERIDEL_CORPUS_DIR;
    for (const auto& path : movies) {
        SCOPED_TRACE(path.filename().string());
        SourceFile file;
        ASSERT_TRUE(file.Open(path).ok());
        ByteSource source(std::move(file));
        BoxTree tree;
        Status s = ReadBoxTree(source, &tree);
        ASSERT_TRUE(s.ok()) << s.message;
        EXPECT_FALSE(tree.truncated);
        ASSERT_NE(tree.Find(kMoov), nullptr);
        // mdat is never loaded.
        for (const auto& box : tree.boxes)
            if (box.type == kMdat) {
                EXPECT_FALSE(box.loaded);
            }
        // The tree holds no mdat payload, so the writer has to take those bytes from the source.
        // The source must therefore stay open for as long as the tree may be written.
        EXPECT_EQ(Rewrite(source, tree), ReadBytes(path));
    }
}

TEST(BoxTree, BrandsTellTheKinds) {
    // The payload is the major brand, a minor version of zero, then the compatible brands run
    // together in fours: "isomiso2mp41" is three of them.
    auto ftyp = [](const std::string& major, const std::string& compatible) {
        return BoxBytes("ftyp", Concat({Text(major), Be32(0), Text(compatible)}));
    };
    auto moov = BoxBytes("moov", {});
    // The last row has the general major brand isom and is still ThreeGp, so the compatible brands
    // count as well as the major one. A file with no ftyp at all falls to QuickTime.
    struct Case {
        std::vector<std::uint8_t> bytes;
        MovieKind kind;
    } cases[] = {
        {Concat({ftyp("qt  ", "qt  "), moov}), MovieKind::QuickTime},
        {moov, MovieKind::QuickTime},  // no ftyp
        {Concat({ftyp("isom", "isomiso2mp41"), moov}), MovieKind::Mp4},
        {Concat({ftyp("mp42", "mp42isom"), moov}), MovieKind::Mp4},
        {Concat({ftyp("3gp5", "3gp5isom"), moov}), MovieKind::ThreeGp},
        {Concat({ftyp("isom", "3gp4"), moov}), MovieKind::ThreeGp},
    };
    for (const auto& c : cases) {
        ByteSource source(c.bytes);
        BoxTree tree;
        ASSERT_TRUE(ReadBoxTree(source, &tree).ok());
        EXPECT_EQ(KindOf(tree), c.kind);
    }
}

TEST(BoxTree, SizeFormsAndOddBytesRoundTrip) {
    // 64-bit size on mdat, uuid box, udta with stray bytes and the zero terminator, ISO and
    // QuickTime meta, and a last box running to the end of the file.
    std::vector<std::uint8_t> large =
        Concat({Be32(1), Text("free"), Be32(0), Be32(16 + 3), {1, 2, 3}});
    // The declared size covers the 8 header bytes, the 16 bytes of user type and 2 bytes of
    // payload, 26 in all.
    std::vector<std::uint8_t> uuid =
        Concat({Be32(24 + 2), Text("uuid"), std::vector<std::uint8_t>(16, 0x42), {9, 9}});
    // The text entry has its own small header: a two-byte length of 4, two further bytes, then the
    // four characters. The Be32(0) after the entry is the terminator, too short to be a box
    // header.
    auto udta = BoxBytes("udta", Concat({BoxBytes("\xA9"
                                                  "xyz",
                                                  Concat({{0, 4, 0x15, 0xC7}, Text("+1+2")})),
                                         Be32(0)}));
    auto isoMeta =
        BoxBytes("meta", Concat({Be32(0), BoxBytes("hdlr", std::vector<std::uint8_t>(25, 0))}));
    // Three bytes cannot hold an 8-byte box header, so they have to be kept as the container's
    // tail instead of being read as a child.
    auto moov = BoxBytes("moov", Concat({udta, isoMeta, {7, 7, 7}}));
    auto toEnd = Concat({Be32(0), Text("mdat"), std::vector<std::uint8_t>(40, 0xEE)});
    auto file =
        Concat({BoxBytes("ftyp", Concat({Text("qt  "), Be32(0)})), large, uuid, moov, toEnd});
    ByteSource source(file);
    BoxTree tree;
    Status s = ReadBoxTree(source, &tree);
    ASSERT_TRUE(s.ok()) << s.message;
    ASSERT_EQ(tree.boxes.size(), 5u);
    // A size field of 1 says that a 64-bit size follows the type. The box is only 19 bytes long
    // and would fit the short form, so the tree must remember which form was used or the rewrite
    // would come out 8 bytes shorter.
    EXPECT_EQ(tree.boxes[1].sizeForm, SizeForm::Large);
    EXPECT_EQ(tree.boxes[2].userType[0], 0x42);
    EXPECT_EQ(tree.boxes[4].sizeForm, SizeForm::ToEnd);
    const Box& m = tree.boxes[3];
    ASSERT_TRUE(m.container);
    EXPECT_EQ(m.tail.size(), 3u);
    ASSERT_NE(m.Child(kUdta), nullptr);
    // The terminator is kept as raw tail bytes and makes no child box. Dropping it would change
    // the size of udta and of moov around it.
    EXPECT_EQ(m.Child(kUdta)->tail, Be32(0));
    EXPECT_EQ(m.Child(kMeta)->prefix, Be32(0));  // ISO full box form
    EXPECT_EQ(Rewrite(source, tree), file);
}

TEST(BoxTree, HostileBoxesAreRefusedWithTheirPath) {
    auto moovWith = [](const std::vector<std::uint8_t>& inner) { return BoxBytes("moov", inner); };
    // The sizes sit just past what is allowed: 5 is below the 8-byte header, 12 below the 16 of
    // the 64-bit form, 20 below the 24 of a uuid box. The size near 2^64 is 2^64 - 8, and added to
    // the offset 8 of udta it wraps to 0, so a plain check of offset plus size would pass. The key
    // count 0x40000000 at 8 bytes an entry makes 2^33 bytes, which is 0 in 32 bits.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // Part of the error, not all of it. Where it starts with the box path, it also proves that
        // the reader names the box at fault and not just the outermost one.
        const char* message;
    } cases[] = {
        {"size 0 inside a container", moovWith(Concat({Be32(0), Text("udta"), Be32(0), Be32(0)})),
         "/moov/udta: size 0"},
        {"32-bit size 5", moovWith(Concat({Be32(5), Text("udta"), Be32(0)})), "/moov/udta: size 5"},
        {"64-bit size below 16", moovWith(Concat({Be32(1), Text("udta"), Be32(0), Be32(12)})),
         "/moov/udta: size 12"},
        {"64-bit size near 2^64",
         moovWith(Concat({Be32(1), Text("udta"), Be32(0xFFFFFFFF), Be32(0xFFFFFFF8)})),
         "/moov/udta: runs past its parent"},
        {"child past its parent", moovWith(Concat({Be32(64), Text("udta"), Be32(0)})),
         "/moov/udta: runs past its parent"},
        {"uuid shorter than its user type",
         moovWith(Concat({Be32(20), Text("uuid"), Be32(0), Be32(0), Be32(0)})),
         "/moov/uuid: size 20"},
        {"stco count past the box",
         moovWith(BoxBytes(
             "trak",
             BoxBytes(
                 "mdia",
                 BoxBytes("minf", BoxBytes("stbl", BoxBytes("stco", Concat({Be32(0), Be32(1000),
                                                                            Be32(1)}))))))),
         "/moov/trak/mdia/minf/stbl/stco: chunk offset count 1000"},
        {"co64 count past the box",
         moovWith(BoxBytes(
             "trak",
             BoxBytes("mdia",
                      BoxBytes("minf",
                               BoxBytes("stbl", BoxBytes("co64", Concat({Be32(0), Be32(2), Be32(0),
                                                                         Be32(1)}))))))),
         "co64: chunk offset count 2"},
        {"keys count past the box",
         moovWith(
             BoxBytes("meta", Concat({BoxBytes("hdlr", std::vector<std::uint8_t>(25, 0)),
                                      BoxBytes("keys", Concat({Be32(0), Be32(0x40000000)}))}))),
         "/moov/meta/keys: key count"},
        {"key entry under 8 bytes",
         moovWith(BoxBytes(
             "meta", Concat({BoxBytes("hdlr", std::vector<std::uint8_t>(25, 0)),
                             BoxBytes("keys", Concat({Be32(0), Be32(1), Be32(4), Be32(0)}))}))),
         "/moov/meta/keys: key 1 has size 4"},
        {"data atom under 8 bytes",
         moovWith(
             BoxBytes("meta", Concat({BoxBytes("hdlr", std::vector<std::uint8_t>(25, 0)),
                                      BoxBytes("ilst", BoxBytes(std::string("\0\0\0\1", 4),
                                                                BoxBytes("data", Be32(1))))}))),
         "data: data atom shorter than its header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteSource source(c.bytes);
        BoxTree tree;
        Status s = ReadBoxTree(source, &tree);
        ASSERT_FALSE(s.ok());
        // Searching for a part leaves the wording around it free to change, while the path and the
        // offending number stay fixed.
        EXPECT_NE(s.message.find(c.message), std::string::npos) << s.message;
    }
}

TEST(BoxTree, NestingIsCapped) {
    std::vector<std::uint8_t> inner;
    // Wraps from the inside out, so every size is right and the depth is the only reason to
    // refuse. Forty levels cost just 320 bytes, so file size puts no useful bound on nesting.
    for (int i = 0; i < 40; ++i)
        inner = BoxBytes(i % 2 ? "trak" : "moov", inner);
    ByteSource source(inner);
    BoxTree tree;
    Status s = ReadBoxTree(source, &tree);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message.find("nested too deeply"), std::string::npos) << s.message;
}

TEST(BoxTree, TruncatedFileIsReadAsFarAsItGoes) {
    auto udta =
        BoxBytes("udta", BoxBytes("auth", Concat({Be32(0), {0x55, 0xC4}, Text("me"), {0}})));
    auto file = Concat({BoxBytes("moov", udta), Be32(1000), Text("mdat"), Be32(0)});
    // The whole file is 45 bytes: moov takes 33, then mdat claims 1000 with only 12 present, so
    // even the uncut file counts as truncated. Two bytes less shortens mdat further, and a cut at
    // 20 falls inside moov, 4 bytes into the auth box.
    for (std::size_t cut : {file.size(), file.size() - 2, std::size_t{20}}) {
        SCOPED_TRACE(cut);
        std::vector<std::uint8_t> bytes(file.begin(),
                                        file.begin() + static_cast<std::ptrdiff_t>(cut));
        ByteSource source(bytes);
        BoxTree tree;
        Status s = ReadBoxTree(source, &tree);
        ASSERT_TRUE(s.ok()) << s.message;
        EXPECT_TRUE(tree.truncated);
        ASSERT_NE(tree.Find(kMoov), nullptr);
        // The children are checked only for the uncut file. At 20 bytes udta itself is cut, and
        // the test leaves open what remains of it.
        if (cut == file.size()) {
            EXPECT_NE(tree.Find(kMoov)->Child(kUdta), nullptr);
        }
    }
}

}  // namespace
}  // namespace ipFilesNs::bmff
