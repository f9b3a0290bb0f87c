// QuickTime keys and 3GPP boxes at the byte level: a removed key renumbers the later items
// (an item naming no key is kept), a key keeps its stored data type, a new moov/meta is written
// in the QuickTime form, and a loci string without its terminator is refused with the box path.
#include <gtest/gtest.h>

#include "bmff/box_reader.h"
#include "files/movie/movie_test_support.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"

namespace ipFilesNs {
namespace {

using namespace meridel_movie_test;
using ipHostNs::Value;

// The size counts its own 4 bytes, the 4 bytes of mdta and the name, so Key("a") says 9.
std::vector<std::uint8_t> Key(const std::string& name) {
    return Concat({Be32(static_cast<std::uint32_t>(8 + name.size())), Text("mdta"), Text(name)});
}

// The four bytes where a box normally has its type hold a key's number, counted from 1. The inner
// data box has the data type, a zero locale and the value. For Item(1, 1, Text("4")) that box is 8
// + 8 + 1 = 17 bytes, and the item's own size is 25.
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
    auto hdlr = BoxBytes(
        "hdlr", Concat({Be32(0), Be32(0), Text("mdta"), std::vector<std::uint8_t>(13, 0)}));
    auto keys = BoxBytes("keys", Concat({Be32(0), Be32(3), Key("a"), Key("b"), Key("c")}));
    // Data type 1 is UTF-8 text, 21 a signed integer and 23 a big-endian 32-bit float, so 40 20 00
    // 00 reads as 2.5.
    auto ilst = BoxBytes("ilst", Concat({Item(1, 1, Text("4")), Item(2, 21, {0, 7}),
                                         Item(3, 23, {0x40, 0x20, 0, 0}), Item(9, 1, Text("x"))}));
    auto meta = BoxBytes("meta", Concat({hdlr, keys, ilst}));
    auto moov =
        BoxBytes("moov", Concat({BoxBytes("mvhd", std::vector<std::uint8_t>(100, 0)), meta}));
    // With mdat ahead of moov, a moov that changes its size doesn't move the media.
    return Concat({BoxBytes("ftyp", Concat({Text("qt  "), Be32(0), Text("qt  ")})),
                   BoxBytes("mdat", {1, 2, 3}), moov});
}

// The tree must contain a moov with a meta child. The result refers into the tree, which therefore
// has to outlive it.
const bmff::Box& Meta(const bmff::BoxTree& tree) {
    return *tree.Find(bmff::kMoov)->Child(bmff::kMeta);
}

class MovieKeys : public meridel_test::LeakCheckedTest {};

TEST_F(MovieKeys, RemovalRenumbersAndTypesAreKept) {
    std::string error;
    auto file = OpenMemory(KeyedMovie(), "keys.mov", {}, &error);
    ASSERT_TRUE(file) << error;
    auto* m = file->Metadata();
    EXPECT_EQ(m->Find(u"/moov/meta/ilst['key:a']"), Value::String(u"4"));
    // The value's width follows the stored bytes: 00 07 is two bytes and comes back as Int16.
    EXPECT_EQ(m->Find(u"/moov/meta/ilst['key:b']"), Value::Int16(7));
    EXPECT_EQ(m->Find(u"/moov/meta/ilst['key:c']"), Value::Float(2.5f));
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
    // With b gone, c moves from number 3 to 2, and the new d gets 3.
    EXPECT_EQ(meta.Child(bmff::kKeys)->payload,
              Concat({Be32(0), Be32(3), Key("a"), Key("c"), Key("d")}));
    const auto& items = meta.Child(bmff::kIlst)->children;
    ASSERT_EQ(items.size(), 4u);
    std::vector<std::uint32_t> indexes;
    for (const auto& item : items)
        indexes.push_back(item.type);
    // Items keep their order in the file and d is appended behind item 9, so its 3 comes last.
    // Item 9 named no key before and, with three keys left, still names none.
    EXPECT_EQ(indexes, (std::vector<std::uint32_t>{1, 2, 9, 3}));
    EXPECT_EQ(items[0].children[0].payload, Concat({Be32(1), Be32(0), Text("4.5")}));
    // The string 1.25 was converted to the float 3F A0 00 00, because c keeps its type 23.
    EXPECT_EQ(items[1].children[0].payload, Concat({Be32(23), Be32(0), {0x3F, 0xA0, 0, 0}}));
    // A new key takes its type from the value put: UInt16 gives 22, an unsigned integer, in two
    // bytes.
    EXPECT_EQ(items[3].children[0].payload, Concat({Be32(22), Be32(0), {0, 3}}));

    auto again = OpenMemory(bytes, "keys.mov", {}, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_FALSE(again->Metadata()->Contains(u"/moov/meta/ilst['key:b']"));
    // Read through its new number, c must give its own value and not that of a neighbour.
    EXPECT_EQ(again->Metadata()->Find(u"/moov/meta/ilst['key:c']"), Value::Float(1.25f));
}

TEST_F(MovieKeys, NewMetaIsTheQuickTimeForm) {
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
    // An ISO meta box begins with 4 bytes of version and flags, while the QuickTime form starts
    // directly with its children. The latter is expected here although the file's brand is isom.
    EXPECT_TRUE(meta.prefix.empty());
    ASSERT_FALSE(meta.children.empty());
    EXPECT_EQ(meta.children[0].type, bmff::kHdlr);
    // The handler type follows two 4-byte fields, so it fills payload bytes 8 to 11.
    EXPECT_EQ(std::vector<std::uint8_t>(meta.children[0].payload.begin() + 8,
                                        meta.children[0].payload.begin() + 12),
              Text("mdta"));
}

TEST_F(MovieKeys, UnterminatedLociStringIsRefused) {
    // After version, flags and a 2-byte language code comes a text that should end in a zero byte.
    // Here it runs up to the end of the box, so the search for its end has to stop there.
    auto loci = BoxBytes("loci", Concat({Be32(0), {0x55, 0xC4}, Text("no end")}));
    auto movie = BoxBytes("moov", BoxBytes("udta", loci));
    std::string error;
    EXPECT_FALSE(OpenMemory(movie, "loci.mp4", {}, &error));
    EXPECT_NE(error.find("loci.mp4: box /moov/udta/loci"), std::string::npos) << error;
}

}  // namespace
}  // namespace ipFilesNs
