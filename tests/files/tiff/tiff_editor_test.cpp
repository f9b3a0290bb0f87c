// The editor's rule: what is not changed does not move. Each case edits a small stream and
// checks, byte for byte, that only the changed entry, the one pointer and the zeroed bytes
// differ from the original over its length.
#include "tiff/tiff_editor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tiff/tag_edits.h"
#include "tiff_bytes.h"

namespace {

using namespace meridel_test::tiffbytes;
using namespace ipFilesNs::tiff;

// Pairs a stream with its parse. Offsets in s refer to the current bytes, so after a change that
// moves or repoints anything the caller has to run Parse again before trusting s.
struct Fixture {
    std::vector<std::uint8_t> bytes;
    Structure s;
};

// IFD0 with a type-0 entry first, EXIF with a maker note, GPS, IFD1 with a JPEG thumbnail.
Fixture Sample(const Builder& b) {
    // A Dir is initialised in the order entries, exif, gps, interop, next, which is why most of
    // them end in four empty braces. The maker note is 40 equal bytes so that a test can search
    // the output for the whole run.
    auto exif = std::make_shared<Dir>(
        Dir{{b.Rational(0x829A, 1, 250), b.Undefined(0x927C, std::vector<std::uint8_t>(40, 0xAB))},
            {},
            {},
            {},
            {}});
    auto gps = std::make_shared<Dir>(
        Dir{{b.Ascii(0x0001, "N"), {0x0002, 5, 3, std::vector<std::uint8_t>(24, 0x5A)}},
            {},
            {},
            {},
            {}});
    // 0x0201 starts as 0 because the thumbnail's offset is not known until the directories are
    // built; it is filled in below. 0x0202 already holds 6, the length of the thumb bytes appended
    // later.
    auto ifd1 = std::make_shared<Dir>(
        Dir{{b.Short(0x0103, {6}), b.Long(0x0201, {0}), b.Long(0x0202, {6})}, {}, {}, {}, {}});
    Dir ifd0{{{0x0000, 0, 1, {1, 2, 3, 4}}, b.Ascii(0x010F, "Maker Co"), b.Short(0x0112, {1})},
             exif,
             gps,
             {},
             ifd1};
    Fixture f;
    f.bytes = b.Build(ifd0);
    // Pads to an even length so that the thumbnail appended next starts on an even offset.
    if (f.bytes.size() % 2) f.bytes.push_back(0);
    const std::vector<std::uint8_t> thumb{0xFF, 0xD8, 0x77, 0x77, 0xFF, 0xD9};
    const auto at = f.bytes.size();
    f.bytes.insert(f.bytes.end(), thumb.begin(), thumb.end());
    // This first parse only serves to locate the 0x0201 entry. The second one, after the patch,
    // makes f.s describe the thumbnail at its real place.
    EXPECT_TRUE(Parse(f.bytes, &f.s).ok());
    const auto& e = *f.s.Group("Thumbnail")->Find(0x0201);
    // An IFD entry is 12 bytes: tag 2, type 2, count 4, then the value field, hence entryOffset +
    // 8. For at = 300 (0x012C) the loop writes 2C 01 00 00 in little-endian and 00 00 01 2C in
    // big-endian order. The reference e points into f.s, so the loop has to finish before Parse
    // refills it.
    for (int i = 0; i < 4; ++i)
        f.bytes[e.entryOffset + 8 + i] =
            static_cast<std::uint8_t>(at >> (8 * (b.BigEndian() ? 3 - i : i)));
    EXPECT_TRUE(Parse(f.bytes, &f.s).ok());
    return f;
}

// Offsets below the original's length where the result differs.
std::vector<std::size_t> Changed(const std::vector<std::uint8_t>& a,
                                 const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> out;
    // Stops at the shorter length, so appended bytes are not reported; tests that care about
    // growth compare the sizes themselves.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) out.push_back(i);
    return out;
}

// True when each offset falls in at least one range, given as start and length with the end
// excluded: {4, 4} covers 4 to 7. No offsets at all also gives true, so this proves that nothing
// else changed, not that something did.
bool Within(const std::vector<std::size_t>& offsets,
            std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges) {
    for (auto o : offsets) {
        bool in = false;
        for (auto [at, n] : ranges)
            in = in || (o >= at && o < at + n);
        if (!in) return false;
    }
    return true;
}

FieldValue Encoded(const ipHostNs::Value& v, std::uint16_t type, bool be) {
    FieldValue f;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. A failed encoding is reported and the test goes on
    // with whatever f holds.
    EXPECT_TRUE(Encode(v, type, be, &f).ok());
    return f;
}

TEST(TiffEditor, ChangesThatFitAreWrittenInPlace) {
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "big-endian" : "little-endian");
        Builder b(be);
        Fixture f = Sample(b);
        Editor editor(f.bytes, f.s);
        ASSERT_TRUE(editor.Set("Image", 0x0112, Encoded(ipHostNs::Value::UInt16(6), 3, be)).ok());
        // "Maker Co" takes 9 bytes with its NUL and "Other" takes 6, so the new text fits the old
        // slot and both are too long for the 4-byte value field. The 6 new bytes cover "Maker "
        // exactly, which leaves "Co" as the part that has to be zeroed.
        ASSERT_TRUE(
            editor.Set("Image", 0x010F, Encoded(ipHostNs::Value::String(u"Other"), 2, be)).ok());
        std::vector<std::uint8_t> out;
        EditRecord record;
        ASSERT_TRUE(editor.Finish(&out, &record).ok());
        EXPECT_EQ(out.size(), f.bytes.size());
        const auto* ifd0 = f.s.Group("Image");
        const auto& make = *ifd0->Find(0x010F);
        // The whole 12-byte entry is allowed to change for the make, since its count drops from 9
        // to 6, while its value must stay in the slot the original gave it.
        EXPECT_TRUE(Within(Changed(f.bytes, out), {{ifd0->Find(0x0112)->entryOffset, 12},
                                                   {make.entryOffset, 12},
                                                   {make.valueOffset, make.valueSize}}));
        Structure again;
        ASSERT_TRUE(Parse(out, &again).ok());
        auto text = ValueBytes(out, *again.Group("Image")->Find(0x010F));
        EXPECT_EQ(std::string(text.begin(), text.end()), std::string("Other\0", 6));
        // The slot's tail is zeroed: no trace of the old text.
        EXPECT_EQ(Find(out, {'C', 'o'}), -1);
        // A single short fits in the entry's value field, so valueOffset points inside the entry
        // itself and two bytes are read from there.
        EXPECT_EQ(ReadNumber(out, again.Group("Image")->Find(0x0112)->valueOffset, 2, be), 6u);
        EXPECT_EQ(record.entries.size(), 2u);
    }
}

