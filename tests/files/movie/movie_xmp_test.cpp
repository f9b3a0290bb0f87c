// A movie's XMP through the XMP model: the properties of the QuickTime XMP_ box are read, an
// edit (XMP GPS set, keywords removed) rewrites the packet and keeps the media; an MP4 movie
// without XMP gets a new XMP uuid box that exiftool reads.
#include <gtest/gtest.h>

#include "files/movie/movie_test_support.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"

namespace ipFilesNs {
namespace {

using namespace meridel_movie_test;
using ipHostNs::Value;

class MovieXmp : public meridel_test::LeakCheckedTest {};

TEST_F(MovieXmp, PropertiesAreReadAndWritten) {
    auto corpus = CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "corpus missing: " << MERIDEL_CORPUS_DIR;
    if (!HaveTool("ffmpeg") || !HaveTool("exiftool")) GTEST_SKIP() << "ffmpeg or exiftool missing";
    // This movie is needed for its existing packet: it has a description to keep and keywords to
    // remove.
    const auto movie = corpus / "mov-xmp-keywords-description.mov";
    std::string error;
    auto file = Open(movie, {}, &error);
    ASSERT_TRUE(file) << error;
    auto* m = file->Metadata();
    EXPECT_EQ(m->Find(u"/$(XMP)/<xmpalt>dc:description"),
              Value::String(u"Baltic sea timelapse description"));
    // The keywords must be there before the edit, or their absence afterwards would prove nothing.
    ASSERT_TRUE(m->Contains(u"/$(XMP)/<xmpbag>dc:subject"));
    // XMP writes a coordinate as degrees, decimal minutes and a hemisphere letter: 35 + 39.516/60
    // = 35.6586, the number expected from exiftool below.
    ASSERT_TRUE(m->Put(u"/$(XMP)/exif:GPSLatitude", Value::String(u"35,39.516N")));
    ASSERT_TRUE(m->Put(u"/$(XMP)/exif:GPSLongitude", Value::String(u"139,44.724E")));
    ASSERT_TRUE(m->Erase(u"/$(XMP)/<xmpbag>dc:subject"));
    TempDir dir;
    auto out = dir / "xmp.mov";
    Status saved = Save(*file, {.output = out});
    ASSERT_TRUE(saved.ok()) << saved.message;
    // The packet's size changes, so the hash shows that the media is still found and decoded as
    // before.
    EXPECT_EQ(StreamMd5(out), StreamMd5(movie));

    auto again = Open(out, {}, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Metadata()->Find(u"/$(XMP)/exif:GPSLatitude"), Value::String(u"35,39.516N"));
    EXPECT_FALSE(again->Metadata()->Contains(u"/$(XMP)/<xmpbag>dc:subject"));
    // -G1 gives the exact XMP group, such as XMP-exif, which keeps these values apart from the
    // movie's own tags. If exiftool reported nothing, the map would be empty, and the latitude and
    // description checks would fail.
    auto tags = ExiftoolTags({out}, "-G1")[out.string()];
    EXPECT_NEAR(std::atof(tags["XMP-exif:GPSLatitude"].c_str()), 35.6586, 1e-3);
    EXPECT_EQ(tags.count("XMP-dc:Subject"), 0u);
    EXPECT_EQ(tags["XMP-dc:Description"], "Baltic sea timelapse description");
}

// Uses an example movie rather than the corpus, so exiftool is the sole requirement.
TEST_F(MovieXmp, NewPacketOfAnMp4GoesInItsUuidBox) {
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
    std::string error;
    auto file = Open(std::filesystem::path(MERIDEL_EXAMPLES_DIR) / "files" / "movie-faststart.mp4",
                     {}, &error);
    ASSERT_TRUE(file) << error;
    // Confirms that the movie has no packet yet, so the title can't simply land in an existing
    // one.
    EXPECT_FALSE(file->Metadata()->Contains(u"/$(XMP)"));
    ASSERT_TRUE(file->Metadata()->Put(u"/$(XMP)/<xmpalt>dc:title", Value::String(u"Test pattern")));
    TempDir dir;
    auto out = dir / "title.mp4";
    Status saved = Save(*file, {.output = out});
    ASSERT_TRUE(saved.ok()) << saved.message;
    auto tags = ExiftoolTags({out}, "-G1")[out.string()];
    EXPECT_EQ(tags["XMP-dc:Title"], "Test pattern");
}

}  // namespace
}  // namespace ipFilesNs
