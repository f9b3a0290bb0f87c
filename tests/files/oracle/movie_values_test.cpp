// Every corpus movie and every sample movie: the position, altitude, creation time and rating
// the policy's encodes make of the file through the movie host agree with exiftool within the
// precision of the form the file stores them in.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "files/oracle/by_design.h"
#include "files/oracle/movie_forms.h"
#include "files/oracle/oracle_files.h"
#include "support/leak_check.h"
#include "support/oracle.h"

namespace meridel_oracle {
namespace {

using meridel_oracle::Show;
using meridel_test::JsonNumber;
using meridel_test::JsonText;
using nlohmann::json;

// 66 years with 17 leap days are 24107 days, times 86400 seconds. Subtracting it turns a movie
// header time into seconds since 1970, the scale SecondsOfExifText returns.
constexpr double kSecondsFrom1904To1970 = 2082844800;

// The udta © texts and udta/meta/ilst items the movie host reads, with exiftool's names for them
// (its UserData and ItemList groups): the host's decoding (Mac Roman included) must match.
struct UserText {
    const char16_t* path;
    // The group is part of the name, since Artist, Album, Title and others occur in both groups
    // and would otherwise be mixed up.
    const char* tag;
};
// The same name can have different codes in the two places: Composer is ©com directly in udta but
// ©wrt in ilst. Add a row by its code there, not by analogy with the other group.
constexpr UserText kUserTexts[] = {
    {u"/moov/udta/\u00A9ART", "UserData:Artist"},
    {u"/moov/udta/\u00A9alb", "UserData:Album"},
    {u"/moov/udta/\u00A9cmt", "UserData:Comment"},
    {u"/moov/udta/\u00A9com", "UserData:Composer"},
    {u"/moov/udta/\u00A9gen", "UserData:Genre"},
    {u"/moov/udta/\u00A9fmt", "UserData:Format"},
    {u"/moov/udta/\u00A9inf", "UserData:Information"},
    {u"/moov/udta/\u00A9nam", "UserData:Title"},
    {u"/moov/udta/\u00A9TIM", "UserData:StartTimecode"},
    {u"/moov/udta/\u00A9TSC", "UserData:StartTimeScale"},
    {u"/moov/udta/\u00A9TSZ", "UserData:StartTimeSampleSize"},
    {u"/moov/udta/meta/ilst/\u00A9ART", "ItemList:Artist"},
    {u"/moov/udta/meta/ilst/aART", "ItemList:AlbumArtist"},
    {u"/moov/udta/meta/ilst/\u00A9alb", "ItemList:Album"},
    {u"/moov/udta/meta/ilst/\u00A9cmt", "ItemList:Comment"},
    {u"/moov/udta/meta/ilst/\u00A9wrt", "ItemList:Composer"},
    {u"/moov/udta/meta/ilst/\u00A9gen", "ItemList:Genre"},
    {u"/moov/udta/meta/ilst/\u00A9grp", "ItemList:Grouping"},
    {u"/moov/udta/meta/ilst/\u00A9lyr", "ItemList:Lyrics"},
    {u"/moov/udta/meta/ilst/\u00A9day", "ItemList:ContentCreateDate"},
    {u"/moov/udta/meta/ilst/\u00A9nam", "ItemList:Title"},
};

class MovieValuesOracle : public meridel_test::LeakCheckedTest {};

// Differences are reported with ADD_FAILURE and the loop goes on, so one run lists them for all
// the movies. A movie that cannot be opened, other than for an unsupported format, ends the test.
TEST_F(MovieValuesOracle, PolicyEncodesAgreeWithExiftoolOnEveryMovie) {
    MERIDEL_REQUIRE_TOOL("exiftool");
    std::vector<fs::path> files = SampleMovies();
    if (HaveCorpus()) {
        for (const fs::path& p : CorpusMovies())
            files.push_back(p);
    } else {
        std::cout << "[ NOTE ] ../shared/corpus is missing: checking the project's samples only\n";
    }
    // A missing folder gives an empty list and no error, so a wrong samples path has to be caught
    // here.
    ASSERT_GE(files.size(), 3u) << "no movies found under " << SamplesDir();
    // Paired with files by index below, so the results must come in the order of the files passed
    // in.
    const std::vector<json> tool = meridel_test::ExiftoolJson(files);
    const meridel_test::PolicyCaller policy;

    std::size_t checked = 0, notYet = 0, positions = 0, texts = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].filename().string();
        SCOPED_TRACE(name);
        std::string error;
        bool unsupported = false;
        auto file = OpenFile(files[i], &error, &unsupported);
        // A format the host does not support yet is counted and passed over; it shows up in the
        // closing note and not as a failure.
        if (unsupported) {
            ++notYet;
            continue;
        }
        ASSERT_TRUE(file) << error;
        ++checked;
        const json& j = tool[i];
        const PolicyView got = ReadThroughPolicy(policy, file->Metadata());

        // Ends quietly when the values agree or when a by-design row covers this file name and
        // field. The field text is the lookup key, so renaming it here would detach its rows.
        const auto check = [&](const char* field, bool same, const std::string& expected,
                               const std::string& actual) {
            if (same || ByDesignDifference(name, field) != nullptr) return;
            ADD_FAILURE() << name << ": " << field << ": exiftool " << expected << ", policy "
                          << actual;
        };