TEST(TiffEditor, ADirectoryThatGainsAnEntryMovesToTheEndAndOnlyItsPointerChanges) {
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "big-endian" : "little-endian");
        Builder b(be);
        Fixture f = Sample(b);
        Editor editor(f.bytes, f.s);
        // 0x4746 is not in the sample, so IFD0 needs 12 more bytes than its table has. Other data
        // follows the table directly, so it cannot grow where it stands.
        ASSERT_TRUE(editor.Set("Image", 0x4746, Encoded(ipHostNs::Value::UInt16(4), 3, be)).ok());
        std::vector<std::uint8_t> out;
        EditRecord record;
        ASSERT_TRUE(editor.Finish(&out, &record).ok());
        const auto* ifd0 = f.s.Group("Image");
        // The header's pointer and the old table (zeroed); nothing else of the original.
        EXPECT_TRUE(Within(Changed(f.bytes, out), {{4, 4}, {ifd0->offset, ifd0->Size()}}));
        // Bytes 4 to 7 of the header hold IFD0's offset. It must now lie at or past the original's
        // end, which shows that the table was appended and not squeezed into a gap.
        EXPECT_GT(ReadNumber(out, 4, 4, be), f.bytes.size() - 1);
        Structure again;
        ASSERT_TRUE(Parse(out, &again).ok());
        std::vector<std::uint16_t> tags;
        for (const auto& e : again.Group("Image")->entries)
            tags.push_back(e.tag);
        // The type-0 entry keeps its place; the new tag goes after the last smaller one.
        EXPECT_EQ(tags,
                  (std::vector<std::uint16_t>{0x0000, 0x010F, 0x0112, 0x4746, 0x8769, 0x8825}));
        // Maker notes often hold offsets counted from the start of the stream, which would go
        // stale if the note moved. Neither it nor the EXIF table may shift because IFD0 did.
        EXPECT_EQ(again.makerNote->offset, f.s.makerNote->offset);
        EXPECT_EQ(again.Group("Photo")->offset, f.s.Group("Photo")->offset);
        EXPECT_EQ(again.directories.size(), f.s.directories.size());
    }
}

