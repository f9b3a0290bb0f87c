// The TIFF structure reader: directories and blocks in both byte orders, and the damage it
// refuses (loops, overlaps, counts past the stream, BigTIFF) or reads past (noted by entry).
#include "tiff/tiff_structure.h"

#include <gtest/gtest.h>

#include "tiff_bytes.h"

namespace {

using namespace meridel_test::tiffbytes;
using ipFilesNs::tiff::Parse;
using ipFilesNs::tiff::Structure;

// Five directories, with the interoperability one nested in EXIF. IFD0 lists three entries here,
// and Build appends the EXIF and GPS pointers, so a reader sees five.
std::vector<std::uint8_t> Sample(const Builder& b) {
    auto interop = std::make_shared<Dir>(Dir{{b.Ascii(0x0001, "R98")}, {}, {}, {}, {}});
    auto exif = std::make_shared<Dir>(
        Dir{{b.Rational(0x829A, 1, 250), b.Undefined(0x927C, std::vector<std::uint8_t>(40, 0xAB))},
            {},
            {},
            interop,
            {}});
    auto gps = std::make_shared<Dir>(Dir{{b.Ascii(0x0001, "N")}, {}, {}, {}, {}});
    auto ifd1 = std::make_shared<Dir>(Dir{{b.Short(0x0103, {6})}, {}, {}, {}, {}});
    Dir ifd0{{{0x0000, 0, 1, {1, 2, 3, 4}}, b.Ascii(0x010F, "Maker Co"), b.Short(0x0112, {1})},
             exif,
             gps,
             {},
             ifd1};
    return b.Build(ifd0);
}

TEST(TiffStructure, ReadsEveryDirectoryAndTheMakerNoteInBothByteOrders) {
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "big-endian" : "little-endian");
        Builder b(be);
        auto bytes = Sample(b);
        Structure s;
        ASSERT_TRUE(Parse(bytes, &s).ok());
        EXPECT_EQ(s.bigEndian, be);
        std::vector<std::string> paths;
        for (const auto& d : s.directories)
            paths.push_back(d.path + "=" + d.group);
        // The order is part of the check: each directory is followed by what hangs from it, so
        // EXIF and its interoperability directory come before GPS, and the next IFD comes last.
        // The path gives the position in the tree and the group the name used for lookups.
        EXPECT_EQ(paths, (std::vector<std::string>{"ifd0=Image", "ifd0/exif=Photo",
                                                   "ifd0/exif/interop=Iop", "ifd0/gps=GPSInfo",
                                                   "ifd1=Thumbnail"}));
        const auto* ifd0 = s.Group("Image");
        ASSERT_EQ(ifd0->entries.size(), 5u);
        EXPECT_EQ(ifd0->entries[0].type, 0);  // kept, value size unknown
        EXPECT_EQ(ifd0->entries[0].valueSize, 0u);
        auto make = ipFilesNs::tiff::ValueBytes(bytes, *ifd0->Find(0x010F));
        EXPECT_EQ(std::string(make.begin(), make.end()), std::string("Maker Co\0", 9));
        ASSERT_TRUE(s.makerNote.has_value());
        EXPECT_EQ(s.makerNote->size, 40u);
        EXPECT_EQ(bytes[s.makerNote->offset], 0xAB);
        EXPECT_TRUE(s.damage.empty());
        // Ifd0Holds answers from the raw bytes and needs no Structure. 0xC612 stands for a tag
        // that the sample does not have.
        EXPECT_TRUE(ipFilesNs::tiff::Ifd0Holds(bytes, 0x0112));
        EXPECT_FALSE(ipFilesNs::tiff::Ifd0Holds(bytes, 0xC612));
    }
}

