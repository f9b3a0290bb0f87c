// QuickTime keys and 3GPP boxes at the byte level: a removed key renumbers the later items
// (an item naming no key is kept), a key keeps its stored data type, a new moov/meta is written
// in the QuickTime form, a loci string without its terminator is refused with the box path, and
// the 3GPP text boxes are read, changed and removed.
#include <gtest/gtest.h>

#include "bmff/box_reader.h"
#include "files/movie/movie_test_support.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"

namespace ipFilesNs {
namespace {

using namespace meridel_movie_test;
using ipHostNs::Value;

// Builds small movies byte by byte, opens them from memory and checks the metadata answers by
// path. The editing tests then change values through the same paths, render the result and parse
// it again as a box tree, so that the stored bytes are compared and not just the answers. The box
// helpers are shared by input and expectation: Key makes one entry of the keys table, whose size
// field counts its own 8 bytes, and Item makes the value that refers to such an entry by its
// 1-based index.
std::vector<std::uint8_t> Key(const std::string& name) {
    return Concat({Be32(static_cast<std::uint32_t>(8 + name.size())), Text("mdta"), Text(name)});
}

// An ilst item is a box whose type field holds the key's index instead of four letters. Inside is
// a data box with the value's type code, a zero word and then the value. For the text "4" the data
// box takes 8 + 8 + 1 = 17 bytes and the item 25.
std::vector<std::uint8_t> Item(std::uint32_t index, std::uint32_t type,
                               const std::vector<std::uint8_t>& value) {
    auto data = BoxBytes("data", Concat({Be32(type), Be32(0), value}));
    auto out = Concat({Be32(static_cast<std::uint32_t>(8 + data.size())), Be32(index)});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// ftyp qt, moov with mvhd and a QuickTime meta of keys a, b, c (a text, b an integer, c a
// float) and an item 9 that names no key; then the media.
std::vector<std::uint8_t> KeyedMovie() {
    // The handler type "mdta" sits at payload offset 8, after two zero words; the QuickTime form
    // of meta is recognised by its children starting at once, so no version word is added here.
    auto hdlr = BoxBytes(
        "hdlr", Concat({Be32(0), Be32(0), Text("mdta"), std::vector<std::uint8_t>(13, 0)}));
    auto keys = BoxBytes("keys", Concat({Be32(0), Be32(3), Key("a"), Key("b"), Key("c")}));
    // The indexes 1 to 3 follow the order of the keys table, while 9 lies beyond its three
    // entries. The bytes 40 20 00 00 are the big-endian float 2.5, and 0, 7 is a two-byte integer.
    auto ilst = BoxBytes("ilst", Concat({Item(1, 1, Text("4")), Item(2, 21, {0, 7}),
                                         Item(3, 23, {0x40, 0x20, 0, 0}), Item(9, 1, Text("x"))}));
    auto meta = BoxBytes("meta", Concat({hdlr, keys, ilst}));
    auto moov =
        BoxBytes("moov", Concat({BoxBytes("mvhd", std::vector<std::uint8_t>(100, 0)), meta}));
    return Concat({BoxBytes("ftyp", Concat({Text("qt  "), Be32(0), Text("qt  ")})),
                   BoxBytes("mdat", {1, 2, 3}), moov});
}

// Neither lookup is checked for null, so the tree must hold a moov with a meta. The reference
// points into the tree, which must outlive it.
const bmff::Box& Meta(const bmff::BoxTree& tree) {
    return *tree.Find(bmff::kMoov)->Child(bmff::kMeta);
}

class MovieKeys : public meridel_test::LeakCheckedTest {};

TEST_F(MovieKeys, RemovalRenumbersAndTypesAreKept) {
    std::string error;
    auto file = OpenMemory(KeyedMovie(), "keys.mov", {}, &error);
    ASSERT_TRUE(file) << error;
    auto* m = file->Metadata();
    // The value type follows the stored data type: code 1 answers as a string, the two-byte code
    // 21 as Int16 and code 23 as Float.
    EXPECT_EQ(m->Find(u"/moov/meta/ilst['key:a']"), Value::String(u"4"));
    EXPECT_EQ(m->Find(u"/moov/meta/ilst['key:b']"), Value::Int16(7));
    EXPECT_EQ(m->Find(u"/moov/meta/ilst['key:c']"), Value::Float(2.5f));
    // Taking out the middle key leaves a gap at index 2, which forces the item of c to move along
    // with its key.
    ASSERT_TRUE(m->Erase(u"/moov/meta/ilst['key:b']"));
    ASSERT_TRUE(m->Put(u"/moov/meta/ilst['key:a']", Value::Float(4.5f)));      // stays text
    ASSERT_TRUE(m->Put(u"/moov/meta/ilst['key:c']", Value::String(u"1.25")));  // stays a float
    ASSERT_TRUE(m->Put(u"/moov/meta/ilst['key:d']", Value::UInt16(3)));        // new: unsigned
    std::vector<std::uint8_t> bytes;
    Status s = Render(*file, &bytes);
    ASSERT_TRUE(s.ok()) << s.message;

    bmff::ByteSource source(bytes);
    bmff::BoxTree tree;
    ASSERT_TRUE(bmff::ReadBoxTree(source, &tree).ok());
    const auto& meta = Meta(tree);
    EXPECT_TRUE(meta.prefix.empty());
    // With b gone, c becomes entry 2 and the new d is appended as entry 3.
    EXPECT_EQ(meta.Child(bmff::kKeys)->payload,
              Concat({Be32(0), Be32(3), Key("a"), Key("c"), Key("d")}));
    const auto& items = meta.Child(bmff::kIlst)->children;
    ASSERT_EQ(items.size(), 4u);
    std::vector<std::uint32_t> indexes;
    // The parsed box type of an item is its key index, so this collects the numbering in file
    // order.
    for (const auto& item : items)
        indexes.push_back(item.type);
    // Item a stays 1 and c goes from 3 to 2. The 9 names no key and is not renumbered, and d
    // follows it because new items go to the end.
    EXPECT_EQ(indexes, (std::vector<std::uint32_t>{1, 2, 9, 3}));
    EXPECT_EQ(items[0].children[0].payload, Concat({Be32(1), Be32(0), Text("4.5")}));
    // The string "1.25" was converted to the stored type: 3F A0 00 00 is 1.25 as a big-endian
    // float. Code 22 below is the unsigned integer, written in two bytes for a UInt16.
    EXPECT_EQ(items[1].children[0].payload, Concat({Be32(23), Be32(0), {0x3F, 0xA0, 0, 0}}));
    EXPECT_EQ(items[3].children[0].payload, Concat({Be32(22), Be32(0), {0, 3}}));

    auto again = OpenMemory(bytes, "keys.mov", {}, &error);
    ASSERT_TRUE(again) << error;
    // Reading through the paths again shows that keys and items still agree: a stale index would
    // give c another value or none.
    EXPECT_FALSE(again->Metadata()->Contains(u"/moov/meta/ilst['key:b']"));
    EXPECT_EQ(again->Metadata()->Find(u"/moov/meta/ilst['key:c']"), Value::Float(1.25f));
}

TEST_F(MovieKeys, NewMetaIsTheQuickTimeForm) {
    // This moov has neither udta nor meta, so the Put below has to create the whole meta, with its
    // handler, keys and item list.
    auto moov = BoxBytes("moov", BoxBytes("mvhd", std::vector<std::uint8_t>(100, 0)));
    auto movie = Concat({BoxBytes("ftyp", Concat({Text("isom"), Be32(0), Text("isom")})),
                         BoxBytes("mdat", {1}), moov});
    std::string error;
    auto file = OpenMemory(movie, "new.mp4", {}, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->Metadata()->Put(u"/moov/meta/ilst['key:com.apple.quicktime.location.name']",
                                      Value::String(u"Tokyo")));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(Render(*file, &bytes).ok());
    bmff::ByteSource source(bytes);
    bmff::BoxTree tree;
    ASSERT_TRUE(bmff::ReadBoxTree(source, &tree).ok());
    const auto& meta = Meta(tree);
    EXPECT_TRUE(meta.prefix.empty());
    ASSERT_FALSE(meta.children.empty());
    EXPECT_EQ(meta.children[0].type, bmff::kHdlr);
    // Skips the version word and the word after it to reach the four bytes of the handler type.
    EXPECT_EQ(std::vector<std::uint8_t>(meta.children[0].payload.begin() + 8,
                                        meta.children[0].payload.begin() + 12),
              Text("mdta"));
}

TEST_F(MovieKeys, UnterminatedLociStringIsRefused) {
    // 0x55C4 is the language "und", packed as three 5-bit letters (21, 14, 4). The name then runs
    // to the end of the box without a zero byte.
    auto loci = BoxBytes("loci", Concat({Be32(0), {0x55, 0xC4}, Text("no end")}));
    auto movie = BoxBytes("moov", BoxBytes("udta", loci));
    std::string error;
    EXPECT_FALSE(OpenMemory(movie, "loci.mp4", {}, &error));
    // The message must name both the file and the full box path, so that a user can find the
    // damaged box.
    EXPECT_NE(error.find("loci.mp4: box /moov/udta/loci"), std::string::npos) << error;
}

}  // namespace
}  // namespace ipFilesNs

namespace ipFilesNs {
namespace {

// The sub-key the dispatch table matches is the model identifier of the thumbnail's maker note
// (tag 0x0010), read back from a written thumbnail.
TEST(MovieSubKey, IsTheModelIdentifierOfTheThumbnailMakerNote) {
    std::string error;
    auto file =
        Open(std::filesystem::path(MERIDEL_EXAMPLES_DIR) / "files" / "movie-tail.mov", {}, &error);
    ASSERT_TRUE(file) << error;
    // Without a model identifier the sub-key is 0, so the value checked after the reopen must come
    // from the edit.
    EXPECT_EQ(file->Metadata()->SubKey(), 0u);
    // A start and an end marker alone make the smallest JPEG here; the EXIF values set below are
    // stored inside this thumbnail.
    ASSERT_TRUE(
        file->Metadata()->Put(u"/moov/udta/VKTH/VKDA", Value::Bytes({0xFF, 0xD8, 0xFF, 0xD9})));
    ASSERT_TRUE(file->Metadata()->Put(u"/$(MODELID)", Value::UInt32(0x80000327)));
    ASSERT_TRUE(file->Metadata()->Put(u"/$(GPS)/{ushort=0x0009}", Value::String(u"A")));
    std::vector<std::uint8_t> bytes;
    Status s = Render(*file, &bytes);
    ASSERT_TRUE(s.ok()) << s.message;
    auto again = OpenMemory(bytes, "model.mov", {}, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Metadata()->SubKey(), 0x80000327u);
    // Written through the $(GPS) alias with a ushort selector, the tag is found again under its
    // full path with a uint selector.
    EXPECT_EQ(again->Metadata()->Find(u"/moov/udta/VKTH/VKDA/app1/ifd/gps/{uint=0x0009}"),
              Value::String(u"A"));
}

}  // namespace
}  // namespace ipFilesNs

namespace ipFilesNs {
namespace {

// Odd but harmless boxes are read and kept: stray bytes at the end of udta, a ©xyz whose
// length runs past its box (no value is reported for it).
TEST(MovieTolerated, OddBoxesAreKept) {
    // The length field claims 40 bytes, but five bytes of text follow the language.
    auto xyz = BoxBytes("\xA9xyz", Concat({{0, 40, 0x15, 0xC7}, Text("+1+2/")}));
    auto auth = BoxBytes("auth", Concat({Be32(0), {0x55, 0xC4}, Text("me"), {0}}));
    // Three bytes are too few for an 8-byte box header, so they cannot be read as another child.
    auto udta = BoxBytes("udta", Concat({xyz, auth, {1, 2, 3}}));
    auto movie = Concat(
        {BoxBytes("ftyp", Concat({Text("isom"), Be32(0), Text("isom")})),
         BoxBytes("moov", Concat({BoxBytes("mvhd", std::vector<std::uint8_t>(100, 0)), udta})),
         BoxBytes("mdat", {9})});
    std::string error;
    auto file = OpenMemory(movie, "odd.mp4", {}, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_FALSE(file->Metadata()->Contains(u"/moov/udta/\u00A9xyz"));
    EXPECT_EQ(file->Metadata()->Find(u"/moov/udta/auth"), Value::String(u"me"));
    // The longer author changes the size of udta, so the odd parts must survive a real rewrite and
    // not a plain copy.
    ASSERT_TRUE(file->Metadata()->Put(u"/moov/udta/auth", Value::String(u"you")));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(Render(*file, &bytes).ok());
    bmff::ByteSource source(bytes);
    bmff::BoxTree tree;
    ASSERT_TRUE(bmff::ReadBoxTree(source, &tree).ok());
    const auto* written = tree.Find(bmff::kMoov)->Child(bmff::kUdta);
    EXPECT_EQ(written->tail, (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_NE(written->Child(bmff::kXyz), nullptr);
    // Wrapping the payload in a header again lets it be compared with the whole original box.
    EXPECT_EQ(BoxBytes("\xA9xyz", written->Child(bmff::kXyz)->payload), xyz);
}

// The 3GPP text boxes besides auth: read as text (kywd as its keywords joined), a changed one
// keeps its language and an album's track number, a removed one goes, and kywd cannot be
// rewritten, only removed.
class MovieTextBoxes : public meridel_test::LeakCheckedTest {};

TEST_F(MovieTextBoxes, ReadChangedAndRemoved) {
    // Puts the version word and the language 0x15C7 ("eng": 5, 14, 7) before the box's own
    // content.
    auto full = [](const char* type, std::vector<std::uint8_t> rest) {
        return BoxBytes(type, Concat({Be32(0), {0x15, 0xC7}, std::move(rest)}));
    };
    auto dscp = full("dscp", Concat({Text("palette:Arctic"), {0}}));
    // The 7 after the terminator is the track number, which must survive the change of title
    // below.
    auto albm = full("albm", Concat({Text("Trip"), {0}, {7}}));
    auto perf = full("perf", Concat({Text("Somebody"), {0}}));
    // The count 2 comes first, then each keyword with a length that includes its zero byte: "sea"
    // takes 4.
    auto kywd = full("kywd", Concat({{2}, {4}, Text("sea"), {0}, {4}, Text("sun"), {0}}));
    auto udta = BoxBytes("udta", Concat({dscp, albm, perf, kywd}));
    auto movie = Concat(
        {BoxBytes("ftyp", Concat({Text("3gp4"), Be32(0), Text("3gp4")})),
         BoxBytes("moov", Concat({BoxBytes("mvhd", std::vector<std::uint8_t>(100, 0)), udta})),
         BoxBytes("mdat", {9})});
    {
        std::string error;
        auto file = OpenMemory(movie, "texts.3gp", {}, &error);
        ASSERT_TRUE(file) << error;
        auto* metadata = file->Metadata();
        EXPECT_EQ(metadata->Find(u"/moov/udta/dscp"), Value::String(u"palette:Arctic"));
        EXPECT_EQ(metadata->Find(u"/moov/udta/albm"), Value::String(u"Trip"));
        EXPECT_EQ(metadata->Find(u"/moov/udta/kywd"), Value::String(u"sea; sun"));
        ASSERT_TRUE(metadata->Put(u"/moov/udta/dscp", Value::String(u"plain")));
        ASSERT_TRUE(metadata->Put(u"/moov/udta/albm", Value::String(u"Tour")));
        metadata->Erase(u"/moov/udta/perf");
        metadata->Erase(u"/moov/udta/kywd");
        std::vector<std::uint8_t> bytes;
        Status s = Render(*file, &bytes);
        ASSERT_TRUE(s.ok()) << s.message;
        bmff::ByteSource source(bytes);
        bmff::BoxTree tree;
        ASSERT_TRUE(bmff::ReadBoxTree(source, &tree).ok());
        const auto* written = tree.Find(bmff::kMoov)->Child(bmff::kUdta);
        ASSERT_NE(written->Child(bmff::Fcc("dscp")), nullptr);
        EXPECT_EQ(BoxBytes("dscp", written->Child(bmff::Fcc("dscp"))->payload),
                  full("dscp", Concat({Text("plain"), {0}})));
        EXPECT_EQ(BoxBytes("albm", written->Child(bmff::Fcc("albm"))->payload),
                  full("albm", Concat({Text("Tour"), {0}, {7}})));
        EXPECT_EQ(written->Child(bmff::Fcc("perf")), nullptr);
        EXPECT_EQ(written->Child(bmff::Fcc("kywd")), nullptr);
    }
    {
        // Opens the unchanged bytes again, so the edits of the first block play no part.
        std::string error;
        auto file = OpenMemory(movie, "texts.3gp", {}, &error);
        ASSERT_TRUE(file) << error;
        // The Put itself succeeds; the refusal comes from Render, whose message names the box.
        ASSERT_TRUE(file->Metadata()->Put(u"/moov/udta/kywd", Value::String(u"other")));
        std::vector<std::uint8_t> bytes;
        Status s = Render(*file, &bytes);
        EXPECT_FALSE(s.ok());
        EXPECT_NE(s.message.find("/moov/udta/kywd"), std::string::npos) << s.message;
    }
}

}  // namespace
}  // namespace ipFilesNs