TEST(TiffEditor, NewDirectoriesAndGrownValuesGoToTheEnd) {
    Builder b(false);
    // The interoperability directory hangs from EXIF, so the stream has an EXIF directory for the
    // new one to be linked from. It has neither an interoperability nor a GPS directory yet.
    auto exif = std::make_shared<Dir>(Dir{{b.Rational(0x829A, 1, 250)}, {}, {}, {}, {}});
    Dir ifd0{{b.Ascii(0x010F, "Mk")}, exif, {}, {}, {}};
    auto bytes = b.Build(ifd0);
    Structure s;
    ASSERT_TRUE(Parse(bytes, &s).ok());
    Editor editor(bytes, s);
    ASSERT_TRUE(editor.Set("Iop", 0x0001, Encoded(ipHostNs::Value::String(u"R98"), 2, false)).ok());
    ASSERT_TRUE(
        editor.Set("GPSInfo", 0x0001, Encoded(ipHostNs::Value::String(u"N"), 2, false)).ok());
    // "Mk" is 3 bytes with its NUL and sits inside the entry; the new text is 14 bytes and needs a
    // place of its own. This covers a value that goes from inline to out of line.
    ASSERT_TRUE(
        editor.Set("Image", 0x010F, Encoded(ipHostNs::Value::String(u"A longer make"), 2, false))
            .ok());
    std::vector<std::uint8_t> out;
    EditRecord record;
    // The same editor is finished again at the end with a limit of 8 bytes of growth, so Finish
    // has to leave the edits in place. The make alone needs 14 bytes past the old end, so that
    // second call must fail.
    ASSERT_TRUE(editor.Finish(&out, &record).ok());
    Structure again;
    ASSERT_TRUE(Parse(out, &again).ok());
    ASSERT_NE(again.Group("Iop"), nullptr);
    ASSERT_NE(again.Group("GPSInfo"), nullptr);
    EXPECT_EQ(record.newDirectories, (std::set<std::string>{"ifd0/exif/interop", "ifd0/gps"}));
    const auto& make = *again.Group("Image")->Find(0x010F);
    EXPECT_GE(make.valueOffset, bytes.size());
    // TIFF asks for values to begin on a word boundary, so an appended value starts on an even
    // offset even if the stream before it had an odd length.
    EXPECT_EQ(make.valueOffset % 2, 0u);
    auto text = ValueBytes(out, make);
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("A longer make\0", 14));
    // A bound the result passes fails the edit.
    EXPECT_FALSE(editor.Finish(&out, &record, bytes.size() + 8).ok());
}

