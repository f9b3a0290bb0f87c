// Tag edits through the structure layer, and the read-back comparison that names the entry a
// result changed without meaning to.
#include "tiff/tag_edits.h"

#include <gtest/gtest.h>

#include <functional>

#include "tiff_bytes.h"

namespace {

using namespace meridel_test::tiffbytes;
using namespace ipFilesNs::tiff;
using ipHostNs::Value;

// Builds a stream in the builder's byte order with what the tests need: a value out of line, one
// inside its entry, a 40-byte maker note, a GPS directory with a single entry and one strip. The
// strip offset starts as 0 and is patched, since it is known only once the directories are laid
// out.
std::vector<std::uint8_t> Sample(const Builder& b) {
    auto exif = std::make_shared<Dir>(
        Dir{{b.Rational(0x829A, 1, 250), b.Undefined(0x927C, std::vector<std::uint8_t>(40, 0xAB))},
            {},
            {},
            {},
            {}});
    auto gps = std::make_shared<Dir>(Dir{{b.Ascii(0x0001, "N")}, {}, {}, {}, {}});
    Dir ifd0{{b.Ascii(0x010F, "Maker Co"), b.Short(0x0112, {1}), b.Long(0x0111, {0}),
              b.Long(0x0117, {4})},
             exif,
             gps,
             {},
             {}};
    auto bytes = b.Build(ifd0);
    // One strip of four pixel bytes at the end, and IFD0 pointing at it.
    const auto at = static_cast<std::uint32_t>(bytes.size());
    bytes.insert(bytes.end(), {0x10, 0x20, 0x30, 0x40});
    Structure s;
    EXPECT_TRUE(Parse(bytes, &s).ok());
    // An entry is tag (2 bytes), type (2), count (4) and value (4), so the value field starts 8
    // bytes in. A single LONG fits there, and the offset is written in place.
    const auto entry = s.Group("Image")->Find(0x0111)->entryOffset + 8;
    // An offset of 0x0102 becomes 00 00 01 02 in a big-endian stream and 02 01 00 00 in a
    // little-endian one.
    for (int i = 0; i < 4; ++i)
        bytes[entry + i] = static_cast<std::uint8_t>(at >> (8 * (b.BigEndian() ? 3 - i : i)));
    return bytes;
}

TEST(TagEdits, ValuesTakeTheEntrysTypeAndEmptyDirectoriesGo) {
    Builder b(true);
    const auto bytes = Sample(b);
    TagEditPlan plan;
    // An edit without a value removes its entry. Here that empties the GPS directory, so the group
    // must vanish and its path must appear among the removed directories.
    plan.tags = {{"Image", 0x0112, Value::UInt32(6), 3},  // stored SHORT
                 {"Image", 0x4746, Value::UInt32(4), 3},  // new: the standard type
                 {"GPSInfo", 0x0001, std::nullopt, 0},    // the last GPS entry
                 {"Image", 0x02BC, Value::Bytes({'<', 'x', '/', '>', ' '}), 1, true}};
    TagEditResult r;
    ASSERT_TRUE(ApplyTagEdits(bytes, plan, 1 << 20, &r).ok());
    ASSERT_TRUE(r.handled);
    EXPECT_TRUE(r.makerNote);
    Structure s;
    ASSERT_TRUE(Parse(r.bytes, &s).ok());
    EXPECT_EQ(s.Group("Image")->Find(0x0112)->type, 3);
    // The 32-bit value was narrowed to the two bytes of a SHORT, read here as big-endian like the
    // sample.
    EXPECT_EQ(ReadNumber(r.bytes, s.Group("Image")->Find(0x0112)->valueOffset, 2, true), 6u);
    EXPECT_EQ(s.Group("Image")->Find(0x4746)->type, 3);
    EXPECT_EQ(s.Group("Image")->Find(0x02BC)->count, 5u);
    EXPECT_EQ(s.Group("GPSInfo"), nullptr);
    EXPECT_TRUE(r.record.removedDirectories.count("ifd0/gps"));
    // The record lists what the edits meant to change, so the comparison passes only if everything
    // else survived.
    EXPECT_TRUE(CompareStructures(bytes, r.bytes, r.record).ok());

    // A value of another kind is refused naming the tag; a maker-note group is not handled.
    plan.tags = {{"Image", 0x0112, Value::String(u"six"), 3}};
    // Each further plan is applied to the original bytes again, not to the previous result.
    auto refused = ApplyTagEdits(bytes, plan, 1 << 20, &r);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.message.find("Image 0x0112"), std::string::npos) << refused.message;
    plan.tags = {{"Nikon3", 0x0002, Value::UInt16(1), 3}};
    // The status is ok although nothing was handled, so a caller has to look at both.
    ASSERT_TRUE(ApplyTagEdits(bytes, plan, 1 << 20, &r).ok());
    EXPECT_FALSE(r.handled);
    // Past the bound: too large, and the caller learns that the stream has a maker note.
    plan.tags = {{"Photo", 0x9286, Value::Bytes(std::vector<std::uint8_t>(500, 'x')), 7}};
    // The new value alone takes 500 bytes and the bound leaves room for 100. The flag tells this
    // failure from a refused value.
    EXPECT_FALSE(ApplyTagEdits(bytes, plan, bytes.size() + 100, &r).ok());
    EXPECT_TRUE(r.tooLarge);
}