// Little-endian only, which matches the Builder of the test below.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(TiffStructure, RefusesWhatMakesTheStructureUntrustworthy) {
    Builder b(false);
    const auto good = Sample(b);
    // Describes the undamaged stream and has to stay as it is while the cases run: their lambdas
    // take offsets from it and pointer points into it. Each case therefore parses its damaged copy
    // into a separate Structure.
    Structure s;
    ASSERT_TRUE(Parse(good, &s).ok());
    const auto exif = s.Group("Photo")->offset;
    const auto ifd0 = s.Group("Image")->offset;
    const auto* pointer = s.Group("Image")->Find(0x8769);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;
    };
    // Offset 8 is IFD0, straight after the 8-byte header, so linking IFD1 there closes a loop,
    // while an IFD0 at offset 2 would lie inside that header. The bytes FF 0F make the count 4095,
    // whose entries alone need 49140 bytes. 43 is the version number of BigTIFF, where classic
    // TIFF has 42.
    const Case cases[] = {
        {"loop in the chain",
         [&](auto& v) { Put32(v, s.Group("Thumbnail")->nextPointerOffset, 8); }, "ifd2: a loop"},
        {"EXIF pointer into IFD0",
         [&](auto& v) {
             Put32(v, pointer->entryOffset + 8, static_cast<std::uint32_t>(ifd0 + 12));
         },
         "ifd0/exif: overlaps ifd0"},
        {"interop pointer back to EXIF",
         [&](auto& v) {
             Put32(v, s.Group("Photo")->Find(0xA005)->entryOffset + 8,
                   static_cast<std::uint32_t>(exif));
         },
         "ifd0/exif/interop: a loop"},
        {"IFD0 overlaps the header", [&](auto& v) { Put32(v, 4, 2); }, "ifd0: overlaps the header"},
        {"IFD0 count past the stream",
         [&](auto& v) {
             v[ifd0] = 0xFF;
             v[ifd0 + 1] = 0x0F;
         },
         "ifd0: 4095 entries run past the stream"},
        {"BigTIFF", [&](auto& v) { v[2] = 43; }, "BigTIFF"},
        {"no byte order", [&](auto& v) { v[0] = 'X'; }, "no byte-order mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that the damage of one does not carry over into the next.
        auto bytes = good;
        c.damage(bytes);
        Structure out;
        auto status = Parse(bytes, &out);
        ASSERT_FALSE(status.ok());
        EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
    }
    // Cut short inside the header.
    EXPECT_FALSE(Parse(std::span(good).first(6), &s).ok());
}

TEST(TiffStructure, ReadsPastDamageAndNamesTheEntry) {
    Builder b(true);
    auto bytes = Sample(b);
    Structure s;
    ASSERT_TRUE(Parse(bytes, &s).ok());
    // The GPS pointer past the end and the maker note's value past the end.
    const auto* gps = s.Group("Image")->Find(0x8825);
    const auto* note = s.Group("Photo")->Find(0x927C);
    // Big-endian, unlike Put32 above, because this test builds its stream in that order. It writes
    // to bytes only, so s keeps the old positions until Parse runs again.
    auto put = [&](std::uint64_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
    };
    // 0x00FFFFFF is far beyond this small stream. The maker note is 40 bytes long and now starts
    // 10 bytes before the end, so it runs 30 bytes past it.
    put(gps->entryOffset + 8, 0x00FFFFFF);
    put(note->entryOffset + 8, static_cast<std::uint32_t>(bytes.size() - 10));
    ASSERT_TRUE(Parse(bytes, &s).ok());
    EXPECT_EQ(s.Group("GPSInfo"), nullptr);
    EXPECT_FALSE(s.makerNote.has_value());
    // Unlike the damage in the test above, this leaves Parse successful: what cannot be read is
    // dropped and noted. The notes follow the reading order, so the EXIF one comes first although
    // the GPS pointer was damaged first.
    ASSERT_EQ(s.damage.size(), 2u);
    EXPECT_NE(s.damage[0].find("ifd0/exif/0x927c"), std::string::npos) << s.damage[0];
    EXPECT_NE(s.damage[1].find("ifd0/gps: offset"), std::string::npos) << s.damage[1];
}

}  // namespace