// A truncated stream's claim past its end: appending there would give the claim new bytes.
TEST(TiffEditor, RefusesToAppendWhereAClaimPastTheEndLies) {
    Builder b(false);
    Dir ifd0{{b.Ascii(0x010F, "Mk"), b.Long(0x0111, {0}), b.Long(0x0117, {64})}, {}, {}, {}, {}};
    auto bytes = b.Build(ifd0);
    Structure s;
    ASSERT_TRUE(Parse(bytes, &s).ok());
    // The strip offset becomes 8 bytes past the end, and with the length of 64 from 0x0117 the
    // claim covers size + 8 up to size + 72. The first parse supplies the entry's position and the
    // one after the patch records the claim in pastEnd.
    const auto& strip = *s.Group("Image")->Find(0x0111);
    for (int i = 0; i < 4; ++i)
        bytes[strip.entryOffset + 8 + i] = static_cast<std::uint8_t>((bytes.size() + 8) >> (8 * i));
    ASSERT_TRUE(Parse(bytes, &s).ok());
    ASSERT_EQ(s.pastEnd.size(), 1u);
    std::vector<std::uint8_t> out;
    EditRecord record;
    // "Ab" is as long as "Mk" and stays inside the entry. Nothing is appended, so the claim past
    // the end does not stand in the way of this edit.
    Editor inPlace(bytes, s);
    ASSERT_TRUE(
        inPlace.Set("Image", 0x010F, Encoded(ipHostNs::Value::String(u"Ab"), 2, false)).ok());
    EXPECT_TRUE(inPlace.Finish(&out, &record).ok());
    // A fourth entry makes the table 2 + 4 * 12 + 4 = 54 bytes, which has to go to the end. It
    // would run into the claim that begins 8 bytes further on, so Finish refuses and names the
    // strip.
    Editor append(bytes, s);
    ASSERT_TRUE(append.Set("Image", 0x4746, Encoded(ipHostNs::Value::UInt16(4), 3, false)).ok());
    auto refused = append.Finish(&out, &record);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.message.find("ifd0 strip 0"), std::string::npos) << refused.message;
}

TEST(TiffEditor, RemovalsLeaveNoReadableCopy) {
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "big-endian" : "little-endian");
        Builder b(be);
        Fixture f = Sample(b);
        Editor editor(f.bytes, f.s);
        // The three removals are only collected here; the output is produced by Finish. Between
        // them they cover a directory reached by a pointer entry, one reached by the next link,
        // and a single entry with its value.
        ASSERT_TRUE(editor.RemoveDirectory("GPSInfo").ok());
        ASSERT_TRUE(editor.RemoveDirectory("Thumbnail").ok());
        ASSERT_TRUE(editor.Remove("Photo", kTagMakerNote).ok());
        std::vector<std::uint8_t> out;
        EditRecord record;
        ASSERT_TRUE(editor.Finish(&out, &record).ok());
        EXPECT_EQ(out.size(), f.bytes.size());  // everything shrank in place
        EXPECT_EQ(Find(out, std::vector<std::uint8_t>(24, 0x5A)), -1);  // the latitude
        EXPECT_EQ(Find(out, {0xFF, 0xD8, 0x77}), -1);                   // the thumbnail
        EXPECT_EQ(Find(out, std::vector<std::uint8_t>(40, 0xAB)), -1);  // the maker note
        Structure again;
        ASSERT_TRUE(Parse(out, &again).ok());
        EXPECT_EQ(again.Group("GPSInfo"), nullptr);
        EXPECT_EQ(again.Group("Thumbnail"), nullptr);
        // With IFD1 gone the chain has to end at IFD0, and the GPS pointer entry has to go along
        // with its directory; otherwise a reader would follow a link into zeroed bytes.
        EXPECT_EQ(again.Group("Image")->next, 0u);
        EXPECT_EQ(again.Group("Image")->Find(0x8825), nullptr);
        EXPECT_EQ(again.Group("Photo")->offset, f.s.Group("Photo")->offset);
        EXPECT_EQ(record.removedDirectories, (std::set<std::string>{"ifd0/gps", "ifd1"}));
        EXPECT_TRUE(record.makerNoteRemoved);
    }
}

// Overwrites four bytes in the given order without touching f.s, so the caller has to parse again
// for the structure to show the change.
void Put(Fixture& f, std::uint64_t at, std::uint64_t v, bool be) {
    for (int i = 0; i < 4; ++i)
        f.bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * (be ? 3 - i : i)));
}

