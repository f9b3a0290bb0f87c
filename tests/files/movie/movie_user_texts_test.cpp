// The udta © texts and the udta/meta/ilst text items: the Pentax movie's two artists (a Mac Roman
// entry and a UTF-8 item) read, removed and gone with every other box kept; a changed value
// written in its box's own encoding (Mac Roman, Mac Roman that falls back to UTF-8, UTF-8,
// UTF-16, an item) with the later language entries kept; new boxes; malformed entries kept and
// not shown.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "bmff/box_reader.h"
#include "files/movie/movie_test_support.h"
#include "meridel_files/file_host.h"
#include "movie/text_codec.h"
#include "support/leak_check.h"

namespace ipFilesNs {
namespace {

using namespace meridel_movie_test;
using ipHostNs::Value;
using Bytes = std::vector<std::uint8_t>;

// The same four-byte type sits in two places: a box directly in udta, and an item in the ilst of
// udta's meta. The paths spell its first byte, 0xA9, as the character U+00A9, so a test can change
// one artist and check that the other is left alone.
constexpr char16_t kUdtaArtist[] = u"/moov/udta/\u00A9ART";
constexpr char16_t kItemArtist[] = u"/moov/udta/meta/ilst/\u00A9ART";

// Every leaf of a movie by box path (n-th of its type), with its payload, and every container's
// prefix and tail: what "kept byte for byte" compares.
std::map<std::string, Bytes> Leaves(const Bytes& file) {
    bmff::ByteSource source(file);
    bmff::BoxTree tree;
    EXPECT_TRUE(bmff::ReadBoxTree(source, &tree).ok());
    std::map<std::string, Bytes> out;
    // A lambda has no name to call itself by, so walk is declared first and captured by reference;
    // the recursive call then reaches the finished function.
    std::function<void(const bmff::Box&, const std::string&)> walk;
    walk = [&](const bmff::Box& b, const std::string& at) {
        if (b.container) {
            // A container adds two keys without a slash, such as "/moov#0/udta#0<prefix>", so they
            // can't collide with a child box's key. Header sizes are not recorded, which lets a
            // parent shrink or grow without counting as a difference.
            out[at + "<prefix>"] = b.prefix;
            out[at + "<tail>"] = b.tail;
            // The count restarts in each container and runs per type: two trak boxes become trak#0
            // and trak#1 whatever lies between them. A removed box would renumber the later ones
            // of its type.
            std::map<bmff::FourCC, int> seen;
            for (const auto& c : b.children)
                walk(c, at + "/" + bmff::FourCCText(c.type) + "#" + std::to_string(seen[c.type]++));
            return;
        }
        // A payload the reader did not load is cut from the file bytes by its offset and size, so
        // large media data is compared too, not passed over as empty.
        out[at] = b.loaded ? b.payload
                           : Bytes(file.begin() + static_cast<std::ptrdiff_t>(b.payloadOffset),
                                   file.begin() + static_cast<std::ptrdiff_t>(b.payloadOffset +
                                                                              b.payloadSize));
    };
    std::map<bmff::FourCC, int> seen;
    for (const auto& b : tree.boxes)
        walk(b, "/" + bmff::FourCCText(b.type) + "#" + std::to_string(seen[b.type]++));
    return out;
}

class MovieUserTexts : public meridel_test::LeakCheckedTest {};

TEST_F(MovieUserTexts, PentaxArtistsAreReadAndRemovedAlone) {
    const auto original = CorpusDir() / "mov-pentax-keys-unicode-stripped.mov";
    // With no corpus folder the path is just the bare file name, which could match a file in the
    // working directory, so the empty folder is tested as well as the missing file.
    if (CorpusDir().empty() || !std::filesystem::exists(original))
        GTEST_SKIP() << "corpus missing: " << original;
    std::string error;
    auto file = Open(original, {}, &error);
    ASSERT_TRUE(file) << error;
    auto* m = file->Metadata();
    // Mac Roman 0x8C is å; the item is UTF-8.
    EXPECT_EQ(m->Find(kUdtaArtist), Value::String(u"\u00E5rtist"));
    EXPECT_EQ(m->Find(kItemArtist), Value::String(u"\u00E5rtist"));
    EXPECT_EQ(m->Find(u"/moov/udta/\u00A9cmt"), Value::String(u"\u00E7\u00F8mm\u00E9nts"));
    EXPECT_EQ(m->Find(u"/moov/udta/meta/ilst/aART"),
              Value::String(u"\u00E5lb\u00FCm \u00E5rt\u00EEst"));
    EXPECT_FALSE(m->Contains(u"/moov/udta/meta/ilst/covr")) << "JPEG data is no text";
    EXPECT_FALSE(m->Contains(u"/moov/udta/meta/ilst/trkn"));
    // The expected properties are copied before the edit, less the two artists. The reopened movie
    // must match this map exactly, so a lost or an additional property fails as well.
    auto kept = m->Properties();
    kept.erase(kUdtaArtist);
    kept.erase(kItemArtist);

    ASSERT_TRUE(m->Erase(kUdtaArtist));
    ASSERT_TRUE(m->Erase(kItemArtist));
    TempDir dir;
    const auto out = dir / "out.mov";
    Status saved = Save(*file, {.output = out});  // reads the result back and verifies it
    ASSERT_TRUE(saved.ok()) << saved.message;

    auto again = Open(out, {}, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Metadata()->Properties(), kept);
    // The property comparison can't see boxes that are not shown as properties, so the box trees
    // are compared as well.
    auto before = Leaves(ReadBytes(original));
    auto after = Leaves(ReadBytes(out));
    const std::string udta = "/moov#0/udta#0/";
    // Erasing must return 1, which proves the original had the box and the key is spelled right.
    // The keys hold the type as UTF-8, so 0xA9 appears as C2 A9. The literal is split because A is
    // a hex digit and would be read as part of the escape.
    ASSERT_EQ(before.erase(udta + "\xC2\xA9"
                                  "ART#0"),
              1u);
    // The item is a container around a data atom, so it owns three keys: the data payload, the
    // prefix and the tail. If an empty item were left behind, its prefix and tail would still be
    // in after and the last comparison would fail.
    ASSERT_EQ(before.erase(udta + "meta#0/ilst#0/\xC2\xA9"
                                  "ART#0/data#0"),
              1u);
    ASSERT_EQ(before.erase(udta + "meta#0/ilst#0/\xC2\xA9"
                                  "ART#0<prefix>"),
              1u);
    ASSERT_EQ(before.erase(udta + "meta#0/ilst#0/\xC2\xA9"
                                  "ART#0<tail>"),
              1u);
    EXPECT_EQ(before, after);
}

// A © box entry: u16 length, u16 language, text.
Bytes Entry(std::uint16_t language, const Bytes& text) {
    // Both numbers are big-endian, and the length counts the text without the four header bytes:
    // Entry(0x15C7, "hi") gives 00 02 15 C7 68 69. The length field has 16 bits, so a text must
    // stay below 65536 bytes.
    return Concat(
        {{static_cast<std::uint8_t>(text.size() >> 8), static_cast<std::uint8_t>(text.size()),
          static_cast<std::uint8_t>(language >> 8), static_cast<std::uint8_t>(language)},
         text});
}

// Builds the smallest movie these tests need: ftyp, three bytes of media and a moov with a zeroed
// mvhd and the given user data. There is no track, hence no chunk offset to correct when moov
// changes size. Four zero bytes close udta and come back as its tail.
Bytes UserDataMovie(const Bytes& udtaContent) {
    auto moov = BoxBytes("moov", Concat({BoxBytes("mvhd", Bytes(100, 0)),
                                         BoxBytes("udta", Concat({udtaContent, Be32(0)}))}));
    return Concat({BoxBytes("ftyp", Concat({Text("qt  "), Be32(0), Text("qt  ")})),
                   BoxBytes("mdat", {1, 2, 3}), moov});
}

// In the ISO form meta starts with four bytes of version and flags before its first child; the
// reader returns them as the prefix. In the hdlr payload two zero words come first, so "mdirappl"
// lies at bytes 8 to 15.
Bytes ItemList(const Bytes& items) {
    auto hdlr = BoxBytes("hdlr", Concat({Be32(0), Be32(0), Text("mdirappl"), Bytes(9, 0)}));
    return BoxBytes("meta", Concat({Be32(0), hdlr, BoxBytes("ilst", items)}));
}

// The value starts at byte 8 of the data atom, after the data type (1 for UTF-8, 2 for UTF-16) and
// the locale. A test that looks at the atom's payload therefore sees all three parts.
Bytes Item(const std::string& type, std::uint32_t dataType, std::uint32_t locale,
           const Bytes& value) {
    return BoxBytes(type, BoxBytes("data", Concat({Be32(dataType), Be32(locale), value})));
}

// A language code packs three letters of five bits, each less 0x60: "eng" is 5, 14, 7, so 5*1024 +
// 14*32 + 7 = 0x15C7. Code 0 marks the first entry as Mac Roman, where 0x8C 'r' reads as "år".
const Bytes kMacArtist = Concat({Entry(0, {0x8C, 'r'}), Entry(0x15C7, Text("artist"))});
// The locale is not zero, so a write that resets it instead of keeping it shows in the Item case
// below.
const Bytes kItems = Item(
    "\xA9"
    "ART",
    1, 0x01020304, Text("x"));

// udta: ©ART Mac Roman (language 0) with a second entry in English; ©cmt UTF-8 in English
// (0x15C7); ©des UTF-16 after a byte-order mark; meta (ISO form, mdir) with an ilst ©ART item of
// locale 0x01020304. The udta zero terminator follows.
Bytes TextsMovie() {
    return UserDataMovie(Concat({BoxBytes("\xA9"
                                          "ART",
                                          kMacArtist),
                                 BoxBytes("\xA9"
                                          "cmt",
                                          Entry(0x15C7, Text("hi"))),
                                 BoxBytes("\xA9"
                                          "des",
                                          Entry(0x15C7, {0xFE, 0xFF, 0, 'a'})),
                                 ItemList(kItems)}));
}

// Follows box types down from moov and returns null as soon as a step is missing; an empty path
// returns moov itself. Each step must have at least four characters.
const bmff::Box* Find(const bmff::BoxTree& tree, const std::vector<const char*>& path) {
    const bmff::Box* box = tree.Find(bmff::kMoov);
    for (const char* step : path) {
        if (!box) return nullptr;
        // The bytes are read as unsigned because 0xA9 in a signed char is negative, and its sign
        // bits would spoil the packed type.
        const auto* s = reinterpret_cast<const unsigned char*>(step);
        box = box->Child((bmff::FourCC{s[0]} << 24) | (s[1] << 16) | (s[2] << 8) | s[3]);
    }
    return box;
}

// One edit and the bytes it must produce. For an ilst item the box path goes on to the data atom,
// so the expected payload includes the data type and locale.
struct ChangeCase {
    const char* name;
    std::u16string path;
    std::u16string value;
    std::vector<const char*> box;  // below moov
    Bytes payload;                 // the box's payload after the change
};

// Every case opens a fresh TextsMovie, so no case sees another's edit. The result is checked
// twice: as raw payload in the box tree, and as properties of the movie opened again.
TEST_F(MovieUserTexts, AChangeIsWrittenInTheBoxOwnEncoding) {
    // The second entry of the artist box. Both artist cases expect it unchanged behind the
    // rewritten first entry.
    const Bytes english = Entry(0x15C7, Text("artist"));
    // Mac Roman has bytes for Ç (0x82) and € (0xDB), so the first case keeps language 0. It has
    // none for U+65E5, so the whole second text becomes UTF-8, å included (C3 A5), and the
    // language changes to 0x55C4, "und" packed as 21, 14, 4; otherwise a reader would take the
    // bytes for Mac Roman. UTF-16 keeps its byte-order mark, and the item keeps its locale. A new
    // box starts as UTF-8 with 0x55C4, a new item with type 1 and locale 0.
    const ChangeCase cases[] = {
        {"MacRoman",
         kUdtaArtist,
         u"\u00C7a \u20AC",
         {"udta",
          "\xA9"
          "ART"},
         Concat({Entry(0, {0x82, 'a', ' ', 0xDB}), english})},
        {"MacRomanLacksTheText",
         kUdtaArtist,
         u"\u65E5\u00E5",
         {"udta",
          "\xA9"
          "ART"},
         Concat({Entry(0x55C4, {0xE6, 0x97, 0xA5, 0xC3, 0xA5}), english})},
        {"Utf8",
         u"/moov/udta/\u00A9cmt",
         u"\u00E5",
         {"udta",
          "\xA9"
          "cmt"},
         Entry(0x15C7, {0xC3, 0xA5})},
        {"Utf16",
         u"/moov/udta/\u00A9des",
         u"\u00E5b",
         {"udta",
          "\xA9"
          "des"},
         Entry(0x15C7, {0xFE, 0xFF, 0, 0xE5, 0, 'b'})},
        {"Item",
         kItemArtist,
         u"\u00E5",
         {"udta", "meta", "ilst",
          "\xA9"
          "ART",
          "data"},
         Concat({Be32(1), Be32(0x01020304), {0xC3, 0xA5}})},
        {"NewBox",
         u"/moov/udta/\u00A9nam",
         u"\u00E5",
         {"udta",
          "\xA9"
          "nam"},
         Entry(0x55C4, {0xC3, 0xA5})},
        {"NewItem",
         u"/moov/udta/meta/ilst/aART",
         u"b",
         {"udta", "meta", "ilst", "aART", "data"},
         Concat({Be32(1), Be32(0), Text("b")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto file = OpenMemory(TextsMovie(), "texts.mov", {}, &error);
        ASSERT_TRUE(file) << error;
        // The full property map with just this one value replaced is what the reopened movie must
        // show, so an edit that disturbs a neighbouring text fails too.
        auto meant = file->Metadata()->Properties();
        meant[c.path] = Value::String(c.value);
        ASSERT_TRUE(file->Metadata()->Put(c.path, Value::String(c.value)));
        Bytes bytes;
        Status s = Render(*file, &bytes);
        ASSERT_TRUE(s.ok()) << s.message;

        bmff::ByteSource source(bytes);
        bmff::BoxTree tree;
        ASSERT_TRUE(bmff::ReadBoxTree(source, &tree).ok());
        const bmff::Box* box = Find(tree, c.box);
        // The test must stop here on null, since the next line reads the payload.
        ASSERT_TRUE(box);
        EXPECT_EQ(box->payload, c.payload);
        EXPECT_EQ(Find(tree, {"udta"})->tail, Be32(0)) << "the zero terminator stays last";
        auto again = OpenMemory(bytes, "texts.mov", {}, &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->Metadata()->Properties(), meant);
    }
}

// The movie starts with an empty udta, so a single Put has to bring the meta box, its handler and
// the item list into being.
TEST_F(MovieUserTexts, ANewItemListIsTheIsoMetaOfUserData) {
    std::string error;
    auto file = OpenMemory(UserDataMovie({}), "bare.mov", {}, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->Metadata()->Put(kItemArtist, Value::String(u"me")));
    Bytes bytes;
    ASSERT_TRUE(Render(*file, &bytes).ok());
    bmff::ByteSource source(bytes);
    bmff::BoxTree tree;
    ASSERT_TRUE(bmff::ReadBoxTree(source, &tree).ok());
    const bmff::Box* meta = Find(tree, {"udta", "meta"});
    ASSERT_TRUE(meta);
    // Four zero bytes before the children are what tells the ISO form from a meta box whose
    // children start at once.
    EXPECT_EQ(meta->prefix, Be32(0));
    // The handler comes first and the list second; the next check relies on that order when it
    // reads children[0].
    ASSERT_EQ(meta->children.size(), 2u);
    EXPECT_EQ(Bytes(meta->children[0].payload.begin() + 8, meta->children[0].payload.begin() + 16),
              Text("mdirappl"));
    auto again = OpenMemory(bytes, "bare.mov", {}, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Metadata()->Find(kItemArtist), Value::String(u"me"));
}

// Unreadable entries have to survive a save that rewrites the udta around them, so the test edits
// the one good box and compares the rest as raw bytes.
TEST_F(MovieUserTexts, MalformedEntriesAreKeptAndNotShown) {
    // An entry length past the box (hostile: 0xFFFF), a box too short for an entry header, an
    // empty box, an item without a data atom, an item of UTF-16 data (type 2), a freeform item;
    // and one good box beside them. (A data atom shorter than its header refuses the file.)
    const Bytes malformed = Concat({BoxBytes("\xA9"
                                             "ART",
                                             Concat({{0xFF, 0xFF, 0, 0}, Text("abc")})),
                                    BoxBytes("\xA9"
                                             "cmt",
                                             {0x00}),
                                    BoxBytes("\xA9"
                                             "day",
                                             {}),
                                    ItemList(Concat({BoxBytes("\xA9"
                                                              "ART",
                                                              BoxBytes("mean", Text("x"))),
                                                     Item("\xA9"
                                                          "nam",
                                                          2, 0, {0, 'a'}),
                                                     Item("----", 1, 0, Text("f"))}))});
    // The good ©nam box sits directly in udta, while the UTF-16 item of the same type is inside
    // ilst; their paths differ, so one can't stand in for the other.
    const Bytes movie = UserDataMovie(Concat({malformed, BoxBytes("\xA9"
                                                                  "nam",
                                                                  Entry(0x55C4, Text("ok")))}));
    std::string error;
    auto file = OpenMemory(movie, "bad.mov", {}, &error);
    ASSERT_TRUE(file) << error;
    std::vector<std::u16string> texts;
    for (const auto& [path, value] : file->Metadata()->Properties())
        if (path.rfind(u"/moov/udta/", 0) == 0) texts.push_back(path);
    // Exactly one path may appear. An entry of length 0xFFFF in a box with three text bytes must
    // not yield a shortened text.
    EXPECT_EQ(texts, std::vector<std::u16string>{u"/moov/udta/\u00A9nam"});

    ASSERT_TRUE(file->Metadata()->Put(u"/moov/udta/\u00A9nam", Value::String(u"new")));
    Bytes bytes;
    Status s = Render(*file, &bytes);
    ASSERT_TRUE(s.ok()) << s.message;
    bmff::ByteSource source(bytes);
    bmff::BoxTree tree;
    ASSERT_TRUE(bmff::ReadBoxTree(source, &tree).ok());
    // The reference points into tree, which has to outlive the checks below.
    const auto& children = Find(tree, {"udta"})->children;
    // The five are ©ART, ©cmt, ©day and meta, in the order they were built, and the good ©nam
    // last.
    ASSERT_EQ(children.size(), 5u);
    Bytes kept;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& b = children[i];
        // Copying from the source offset takes in the box header as well, so type, size and order
        // are compared along with the payload.
        auto at = bytes.begin() + static_cast<std::ptrdiff_t>(b.sourceOffset);
        kept.insert(kept.end(), at, at + static_cast<std::ptrdiff_t>(b.sourceSize));
    }
    EXPECT_EQ(kept, malformed);
    // The edited box keeps the language code it had.
    EXPECT_EQ(children[4].payload, Entry(0x55C4, Text("new")));
}

TEST(MacRoman, EveryByteHasOneCharacter) {
    Bytes all(256);
    // The bytes 0 to 255 in order make an index into the decoded text equal to the byte it came
    // from. That holds only if each byte gives one UTF-16 unit, which the size check below makes
    // sure of.
    std::iota(all.begin(), all.end(), 0);
    const std::u16string text = movie::FromMacRoman(all);
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(text[0x8C], u'\u00E5');
    EXPECT_EQ(text[0xDB], u'\u20AC');
    EXPECT_EQ(movie::ToMacRoman(text), all);  // no two bytes share a character
    // One character without a Mac Roman byte fails the whole conversion, though å alone would
    // convert. The MacRomanLacksTheText case above depends on this.
    EXPECT_FALSE(movie::ToMacRoman(u"\u00E5\u65E5"));
}

}  // namespace
}  // namespace ipFilesNs
