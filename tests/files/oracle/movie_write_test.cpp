// Writes through the movie host, checked with exiftool and ffmpeg: a position, a rating and a
// location name set, the location removed, the privacy removal. The streams' packets must stay
// the original's (exiftool -validate does not notice broken chunk offsets; the stream md5 does).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "files/oracle/movie_forms.h"
#include "files/oracle/write_checks.h"
#include "support/leak_check.h"
#include "support/oracle.h"

namespace meridel_oracle {
namespace {

using meridel_test::JsonNumber;
using meridel_test::JsonText;
using nlohmann::json;

// The latitude is negative and the longitude positive, so a lost hemisphere or a swapped pair
// shows up as a wrong position. The altitude is written too, but the check below compares latitude
// and longitude alone.
const Position kPosition{-33.8568, 151.2153, 12.5};

std::string Num(double v) {
    std::ostringstream out;
    out.precision(10);
    out << v;
    return out.str();
}

// Gives 0 when the movie does not open, which the test turns into a failure. The file is closed
// again on return, before the writes begin.
std::uint32_t FormatOf(const fs::path& p) {
    std::string error;
    const auto file = OpenFile(p, &error);
    return file ? file->Format() : 0;
}

class MovieWriteOracle : public meridel_test::LeakCheckedTest {
  protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so neither tool is
    // called when one is missing. A missing corpus just prints a note, as the samples can still be
    // checked.
    void SetUp() override {
        LeakCheckedTest::SetUp();
        if (!meridel_test::HaveTool("exiftool") || !meridel_test::HaveTool("ffmpeg"))
            GTEST_SKIP() << "oracle tools exiftool and ffmpeg are needed";
        if (!HaveCorpus()) std::cout << "[ NOTE ] ../shared/corpus is missing: samples only\n";
    }
    static void Report(const WriteSummary& s) {
        std::cout << "[ NOTE ] " << s.written << " writes checked, " << s.notTaken
                  << " edits the policy did not take, " << s.unchanged << " changed nothing, "
                  << s.readOnly << " on read-only movies\n";
    }
};

// Collects the edits for the whole list of movies first and runs them in one go at the end. Each
// case pairs an edit through the policy with a check of exiftool's output, where an empty string
// means the check passed and other text says what is wrong.
TEST_F(MovieWriteOracle, EditsReachTheMovieAndTheStreamsStayTheSame) {
    std::vector<WriteCase> cases;
    const std::vector<fs::path> movies = WriteMovies();
    const std::vector<json> originals = meridel_test::ExiftoolJson(movies);
    for (std::size_t i = 0; i < movies.size(); ++i) {
        const fs::path& p = movies[i];
        // The lambdas below capture this by value because they run after the loop, when the
        // variables of this pass are gone.
        const std::uint32_t format = FormatOf(p);
        // A movie that tells a place must lose it in both removals.
        const bool hasPosition = ExpectedMoviePosition(originals[i], format).has_value();
        // Ends the test before a single write is done, since the cases run after the loop.
        ASSERT_NE(format, 0u) << p << " does not open";
        const bool sample = p.parent_path() == SamplesDir();

        // A position: every form the movie holds tells the new place.
        cases.push_back(
            {p, "set a position",
             [](ipFilesNs::File& f, const meridel_test::PolicyCaller& policy) {
                 return policy.decode(0x80000034, f.Metadata(),
                                      GpsRecordFor(kPosition, false)->Bytes());
             },
             [format](const json& before, const json& after) {
                 // Gathers a message for each form that is wrong, so one stale form does not hide
                 // another.
                 std::string wrong;
                 const auto check = [&](const char* key, bool present) {
                     if (!present) return;
                     // The parser gets an object with this one key, so a correct position in
                     // another form cannot stand in for a stale one here. A key that vanished
                     // leaves the object empty and is printed as null.
                     json only = json::object();
                     if (after.contains(key)) only[key] = after[key];
                     // The format code follows the key and not the movie: 0x614 for the Keys form,
                     // 0x816 for the two UserData forms.
                     const auto got = ExpectedMoviePosition(
                         only, key == std::string("Keys:GPSCoordinates") ? 0x614 : 0x816);
                     if (!got ||
                         std::fabs(got->where.latitude - kPosition.latitude) > got->degrees ||
                         std::fabs(got->where.longitude - kPosition.longitude) > got->degrees)
                         wrong += std::string(key) + " " + only.value(key, json()).dump() + "; ";
                 };
                 // A form present before the write must carry the new place afterwards. When there
                 // was none, the format decides which one must appear: Keys for 0x614,
                 // LocationInformation for 0x816. A 0x816 movie that held just
                 // UserData:GPSCoordinates is therefore not asked for LocationInformation.
                 const bool any = before.contains("Keys:GPSCoordinates") ||
                                  before.contains("UserData:LocationInformation") ||
                                  before.contains("UserData:GPSCoordinates");
                 check("Keys:GPSCoordinates",
                       before.contains("Keys:GPSCoordinates") || (!any && format == 0x614));
                 check(
                     "UserData:LocationInformation",
                     before.contains("UserData:LocationInformation") || (!any && format == 0x816));
                 check("UserData:GPSCoordinates", before.contains("UserData:GPSCoordinates"));
                 return wrong;
             },
             sample});

        // A rating, where the movie has a place for one (the policy rewrites an existing one).
        cases.push_back({p, "set rating 2",
                         [](ipFilesNs::File& f, const meridel_test::PolicyCaller& policy) {
                             return policy.decode(0x80000012, f.Metadata(),
                                                  RatingRecord(2)->Bytes());
                         },
                         [](const json&, const json& after) {
                             // A rating that is absent after the write fails as well, and is
                             // reported as none.
                             const auto r = ExpectedMovieRating(after);
                             return r && std::fabs(*r - 2) < 1e-6
                                        ? std::string()
                                        : "rating " + (r ? Num(*r) : std::string("none"));
                         },
                         p.filename() == "movie.mov" || p.filename() == "movie.mp4"});

        if (format == 0x614)
            cases.push_back({p, "set a location name",
                             [](ipFilesNs::File& f, const meridel_test::PolicyCaller& policy) {
                                 return policy.decode(0x8000004D, f.Metadata(),
                                                      DescriptionRecord("Circular Quay")->Bytes());
                             },
                             [](const json&, const json& after) {
                                 const auto n = JsonText(after, "Keys:LocationName");
                                 // An empty optional never equals the text, so a missing tag takes
                                 // the failing branch.
                                 return n == "Circular Quay"
                                            ? std::string()
                                            : "Keys:LocationName " + n.value_or("none");
                             },
                             p.filename() == "movie.mov"});

        for (const std::uint32_t op : {0x80000035u, 0x80000050u}) {
            std::ostringstream label;
            // The operation goes into the label in hex, for example "remove the location
            // (0x80000035)", to tell the two removals apart in a failure.
            label << (op == 0x80000035 ? "remove the location" : "privacy removal") << " (0x"
                  << std::hex << op << ")";
            cases.push_back({p, label.str(),
                             [op](ipFilesNs::File& f, const meridel_test::PolicyCaller& policy) {
                                 return policy.remove(op, f.Metadata());
                             },
                             [](const json&, const json& after) {
                                 // Presence alone counts here: a key that remains is a failure
                                 // whatever its value, in the XMP packet as well as in the movie's
                                 // own forms.
                                 std::string left;
                                 for (const char* key :
                                      {"Keys:GPSCoordinates", "UserData:LocationInformation",
                                       "UserData:GPSCoordinates", "XMP-exif:GPSLatitude"})
                                     if (after.contains(key)) left += std::string(key) + " ";
                                 return left.empty() ? left : "a position still: " + left;
                             },
                             hasPosition});
        }
    }
    Report(RunWriteChecks(cases, Content::Streams, "movie"));
}

}  // namespace
}  // namespace meridel_oracle