// A directory that could not be read (it overlaps another, or claims too many entries) stays
// unreadable: an edit that frees the table it overlaps, or zeroes its count, is refused naming it
// rather than written as a stream a reader takes differently (or not at all).
TEST(TiffEditor, RefusesToMakeADamagedDirectoryReadable) {
    // unread is the path expected both in Structure::unread and at the start of the refusal. The
    // lambdas capture nothing, which lets them convert to these plain function pointers.
    struct Case {
        const char* name;
        const char* unread;
        void (*damage)(Fixture&, bool be);
        ipFilesNs::Status (*edit)(Editor&, bool be);
    };
    const Case cases[] = {
        {"IFD0's link into the GPS table; GPS and IFD1 removed", "ifd1",
         [](Fixture& f, bool be) {
             // 14 is the 2-byte count plus one 12-byte entry, so IFD1 now begins at the second GPS
             // entry. Its tag 0x0002 is read as a count of 2, and such a table would overlap the
             // GPS one. Zeroing the GPS table would turn that count into 0 and make the directory
             // look readable.
             const auto* ifd0 = f.s.Group("Image");
             Put(f, ifd0->nextPointerOffset, f.s.Group("GPSInfo")->offset + 14, be);
         },
         [](Editor& e, bool) {
             ipFilesNs::Status s = e.RemoveDirectory("GPSInfo");
             return s.ok() ? e.RemoveDirectory("Thumbnail") : s;
         }},
        {"IFD0's link into its own table; IFD0 gains an entry", "ifd1",
         [](Fixture& f, bool be) {
             // 26 is 2 + 2 * 12, the start of the third entry. Its tag 0x0112 would be read as 274
             // entries, needing 3294 bytes, far more than this stream has. When IFD0 moves, its
             // old table is zeroed and that count becomes 0.
             const auto* ifd0 = f.s.Group("Image");
             Put(f, ifd0->nextPointerOffset, ifd0->offset + 26, be);
         },
         [](Editor& e, bool be) {
             return e.Set("Image", 0x4746, Encoded(ipHostNs::Value::UInt16(4), 3, be));
         }},
        {"the GPS pointer at the thumbnail's bytes; IFD1 removed", "ifd0/gps",
         [](Fixture& f, bool be) {
             // The JPEG starts with FF D8, which as a count is 55551 in little-endian and 65496 in
             // big-endian order. Removing the thumbnail zeroes those bytes and would leave what
             // looks like an empty GPS directory.
             const auto& thumb = *f.s.Group("Thumbnail")->Find(0x0201);
             const auto& gps = *f.s.Group("Image")->Find(kTagGpsPointer);
             Put(f, gps.valueOffset, ReadNumber(f.bytes, thumb.valueOffset, 4, be), be);
         },
         [](Editor& e, bool) { return e.RemoveDirectory("Thumbnail"); }},
    };
    for (bool be : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (be ? ", big-endian" : ", little-endian"));
            Builder b(be);
            Fixture f = Sample(b);
            c.damage(f, be);
            ASSERT_TRUE(Parse(f.bytes, &f.s).ok());
            ASSERT_FALSE(f.s.unread.empty());
            EXPECT_EQ(f.s.unread.front().what, c.unread);
            Editor editor(f.bytes, f.s);
            // The editor accepts the edit itself; the refusal comes from Finish.
            ASSERT_TRUE(c.edit(editor, be).ok());
            std::vector<std::uint8_t> out;
            EditRecord record;
            const ipFilesNs::Status refused = editor.Finish(&out, &record);
            ASSERT_FALSE(refused.ok());
            // rfind with position 0 matches only at the start, so the message has to begin with
            // the path and not merely mention it.
            EXPECT_EQ(refused.message.rfind(std::string(c.unread) + ": ", 0), 0u)
                << refused.message;
        }
}

