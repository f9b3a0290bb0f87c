// The item layer: on every corpus and sample HEIF file the EXIF and XMP items give exactly what
// exiftool extracts, and the primary size and the orientation a viewer shows agree with it;
// hostile item tables are refused naming the file and the box.
#include <gtest/gtest.h>

#include "files/heif/heif_test_support.h"
#include "files/movie/movie_test_support.h"
#include "heif/heif_image.h"
#include "heif/image_orientation.h"

namespace ipFilesNs::heif {
namespace {

using namespace meridel_movie_test;
using namespace meridel_heif_test;

// The source ends with the call, so a test that wants item data afterwards makes its own source
// over the same bytes. The name given here is the one the refusal messages must contain.
Status ReadBytesAsHeif(const std::vector<std::uint8_t>& bytes, HeifImage* image) {
    bmff::ByteSource source(bytes);
    return ReadHeif(source, "fixture.heic", image);
}

TEST(HeifImage, ItemsAgreeWithExiftool) {
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
    for (const auto& path : HeifFiles()) {
        SCOPED_TRACE(path.filename().string());
        SourceFile file;
        ASSERT_TRUE(file.Open(path).ok());
        bmff::ByteSource source(std::move(file));
        HeifImage image;
        Status s = ReadHeif(source, path.filename().string(), &image);
        ASSERT_TRUE(s.ok()) << s.message;

        std::vector<std::uint8_t> tiff;
        bool found = false;
        ASSERT_TRUE(ReadExif(image, source, &tiff, &found).ok());
        const std::string exif =
            meridel_movie_test::Run("exiftool -b -Exif '" + path.string() + "'");
        // exiftool prints nothing for an absent block, so empty output has to go with found ==
        // false, and the comparison below then requires tiff to be empty too.
        EXPECT_EQ(found, !exif.empty());
        EXPECT_EQ(std::string(tiff.begin(), tiff.end()), exif);

        std::string packet;
        ASSERT_TRUE(ReadXmp(image, source, &packet, &found).ok());
        const std::string xmp = meridel_movie_test::Run("exiftool -b -XMP '" + path.string() + "'");
        EXPECT_EQ(found, !xmp.empty());
        EXPECT_EQ(packet, xmp);

        auto tags = ExiftoolTags({path}, "-ImageWidth -ImageHeight -Rotation")[path.string()];
        auto size = image.PrimarySize();
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(std::to_string(size->width), tags["ImageWidth"]);
        EXPECT_EQ(std::to_string(size->height), tags["ImageHeight"]);
        // exiftool gives irot as degrees anticlockwise.
        const std::map<std::string, unsigned> byRotation = {
            {"", 1}, {"0", 1}, {"90", 8}, {"180", 3}, {"270", 6}};
        // When exiftool prints no Rotation, the lookup in tags gives an empty string, which maps
        // to 1. A value outside the table makes at() throw, which fails the test instead of
        // falling back to a default.
        EXPECT_EQ(image.PrimaryOrientation(), byRotation.at(tags["Rotation"]));
    }
}

TEST(HeifImage, PhoneGridsHaveEveryTile) {
    const auto path = std::filesystem::path(MERIDEL_CORPUS_DIR) / ".." / "corpus-formats" /
                      "heic-apple-iphone8-gps.heic";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    SourceFile file;
    ASSERT_TRUE(file.Open(path).ok());
    bmff::ByteSource source(std::move(file));
    HeifImage image;
    ASSERT_TRUE(ReadHeif(source, "iphone8", &image).ok());
    ASSERT_TRUE(image.primaryGrid.has_value());
    EXPECT_EQ(image.primaryGrid->rows * image.primaryGrid->columns, 48u);
    EXPECT_EQ(image.references.Targets(kRefDerived, image.primaryId).size(), 48u);
    // The thumbnail is an item of its own, linked to the primary.
    bool thumbnail = false;
    // The link runs from the thumbnail to the primary, so it is looked for among all references by
    // its target, and r.to must hold the primary's id alone.
    for (const auto& r : image.references.references)
        thumbnail = thumbnail || (r.type == kRefThumbnail && r.to == std::vector{image.primaryId});
    EXPECT_TRUE(thumbnail);
}

// The order of the list counts: a quarter turn followed by a mirror gives 7, while the same two
// reversed give 5. Rotate holds quarter turns anticlockwise, so 3 gives orientation 6, and two
// half turns cancel to 1.
TEST(HeifImage, TransformsGiveTheOrientationShown) {
    using T = Transform;
    struct Case {
        const char* name;
        std::vector<Transform> transforms;
        unsigned orientation;
    } cases[] = {
        {"none", {}, 1},
        {"quarter turn anticlockwise", {{T::Rotate, 1}}, 8},
        {"half turn", {{T::Rotate, 2}}, 3},
        {"three quarter turns", {{T::Rotate, 3}}, 6},
        {"mirror about the vertical axis", {{T::Mirror, 0}}, 2},
        {"mirror about the horizontal axis", {{T::Mirror, 1}}, 4},
        {"turn then mirror", {{T::Rotate, 1}, {T::Mirror, 0}}, 7},
        {"mirror then turn", {{T::Mirror, 0}, {T::Rotate, 1}}, 5},
        {"two half turns", {{T::Rotate, 2}, {T::Rotate, 2}}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrientationOf(c.transforms), c.orientation) << c.name;
}

TEST(HeifImage, FixtureReadsWithItsItems) {
    Fixture f;
    f.items.push_back({3, "mime", kXmpContentType, Text("<x:xmpmeta/>"), 1});
    HeifImage image;
    Status s = ReadBytesAsHeif(f.Build(), &image);
    ASSERT_TRUE(s.ok()) << s.message;
    EXPECT_EQ(image.ExifItems(), std::vector<std::uint32_t>{2});
    EXPECT_EQ(image.XmpItems(), std::vector<std::uint32_t>{3});
    EXPECT_EQ(image.PrimaryOrientation(), 8u);
    // Build depends on the fixture's fields alone, so this second call gives the same bytes that
    // image was read from, and the offsets in image still fit them.
    const auto bytes = f.Build();
    bmff::ByteSource source(bytes);
    std::vector<std::uint8_t> tiff;
    bool found = false;
    ASSERT_TRUE(ReadExif(image, source, &tiff, &found).ok());
    // The item's data opens with a four-byte 6 and then six bytes, "Exif" and two zeros; only the
    // TIFF stream after them may come back.
    EXPECT_EQ(tiff, TinyTiff("Old"));
    std::string packet;
    ASSERT_TRUE(ReadXmp(image, source, &packet, &found).ok());  // from idat
    EXPECT_EQ(packet, "<x:xmpmeta/>");
}

// A row's change runs on a fresh fixture, so faults do not add up from row to row. Nudges count
// from the layout Build makes: the mdat payload starts 8 bytes after meta ends, so moving item 1's
// 40 bytes back by 60 leaves them wholly inside meta, 12 bytes short of its end.
TEST(HeifImage, HostileTablesAreRefused) {
    struct Case {
        const char* name;
        void (*change)(Fixture&);
        const char* box;
        const char* why;
    } cases[] = {
        {"handler is not pict", [](Fixture& f) { f.handler = "vide"; }, "/meta/hdlr", "not pict"},
        {"primary item missing", [](Fixture& f) { f.primary = 9; }, "/meta/pitm", "not in iinf"},
        {"reference to a missing item", [](Fixture& f) { f.references[0].to = {7}; }, "/meta/iref",
         "missing"},
        {"reference to itself", [](Fixture& f) { f.references[0].to = {2}; }, "/meta/iref",
         "names itself"},
        {"dimg loop",
         [](Fixture& f) {
             f.items.push_back({3, "hvc1", "", {1, 2, 3}, 0});
             f.references.push_back({"dimg", 1, {3}});
             f.references.push_back({"dimg", 3, {1}});
         },
         "/meta/iref", "loop"},
        {"grid with too few tiles",
         [](Fixture& f) {
             // 2 x 2 tiles of 32 x 24, one of them named
             f.items.push_back({3, "grid", "", {0, 0, 1, 1, 0, 64, 0, 48}, 1});
             // In the grid's data the bytes 1, 1 are rows and columns less one, and 0, 64 and 0,
             // 48 are the output size as big-endian 16-bit numbers. Four tiles are therefore
             // needed, while the reference below names only item 1.
             f.primary = 3;
             f.references.push_back({"dimg", 3, {1}});
         },
         "/meta/iref", "1 tiles for 2 x 2"},
        {"extent past the file", [](Fixture& f) { f.nudgeItem = 2, f.nudgeBy = 100000; },
         "/meta/iloc", "past the end of the file"},
        {"extent inside meta", [](Fixture& f) { f.nudgeItem = 1, f.nudgeBy = -60; }, "/meta/iloc",
         "overlaps the meta box"},
        {"extent past idat",
         [](Fixture& f) {
             // The EXIF item is now the only data in idat, at offset 0, so a nudge of 5 makes its
             // extent end 5 bytes past the box.
             f.items[1].method = 1;
             f.nudgeItem = 2, f.nudgeBy = 5;
         },
         "/meta/iloc", "past the end of the idat box"},
        {"item count past the box", [](Fixture& f) { f.ilocCountOverride = 4000; }, "/meta/iloc",
         "does not fit"},
        {"property index past ipco", [](Fixture& f) { f.ipmaIndex = 9; }, "/meta/iprp",
         "names property 9 of 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.change(f);
        HeifImage image;
        Status s = ReadBytesAsHeif(f.Build(), &image);
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.message.find("fixture.heic: box " + std::string(c.box)), std::string::npos)
            << s.message;
        // Several rows fail in the same box, so the reason is checked as well; otherwise a file
        // refused for a different fault in that box would pass.
        EXPECT_NE(s.message.find(c.why), std::string::npos) << s.message;
    }
}

}  // namespace
}  // namespace ipFilesNs::heif