TEST(TagEdits, TheComparisonNamesWhatChangedUnmeant) {
    Builder b(false);
    const auto bytes = Sample(b);
    Structure s;
    ASSERT_TRUE(Parse(bytes, &s).ok());
    // The offsets found here hold for every case, because each one changes a fresh copy of the
    // same bytes.
    const auto& make = *s.Group("Image")->Find(0x010F);
    const auto& orientation = *s.Group("Image")->Find(0x0112);
    const auto note = *s.makerNote;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        const char* message;  // empty: no difference
    };
    // Each change touches one byte, and the stream is little-endian, so it hits the low byte of
    // its field. Adding 2 at entry offset 8 shifts the value's offset by two, 4 at offset 2 turns
    // SHORT into LONG, and 0x11 at offset 0 turns tag 0x010F into 0x0111.
    const Case cases[] = {
        {"nothing", [](auto&) {}, ""},
        {"a value in its entry", [&](auto& v) { v[orientation.valueOffset] = 3; },
         "changed the value of ifd0/0x0112"},
        {"a value out of line", [&](auto& v) { v[make.valueOffset] = 'X'; },
         "changed the value of ifd0/0x010f"},
        {"a moved value", [&](auto& v) { v[make.entryOffset + 8] += 2; },
         "moved the value of ifd0/0x010f"},
        {"a type", [&](auto& v) { v[orientation.entryOffset + 2] = 4; },
         "type or count of ifd0/0x0112"},
        {"the maker note's bytes", [&](auto& v) { v[note.offset + 7] ^= 1; },
         "changed the value of ifd0/exif/0x927c"},
        {"a strip's bytes", [&](auto& v) { v[v.size() - 2] ^= 1; }, "the bytes of ifd0 strip 0"},
        {"a lost entry", [&](auto& v) { v[make.entryOffset] = 0x11; },
         "lost or reordered the entry ifd0/0x010f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto after = bytes;
        c.change(after);
        // An empty record means that no change was intended, so any difference has to be reported.
        auto status = CompareStructures(bytes, after, EditRecord{});
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(status.ok()) << status.message;
        } else {
            ASSERT_FALSE(status.ok());
            EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
        }
    }
    // An intended change is not a difference.
    auto after = bytes;
    // The same change as in the second case, which now passes because the record names its
    // directory and tag.
    after[orientation.valueOffset] = 3;
    EditRecord meant;
    meant.entries.insert({"ifd0", 0x0112});
    EXPECT_TRUE(CompareStructures(bytes, after, meant).ok());
}

}  // namespace