// Two edits that could only leave a copy behind or move the maker note are refused up front,
// naming the entry: a GPS directory reached by two pointers, and a maker note of three bytes
// inside the EXIF table the edit must move.
TEST(TiffEditor, RefusesEditsThatWouldLeaveACopyOrMoveTheNote) {
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "big-endian" : "little-endian");
        Builder b(be);
        auto gps = std::make_shared<Dir>(Dir{{b.Ascii(0x0001, "N")}, {}, {}, {}, {}});
        // A directory of one entry (0x0007, a short), with no next link.
        std::vector<std::uint8_t> first(18, 0);
        // The 18 bytes are count 2, one entry 12, next link 4. The index choices put the low byte
        // of each number where the byte order wants it: the count 1, the tag 7, the type 3 and the
        // entry's own count 1.
        first[be ? 1 : 0] = 1;
        first[be ? 3 : 2] = 7;
        first[be ? 5 : 4] = 3;
        first[be ? 9 : 6] = 1;
        Dir twice{{b.Undefined(0x0009, first), b.Long(0x8826, {0}), b.Short(0x8827, {1})},
                  {},
                  gps,
                  {},
                  {}};
        Fixture f;
        f.bytes = b.Build(twice);
        ASSERT_TRUE(Parse(f.bytes, &f.s).ok());
        const auto* ifd0 = f.s.Group("Image");
        // 0x8826 becomes a first GPS pointer, to the directory in the 0x0009 value.
        const auto& pointer = ifd0->entries[1];
        // Only the tag's low byte changes, turning 0x8826 into 0x8825. Build adds its own 0x8825
        // entry for the gps child, so after this IFD0 has two GPS pointers with different targets.
        f.bytes[pointer.entryOffset + (be ? 1 : 0)] = 0x25;
        Put(f, pointer.valueOffset, ifd0->entries[0].valueOffset, be);
        ASSERT_TRUE(Parse(f.bytes, &f.s).ok());
        ASSERT_EQ(std::count_if(f.s.directories.begin(), f.s.directories.end(),
                                [](const Directory& d) { return d.path == "ifd0/gps"; }),
                  2);
        Editor editor(f.bytes, f.s);
        // The three calls all run while the list is built, before the first check. They go to the
        // editor that is finished further down, so a refused edit must not spoil the ones that
        // follow it.
        for (const ipFilesNs::Status& refused :
             {editor.RemoveDirectory("GPSInfo"),
              editor.Set("GPSInfo", 0x0001, FieldValue{2, 2, {'S', 0}}),
              editor.Remove("GPSInfo", 0x0001)}) {
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.message.rfind("ifd0/gps: ", 0), 0u) << refused.message;
        }
        // An edit elsewhere is written, and the read-back matches the two copies one by one.
        std::vector<std::uint8_t> out;
        EditRecord record;
        ASSERT_TRUE(editor.Set("Image", 0x8827, Encoded(ipHostNs::Value::UInt16(6), 3, be)).ok());
        ASSERT_TRUE(editor.Finish(&out, &record).ok());
        EXPECT_TRUE(CompareStructures(f.bytes, out, record).ok());

        // Three bytes fit the 4-byte value field, so this maker note lies inside the EXIF table
        // and moves whenever the table does.
        auto exif = std::make_shared<Dir>(Dir{
            {b.Rational(0x829A, 1, 250), b.Undefined(kTagMakerNote, {1, 2, 3})}, {}, {}, {}, {}});
        Fixture n;
        n.bytes = b.Build(Dir{{b.Ascii(0x010F, "Mk")}, exif, {}, {}, {}});
        ASSERT_TRUE(Parse(n.bytes, &n.s).ok());
        ASSERT_TRUE(n.s.makerNote.has_value());
        Editor grow(n.bytes, n.s);
        // 0x9010 is not in this EXIF directory, so adding it forces the table to move. The value
        // is type 2 with count 7: six characters and the NUL. Set takes it, and Finish refuses
        // because the note would move too.
        ASSERT_TRUE(
            grow.Set("Photo", 0x9010, FieldValue{2, 7, {'+', '0', '1', ':', '0', '0', 0}}).ok());
        const ipFilesNs::Status refused = grow.Finish(&out, &record);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.message.rfind("ifd0/exif/0x927c: ", 0), 0u) << refused.message;
        // The new rational is 8 bytes like the old one, so it is written over it and the table,
        // with the note inside, stays put.
        Editor inPlace(n.bytes, n.s);
        ASSERT_TRUE(
            inPlace.Set("Photo", 0x829A, Encoded(ipHostNs::Value::URational(1, 125), 5, be)).ok());
        EXPECT_TRUE(inPlace.Finish(&out, &record).ok());
    }
}

