// The walk as a whole: which pairs of families a table serves, the image-data mode, and the
// same cases through the policy object, as a caller meets them.
#include "migrate/migrate_applier.h"

#include <gtest/gtest.h>

#include "migrate/migrate.h"
#include "migrate_test_support.h"

namespace meridel_test {
namespace {

using meridel_test::PrintTo;

using MigrateApplierTest = MigrateTest;

// One migration between two formats, with whether the description is expected to arrive.
struct PairCase {
    const char* name;
    std::uint32_t sourceFormat;
    std::uint32_t destinationFormat;
    bool copies;
};
class FamilyPairTest : public MigrateTestWithParam<PairCase> {};

// A property both strategies carry, at a path every family accepts.
constexpr const char16_t* kDescription = u"/$(IFD)/{ushort=270}";

TEST_P(FamilyPairTest, OnlyJpegAndTiffPairsAreServed) {
    const PairCase& c = GetParam();
    MetadataRef source = MakeMetadata(c.sourceFormat, {{kDescription, Value::String(u"x")}});
    MetadataRef destination = MakeMetadata(c.destinationFormat);

    // The result is kOk for unserved pairs too, so success does not mean that something was
    // copied. The difference shows only in the destination.
    EXPECT_EQ(ipMigrateNs::MigrateMetadata(source.get(), destination.get()), cip::kOk);
    EXPECT_EQ(destination->Contains(kDescription), c.copies);
}

// The family is in the high byte: 0x201 and 0x205 are both JPEG, 0x301 and 0x302 both TIFF.
// RawToRaw shows that sharing a family is not enough, and JpegToMovie and RawToJpeg that one
// served side is not enough either.
INSTANTIATE_TEST_SUITE_P(Pairs, FamilyPairTest,
                         ::testing::Values(PairCase{"JpegToJpeg", 0x201, 0x205, true},
                                           PairCase{"TiffToTiff", 0x301, 0x302, true},
                                           PairCase{"JpegToTiff", 0x205, 0x301, true},
                                           PairCase{"TiffToJpeg", 0x301, 0x205, true},
                                           PairCase{"JpegToMovie", 0x205, 0x614, false},
                                           PairCase{"RawToJpeg", 0x101, 0x205, false},
                                           PairCase{"RawToRaw", 0x101, 0x102, false},
                                           PairCase{"Mp4ToTiff", 0x816, 0x301, false}),
                         CaseName());

// The properties describe the destination before the walk. The expected mode is 0x200 when it has
// image data of its own and 0x100 when it has not.
struct ModeCase {
    const char* name;
    std::uint32_t format;
    std::vector<Property> properties;
    std::uint32_t mode;
};
class ImageDataModeTest : public MigrateTestWithParam<ModeCase> {};

TEST_P(ImageDataModeTest, ModeFollowsTheDestinationsImageNodes) {
    const ModeCase& c = GetParam();
    MetadataRef destination = MakeMetadata(c.format, c.properties);
    ipCOMNs::ComPtr<CipMetadataTree_i> tree;
    ASSERT_EQ(destination->GetTree(tree.put()), cip::kOk);
    EXPECT_EQ(ipMigrateNs::ImageDataMode(tree.get(), c.format), c.mode);
}

// Works on its own copy, so each case starts from the full structure. The path is compared as
// text: another spelling of the same node would remove nothing, and the case would then see the
// complete image.
std::vector<Property> WithoutPath(std::vector<Property> properties, std::u16string_view path) {
    std::erase_if(properties, [&](const Property& p) { return p.path == path; });
    return properties;
}

// A JPEG counts as having image data only with the whole set, so losing "/dqt", "/dht" or "/sos"
// alone turns 0x200 into 0x100. For TIFF the image node decides, and tag 256 without it still
// gives 0x100.
INSTANTIATE_TEST_SUITE_P(
    Modes, ImageDataModeTest,
    ::testing::Values(
        ModeCase{"JpegWithAllFour", 0x205, JpegImageStructure(), 0x200},
        ModeCase{"JpegWithoutDqt", 0x205, WithoutPath(JpegImageStructure(), u"/dqt"), 0x100},
        ModeCase{"JpegWithoutDht", 0x205, WithoutPath(JpegImageStructure(), u"/dht"), 0x100},
        ModeCase{"JpegWithoutSos", 0x205, WithoutPath(JpegImageStructure(), u"/sos"), 0x100},
        ModeCase{"JpegEmpty", 0x205, {}, 0x100},
        ModeCase{"TiffWithImage", 0x301, {{u"/$(IFD)/image", Value::Bytes({0})}}, 0x200},
        ModeCase{"TiffWithoutImage", 0x301, {{u"/$(IFD)/{ushort=256}", Value::UInt32(1)}}, 0x100},
        // Another family holds image nodes of its own; no table applies there anyway.
        ModeCase{"Raw", 0x101, {{u"/$(IFD)/image", Value::Bytes({0})}}, 0x100}),
    CaseName());

TEST_F(MigrateApplierTest, MissingObjectsAreRefused) {
    MetadataRef metadata = MakeMetadata(kJpeg);
    ipMigrateNs::CipBasicPolicyMigrateApplier walker;
    // Each side is left out in turn with the other valid, so neither check can hide behind the
    // other.
    EXPECT_EQ(walker.Migrate(nullptr, metadata.get()), cip::kNullPointer);
    EXPECT_EQ(walker.Migrate(metadata.get(), nullptr), cip::kNullPointer);
}

TEST_F(MigrateApplierTest, DestinationTreeFailureIsReturned) {
    // A distinctive code. Getting it back unchanged shows that the walk passes the failure on and
    // does not replace it with one of its own or with kOk.
    constexpr CipResult kInjected = static_cast<CipResult>(0x88990101);
    MetadataRef source = MakeMetadata(kJpeg, {{kDescription, Value::String(u"x")}});
    MetadataRef destination = MakeMetadata(kJpeg);
    // Passed to Interpose by address, so it has to live as long as the wrapped object that
    // consults it.
    Interposition how;
    how.getTree = [] { return kInjected; };
    auto wrapped = Interpose(destination.get(), &how);
    EXPECT_EQ(ipMigrateNs::MigrateMetadata(source.get(), wrapped.get()), kInjected);
}

TEST_F(MigrateApplierTest, CrossFamilyWalkMakesOneVariantAndNoParser) {
    MetadataRef source = MakeMetadata(kTiff, {{kDescription, Value::String(u"x")}});
    // TIFF to JPEG follows the rows of a table and does not walk the source tree. The paths are
    // already in the table, so nothing has to be parsed, and one variant is reused for the values.
    MetadataRef destination = MakeMetadata(kJpeg);
    Interposition how;
    auto wrapped = Interpose(source.get(), &how);
    ASSERT_EQ(ipMigrateNs::MigrateMetadata(wrapped.get(), destination.get()), cip::kOk);
    EXPECT_EQ(how.variantsCreated, 1);
    EXPECT_EQ(how.parsersCreated, 0);
}

// The walk of a table of the test's own: the latest serving entry counts for each side.
TEST_F(MigrateApplierTest, LatestServingEntryCounts) {
    // These rows are static and the table entries below refer to them. The 1 at the start of each
    // row ties the two sides together: a source row delivers to the destination row with the same
    // number.
    static const ipMigrateNs::MigrationItem kFirst[] = {
        {1, u"/app5/a", ipMigrateNs::kAnyImageData, nullptr, nullptr}};
    static const ipMigrateNs::MigrationItem kSecond[] = {
        {1, u"/app5/b", ipMigrateNs::kAnyImageData, nullptr, nullptr}};
    static const ipMigrateNs::MigrationItem kTiffSide[] = {
        {1, u"/app5/c", ipMigrateNs::kAnyImageData, nullptr, nullptr}};
    // The first two entries differ only in their rows, so their order alone decides which one
    // serves the JPEG side.
    const ipMigrateNs::MigrationTableEntry table[] = {
        {0x200, 0xFF00, 1, ipMigrateNs::kServesCrossFamily, kFirst},
        {0x200, 0xFF00, 1, ipMigrateNs::kServesCrossFamily, kSecond},
        {0x300, 0xFF00, 1, ipMigrateNs::kServesCrossFamily, kTiffSide},
    };
    // Both source paths exist with different values, so the value that arrives tells which entry
    // was used.
    MetadataRef source =
        MakeMetadata(kJpeg, {{u"/app5/a", Value::UInt16(1)}, {u"/app5/b", Value::UInt16(2)}});
    MetadataRef destination = MakeMetadata(kTiff);
    ASSERT_EQ(ipMigrateNs::MigrateWithTable(source.get(), destination.get(), table), cip::kOk);
    // 2 comes from "/app5/b" in the later entry. A walk that stopped at the first serving entry
    // would deliver 1.
    EXPECT_EQ(destination->Find(u"/app5/c"), Value::UInt16(2));
}

// Through the policy object, as a caller does.
TEST_F(MigrateApplierTest, PolicyObjectMigratesJpegToJpeg) {
    MetadataRef source = MakeMetadata(kJpeg, {
                                                 {u"/dqt", Value::Bytes({1})},
                                                 {u"/[1]dqt", Value::Bytes({2})},
                                                 {u"/$(IFD)/{ushort=256}", Value::UInt32(4000)},
                                                 {u"/$(GPS)/{ushort=1}", Value::String(u"N")},
                                             });
    // The same source goes to two destinations that differ only in having image nodes, so the
    // differences checked below come from the image-data mode.
    MetadataRef withImage = MakeMetadata(kJpeg, JpegImageStructure());
    MetadataRef withoutImage = MakeMetadata(kJpeg);

    ASSERT_EQ(MigrateThroughPolicy(source.get(), withImage.get()), cip::kOk);
    ASSERT_EQ(MigrateThroughPolicy(source.get(), withoutImage.get()), cip::kOk);

    // The destination's own table stays, because its compressed image data depends on it. The
    // source's {1} would leave that image undecodable.
    EXPECT_EQ(withImage->Find(u"/dqt"), Value::Bytes({0xD1, 0xD1}));
    // The second table is held back as well, although the destination has none at that index: the
    // exclusion covers indexed repeats of the node.
    EXPECT_FALSE(withImage->Contains(u"/[1]dqt"));
    // Tag 256 is the TIFF image width. The source's 4000 describes another image than the one this
    // destination keeps.
    EXPECT_FALSE(withImage->Contains(u"/$(IFD)/{ushort=256}"));
    EXPECT_EQ(withImage->Find(u"/$(GPS)/{ushort=1}"), Value::String(u"N"));
    // With no image to protect, the lists must be equal as a whole: the tables and the width
    // arrive too, and nothing is added.
    EXPECT_EQ(withoutImage->Properties(), source->Properties());
}

TEST_F(MigrateApplierTest, PolicyObjectMigratesAcrossFamilies) {
    MetadataRef tiff = MakeMetadata(kTiff, {
                                               {u"/$(IFD)/icc", Value::Bytes({7})},
                                               {u"/$(EXIF)/{ushort=41486}", Value::URational(1, 2)},
                                           });
    MetadataRef jpeg = MakeMetadata(kJpeg);
    MetadataRef tiffWithoutImage = MakeMetadata(kTiff);

    ASSERT_EQ(MigrateThroughPolicy(tiff.get(), jpeg.get()), cip::kOk);
    // The profile changes place between the families, from "/$(IFD)/icc" in TIFF to "/app2/icc" in
    // JPEG, while the EXIF tag keeps its path.
    EXPECT_EQ(jpeg->Find(u"/app2/icc"), Value::Bytes({7}));
    EXPECT_EQ(jpeg->Find(u"/$(EXIF)/{ushort=41486}"), Value::URational(1, 2));

    // Uses the result of the first migration as the source of the second, so the profile has to
    // survive both directions.
    ASSERT_EQ(MigrateThroughPolicy(jpeg.get(), tiffWithoutImage.get()), cip::kOk);
    EXPECT_EQ(tiffWithoutImage->Find(u"/$(IFD)/icc"), Value::Bytes({7}));
    // The tag was carried from TIFF to JPEG but is left out on the way back, so the two directions
    // are not mirror images.
    EXPECT_FALSE(tiffWithoutImage->Contains(u"/$(EXIF)/{ushort=41486}"));
}

TEST_F(MigrateApplierTest, PolicyObjectReportsTheTypeRetry) {
    MetadataRef source = MakeMetadata(kJpeg, {{u"/$(IFD)/{ushort=274}", Value::UInt16(8)}});
    // The destination already holds the tag as a 32-bit value, whereas the source has it as a
    // 16-bit one.
    MetadataRef destination = MakeMetadata(kJpeg, {{u"/$(IFD)/{ushort=274}", Value::UInt32(1)}});
    // Turned on after the destination was filled. From here on the type already stored matters,
    // and a plain copy of the 16-bit value is not enough.
    destination->SetStrictTyping(true);
    ASSERT_EQ(MigrateThroughPolicy(source.get(), destination.get()), cip::kOk);
    // The value is the source's 8 and the type is the destination's. An unchanged 1 would mean
    // that the mismatch was passed over in silence.
    EXPECT_EQ(destination->Find(u"/$(IFD)/{ushort=274}"), Value::UInt32(8));
}

TEST_F(MigrateApplierTest, PolicyObjectLeavesUnservedPairsAlone) {
    MetadataRef source = MakeMetadata(kJpeg, {{kDescription, Value::String(u"x")}});
    MetadataRef movie = MakeMetadata(0x614);
    // An unserved pair is reported as success and not as an error, so the empty property list is
    // what proves that nothing was written.
    EXPECT_EQ(MigrateThroughPolicy(source.get(), movie.get()), cip::kOk);
    EXPECT_TRUE(movie->Properties().empty());
}

}  // namespace
}  // namespace meridel_test