        const std::optional<MoviePosition> position = ExpectedMoviePosition(j, file->Format());
        if (position) ++positions;
        // Presence is compared first: both absent is agreement, one absent is a difference, and
        // the numbers matter only when both exist.
        bool samePosition = position.has_value() == got.gps.has_value();
        if (samePosition && position) {
            // The tolerance comes with the form. For the location key it is 5e-5, half a step of
            // the fourth decimal, so a reading of 35.6586 accepts about 35.65855 to 35.65865.
            samePosition =
                std::fabs(position->where.latitude - got.gps->latitude) <= position->degrees &&
                std::fabs(position->where.longitude - got.gps->longitude) <= position->degrees;
            // An altitude the form holds must come through; one it lacks may read as absent
            // or zero.
            if (position->where.altitude)
                samePosition =
                    samePosition && got.gps->altitude &&
                    std::fabs(*position->where.altitude - *got.gps->altitude) <= position->metres;
        }
        check("gps", samePosition,
              Show(position ? std::optional<Position>(position->where) : std::nullopt) + " (" +
                  (position ? position->form : "no form") + ")",
              Show(got.gps));

        // The creation time. No encode of the policy reads a movie's times (the capture-time
        // list reads EXIF only), so the host's movie header time, seconds since 1904 UTC, is
        // compared with exiftool's reading of the same header.
        // A header time of 0 is a time never set (exiftool shows 0000:00:00).
        std::optional<double> created;
        // SecondsOfExifText gives nothing for 0000:00:00, which matches the host side below, where
        // a header time of 0 is left out too.
        if (const auto text = JsonText(j, "QuickTime:CreateDate"))
            if (const auto s = SecondsOfExifText(*text)) created = static_cast<double>(*s);
        std::optional<double> gotCreated;
        if (const auto v = file->Metadata()->Find(u"/moov/mvhd/CreationTime");
            v && !v->isArray() && v->count() == 1 && v->numbers().front() != 0)
            gotCreated = static_cast<double>(v->numbers().front()) - kSecondsFrom1904To1970;
        // Both sides are whole seconds, which a double holds exactly at this size, so plain
        // equality needs no tolerance.
        check("creation", created == gotCreated, Show(created), Show(gotCreated));
        // Each track's header times and its media header's, as exiftool's TrackN group reads.
        const auto seconds = [&](const std::u16string& path) -> std::optional<double> {
            // The same rule as for the movie header: a missing value, an array, several numbers or
            // a zero all count as no time.
            const auto v = file->Metadata()->Find(path);
            if (!v || v->isArray() || v->count() != 1 || v->numbers().front() == 0)
                return std::nullopt;
            return static_cast<double>(v->numbers().front()) - kSecondsFrom1904To1970;
        };
        // Tracks are walked in order up to a limit of 64, and the walk normally ends at the break
        // below.
        for (std::size_t track = 1; track <= 64; ++track) {
            // The path index counts from 0 and is left out for the first track, while exiftool's
            // groups count from 1: track 2 is /moov/[1]trak here and Track2 there.
            const std::u16string trak =
                track == 1 ? u"/moov/trak"
                           : u"/moov/[" + Utf16(std::to_string(track - 1)) + u"]trak";
            const std::string group = "Track" + std::to_string(track) + ":";
            // Stops only when neither side has the track. If just one side has it, the comparison
            // still runs and reports the times the other lacks.
            if (!j.contains(group + "TrackCreateDate") && !file->Metadata()->Contains(trak)) break;
            for (const auto& [path, tag] :
                 {std::pair{u"/tkhd/CreationTime", "TrackCreateDate"},
                  std::pair{u"/tkhd/ModificationTime", "TrackModifyDate"},
                  std::pair{u"/mdia/mdhd/CreationTime", "MediaCreateDate"},
                  std::pair{u"/mdia/mdhd/ModificationTime", "MediaModifyDate"}}) {
                std::optional<double> want;
                if (const auto text = JsonText(j, group + tag))
                    if (const auto s = SecondsOfExifText(*text)) want = static_cast<double>(*s);
                const auto have = seconds(trak + path);
                // The field name carries the track, as in Track2:MediaCreateDate, so a by-design
                // row has to name the track as well.
                check((group + tag).c_str(), want == have, Show(want), Show(have));
            }
        }

        const std::optional<double> rating = ExpectedMovieRating(j);
        const std::optional<double> gotRating =
            got.rating ? std::optional<double>(*got.rating) : std::nullopt;
        // The presence test comes first and guards the dereferences: when rating has a value here,
        // gotRating has one too. The margin absorbs the rounding between float and double.
        check("rating",
              rating.has_value() == gotRating.has_value() &&
                  (!rating || std::fabs(*rating - *gotRating) < 1e-6),
              Show(rating), Show(gotRating));

        for (const UserText& t : kUserTexts) {
            const std::optional<std::string> expected = JsonText(j, t.tag);
            std::optional<std::string> actual;
            // A value with several strings is treated as absent, so it shows as a difference when
            // exiftool has a text for the tag.
            if (const auto v = file->Metadata()->Find(t.path); v && v->strings().size() == 1)
                actual = Utf8(v->strings().front());
            if (expected) ++texts;
            check(t.tag, expected == actual, expected.value_or("none"), actual.value_or("none"));
        }
    }
    std::cout << "[ NOTE ] " << checked << " movies compared (" << positions << " with a position, "
              << texts << " user-data texts), " << notYet
              << " of formats whose host has not landed\n";
    // Without this a run in which every format was unsupported would pass with nothing compared.
    EXPECT_GT(checked, 0u) << "no movie opened through the file host";
}

}  // namespace
}  // namespace meridel_oracle