TEST(TiffEditor, ReplacesTheThumbnailAndRefusesWhatItCannotDo) {
    Builder b(false);
    Fixture f = Sample(b);
    Editor editor(f.bytes, f.s);
    // Seven bytes against the old six, so the new thumbnail is longer than the space the old one
    // had. Its third byte also differs, which lets the search for FF D8 77 find the old image
    // only.
    const std::vector<std::uint8_t> thumb{0xFF, 0xD8, 0x11, 0x22, 0x33, 0xFF, 0xD9};
    ASSERT_TRUE(editor.ReplaceThumbnail(thumb).ok());
    std::vector<std::uint8_t> out;
    EditRecord record;
    ASSERT_TRUE(editor.Finish(&out, &record).ok());
    Structure again;
    ASSERT_TRUE(Parse(out, &again).ok());
    ASSERT_EQ(again.blocks.size(), f.s.blocks.size());
    // Finds the thumbnail by its content and compares that with the offset stored in 0x0201, so
    // both the copied bytes and the pointer to them are checked.
    EXPECT_EQ(Find(out, thumb),
              static_cast<long>(
                  ReadNumber(out, again.Group("Thumbnail")->Find(0x0201)->valueOffset, 4, false)));
    EXPECT_EQ(Find(out, {0xFF, 0xD8, 0x77}), -1);

    EXPECT_FALSE(editor.Set("Nikon3", 0x0001, Encoded(ipHostNs::Value::UInt16(1), 3, false)).ok());
    // Dropping only the pointer entry would leave the EXIF directory's bytes in the stream with
    // nothing leading to them. A directory goes through RemoveDirectory, and IFD0 itself cannot be
    // removed.
    EXPECT_FALSE(editor.Remove("Image", kTagExifPointer).ok());
    EXPECT_FALSE(editor.RemoveDirectory("Image").ok());
    // Two shorts need 4 bytes, so the count and the bytes disagree and Set has to refuse the
    // value.
    FieldValue wrong{3, 2, {1, 2}};  // two shorts in two bytes
    EXPECT_FALSE(editor.Set("Image", 0x0112, wrong).ok());
}

TEST(TiffValue, ConvertsOnlyWithoutLoss) {
    using ipHostNs::Value;
    struct Case {
        const char* name;
        Value v;
        std::uint16_t type;
        bool ok;
        std::vector<std::uint8_t> bytes;  // big-endian
    };
    // Whether a conversion is allowed depends on the value, not only on its type: 7 fits a short,
    // but 0x10000 is one above the largest, 65535. Text gains a NUL, so é becomes C3 A9 00, and
    // 1.5 is exact as a float, 3F C0 00 00.
    const Case cases[] = {
        {"short", Value::UInt16(0x1234), 3, true, {0x12, 0x34}},
        {"uint32 into short", Value::UInt32(7), 3, true, {0, 7}},
        {"uint32 too large for short", Value::UInt32(0x10000), 3, false, {}},
        {"negative into byte",
         Value::Scalar(CipVT_Int16, static_cast<std::uint64_t>(-1)),
         1,
         false,
         {}},
        {"rational", Value::URational(3, 2), 5, true, {0, 0, 0, 3, 0, 0, 0, 2}},
        {"text into short", Value::String(u"4"), 3, false, {}},
        {"text", Value::String(u"\u00e9"), 2, true, {0xC3, 0xA9, 0}},
        {"bytes", Value::Bytes({1, 2, 3}), 7, true, {1, 2, 3}},
        {"double into float", Value::Double(1.5), 11, true, {0x3F, 0xC0, 0, 0}},
        {"unknown type", Value::UInt16(1), 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldValue f;
        EXPECT_EQ(Encode(c.v, c.type, true, &f).ok(), c.ok);
        // The bytes are compared only after a success, so a refused conversion is free to leave
        // anything in f.
        if (c.ok) {
            EXPECT_EQ(f.bytes, c.bytes);
        }
    }
}

}  // namespace
