// The oracle harness itself, and the project's samples holding what the oracle tests rely on.
#include <gtest/gtest.h>

#include <fstream>

#include "files/oracle/oracle_files.h"
#include "support/oracle.h"

namespace meridel_oracle {
namespace {

using meridel_test::JsonNumber;
using meridel_test::JsonText;
using meridel_test::JsonTexts;
using meridel_test::RunTool;

// printf reuses its format for each argument left over, so the bars in the output mark where one
// argument ends and the next begins. Two arguments must give exactly two bars. A shell in between
// would split the text at its blanks, run the substitutions or expand the star, and the output
// would differ.
TEST(OracleHarness, ArgumentsReachTheToolVerbatimWithoutAShell) {
    MERIDEL_REQUIRE_TOOL("printf");
    const std::string hostile = "a b; echo injected $(id) `id` *' \"";
    const auto run = RunTool({"printf", "%s|", hostile, "-x"});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, hostile + "|-x|");
}

// cat writes while it is still reading, so the runner has to drain the output while it feeds the
// input. Writing all 300000 bytes first would leave both sides waiting on full pipes.
TEST(OracleHarness, FeedsInputAndReportsExitAndMissingTools) {
    MERIDEL_REQUIRE_TOOL("cat");
    const std::string big(300000, 'x');  // more than a pipe holds
    const auto cat = RunTool({"cat"}, big);
    EXPECT_EQ(cat.exitCode, 0);
    EXPECT_EQ(cat.out.size(), big.size());
    MERIDEL_REQUIRE_TOOL("false");
    EXPECT_EQ(RunTool({"false"}).exitCode, 1);
    // A program that cannot be found shows in started, not in exitCode. The run of false above did
    // start, and its 1 is the program's own answer.
    const auto missing = RunTool({"meridel-no-such-tool"});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(meridel_test::HaveTool("meridel-no-such-tool"));
}

TEST(OracleHarness, WarningsNewAfterAWriteAreThoseTheOriginalLacked) {
    // The order of the warnings does not count: b and a come back in other places and are still
    // known, so only c is new.
    EXPECT_EQ(meridel_test::NewWarnings({"a", "b"}, {"b", "c", "a"}),
              std::vector<std::string>{"c"});
    // A warning that goes away with the write is not reported.
    EXPECT_TRUE(meridel_test::NewWarnings({"a"}, {}).empty());
}

// The samples hold the values the oracle tests and the README name (a change to
// tools/make-samples.sh that drops one fails here first).
TEST(SampleFiles, HoldWhatTheirReadmeSays) {
    MERIDEL_REQUIRE_TOOL("exiftool");
    const fs::path dir = SamplesDir();
    // The order here fixes the indexes below: j[0] is photo.jpg and j[7] is android.mp4. Add new
    // files at the end.
    const std::vector<fs::path> files = {dir / "photo.jpg", dir / "plain.jpg",  dir / "photo.tif",
                                         dir / "photo.dng", dir / "raw.nef",    dir / "movie.mov",
                                         dir / "movie.mp4", dir / "android.mp4"};
    const auto j = meridel_test::ExiftoolJson(files);
    ASSERT_EQ(j.size(), files.size());

    const auto& photo = j[0];
    // An absent tag reads as 0, far outside the tolerance, so it fails like a wrong value.
    EXPECT_NEAR(JsonNumber(photo, "GPS:GPSLatitude").value_or(0), 48.85837, 1e-6);
    EXPECT_NEAR(JsonNumber(photo, "GPS:GPSAltitude").value_or(0), 35.5, 1e-6);
    EXPECT_EQ(JsonText(photo, "ExifIFD:DateTimeOriginal"), "2021:06:15 14:30:45");
    EXPECT_EQ(JsonNumber(photo, "IFD0:Orientation"), 6);
    EXPECT_EQ(JsonNumber(photo, "XMP-xmp:Rating"), 4);
    const std::vector<std::string> words = {"alpha", "beta", "gamma delta"};
    EXPECT_EQ(JsonTexts(photo, "XMP-dc:Subject"), words);
    EXPECT_EQ(JsonTexts(photo, "IPTC:Keywords"), words);
    EXPECT_EQ(JsonText(photo, "XMP-dc:Description"), "A small test picture");
    EXPECT_EQ(JsonText(photo, "ExifIFD:SerialNumber"), "SC1-0004711");
    EXPECT_EQ(JsonText(photo, "ExifIFD:OwnerName"), "Ann Example");
    EXPECT_EQ(JsonNumber(photo, "IFD1:ThumbnailLength").has_value(), true);
    // This has to stop the test, because reading a missing key of a const json object is
    // undefined.
    ASSERT_TRUE(photo.contains("XMP-mwg-rs:RegionInfo"));
    EXPECT_EQ(photo["XMP-mwg-rs:RegionInfo"]["RegionList"].size(), 2u);

    // rfind with position 0 finds the group only at the start of the key. "XMP-" has no colon so
    // that it covers every XMP namespace, such as XMP-dc.
    for (const char* group : {"IFD0:", "ExifIFD:", "GPS:", "XMP-", "IPTC:"})
        for (const auto& [key, value] : j[1].items())
            EXPECT_NE(key.rfind(group, 0), 0u) << "plain.jpg holds " << key;

    // The GPS group gives the magnitude and keeps the hemisphere in the Ref tag, so this place is
    // at -34.05 degrees.
    EXPECT_NEAR(JsonNumber(j[2], "GPS:GPSLatitude").value_or(0), 34.05, 1e-6);
    EXPECT_EQ(JsonText(j[2], "GPS:GPSLatitudeRef"), "S");
    EXPECT_EQ(JsonNumber(j[2], "GPS:GPSAltitudeRef"), 1);
    EXPECT_EQ(JsonText(j[3], "File:FileType"), "DNG");
    EXPECT_TRUE(j[3].contains("IFD0:DNGVersion"));
    EXPECT_EQ(JsonText(j[4], "File:FileType"), "NEF");
    EXPECT_EQ(JsonText(j[4], "Nikon:SerialNumber"), "7654321");

    EXPECT_EQ(JsonText(j[5], "Keys:GPSCoordinates"), "48.8584 2.2945 35.5");
    EXPECT_EQ(JsonNumber(j[5], "Keys:UserRating"), 4);
    EXPECT_EQ(JsonText(j[5], "Keys:CreationDate"), "2021:06:15 14:30:45+02:00");
    EXPECT_TRUE(j[6].contains("UserData:LocationInformation"));
    EXPECT_EQ(JsonText(j[7], "UserData:GPSCoordinates"), "51.5007 -0.1246 12");
    EXPECT_FALSE(j[7].contains("UserData:LocationInformation"));
}

}  // namespace
}  // namespace meridel_oracle
