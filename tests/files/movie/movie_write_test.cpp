// Writes through the policy on every corpus movie: set a position, a rating, a name; remove the
// location; the privacy removal. Each result keeps its media (the stream hash of ffmpeg equals
// the original's), exiftool reads the new values, and the same edit on the result gives the
// same bytes again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "files/movie/movie_test_support.h"
#include "meridel/records/location.h"
#include "meridel/records/record_reader.h"
#include "meridel_files/file_host.h"
#include "movie/movie_host.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace ipFilesNs {
namespace {

using namespace meridel_movie_test;
using ipHostNs::Value;

// Operation codes handed to PolicyCaller. kGpsBlock, kRating and kLocationName go to decode
// together with a record; kGpsRemoval here and kPrivacy further down go to remove, which takes no
// record.
constexpr std::uint32_t kGpsBlock = 0x80000034;
constexpr std::uint32_t kGpsRemoval = 0x80000035;
constexpr std::uint32_t kRating = 0x80000012;
constexpr std::uint32_t kLocationName = 0x8000004D;

// A GPS block record at Tokyo Tower: 35.6586 N, 139.7454 E, 40 m.
std::vector<std::uint8_t> TokyoBlock() {
    using meridel::records::PackRational;
    // Angles are packed as degrees, minutes and seconds. 35 + 39/60 + 30.96/3600 gives 35.6586,
    // and 139 + 44/60 + 43.44/3600 gives 139.7454, the numbers the checks below look for.
    meridel::records::GpsPosition p;
    p.latitudeRef = 'N';
    p.latitude = {PackRational(35, 1), PackRational(39, 1), PackRational(30960, 1000)};
    p.longitudeRef = 'E';
    p.longitude = {PackRational(139, 1), PackRational(44, 1), PackRational(43440, 1000)};
    p.altitude = PackRational(40, 1);
    auto block = meridel::records::EncodeGpsPosition(p, meridel::records::kGpsBlockSize);
    // The record header is filled in after encoding: the valid mark in byte 0 and the payload
    // length in byte 4. Only the low byte of the length is written, which is enough for 171.
    block[0] = 1;
    block[4] = 171;
    return block;
}
constexpr std::uint32_t kPrivacy = 0x80000050;

// Twelve bytes: valid mark 1, payload length 4, then the float at byte 8. The float is copied in
// the host's byte order, so 4.0 becomes 00 00 80 40 on a little-endian machine.
std::vector<std::uint8_t> RatingRecord(float rating) {
    std::vector<std::uint8_t> bytes = {1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 8, &rating, 4);
    return bytes;
}

// The text follows the 8-byte header as little-endian UTF-16 with a closing zero unit, which the
// length includes: "Tokyo" makes 8 + 10 + 2 = 20 bytes and a length of 12. The length is stored in
// one byte, so it holds for texts of up to 126 units.
std::vector<std::uint8_t> TextRecord(std::u16string_view text) {
    std::vector<std::uint8_t> bytes(8, 0);
    for (char16_t u : text) {
        bytes.push_back(static_cast<std::uint8_t>(u));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    bytes[0] = 1;
    bytes[4] = static_cast<std::uint8_t>(bytes.size() - 8);
    return bytes;
}

using Tags = std::map<std::string, std::string>;

// A missing tag reads as NAN, which compares equal or near to nothing, so the caller's expectation
// fails instead of passing on a default 0. atof stops at the first character that is not part of a
// number, so a list of numbers gives its first one.
double Number(const Tags& tags, const std::string& name) {
    auto it = tags.find(name);
    return it == tags.end() ? NAN : std::atof(it->second.c_str());
}

// One edit and its check. apply runs twice, on the original and again on the saved result, so it
// must reach the same state from both. check runs much later, when the File is gone, and so gets
// the format as an argument.
struct EditCase {
    // Also the start of the output file's name, so it must be unique among the cases: two equal
    // names would share one output per movie.
    const char* name;
    // Applies the edit to an opened movie.
    std::function<void(File&, const meridel_test::PolicyCaller&)> apply;
    // Checks what exiftool reads from the result (tags of -n -j -G0 -a).
    std::function<void(const Tags&, std::uint32_t format)> check;
};

const EditCase kEdits[] = {
    {"SetPosition",
     [](File& f, const meridel_test::PolicyCaller& policy) {
         ASSERT_EQ(policy.decode(kGpsBlock, f.Metadata(), TokyoBlock()), 0);
     },
     [](const Tags& tags, std::uint32_t format) {
         // 0x614 movies keep the position in the QuickTime location key, the others in the loci
         // box, and exiftool shows the two under different tags.
         if (format == 0x614) {
             EXPECT_NE(tags.count("QuickTime:GPSCoordinates"), 0u);
             // The tag holds latitude, longitude and altitude in one text, and Number reads the
             // first, so this compares the latitude alone.
             EXPECT_NEAR(Number(tags, "QuickTime:GPSCoordinates"), 35.6586, 1e-3);
         } else {
             auto it = tags.find("QuickTime:LocationInformation");
             ASSERT_NE(it, tags.end());
             // Only the leading digits are matched, because loci holds 16.16 fixed-point numbers,
             // whose steps of 1/65536 of a degree may change the later decimals.
             EXPECT_NE(it->second.find("Lat=35.658"), std::string::npos) << it->second;
             EXPECT_NE(it->second.find("Lon=139.745"), std::string::npos) << it->second;
         }
     }},
    {"SetRating",
     [](File& f, const meridel_test::PolicyCaller& policy) {
         // A movie's rating goes only where one is: a key as exiftool writes it (text) first.
         const std::u16string key = u"/moov/meta/ilst['key:com.apple.quicktime.rating.user']";
         // On the second pass the saved key is already there, so nothing is put and the decode
         // alone has to leave the bytes as they were.
         if (!f.Metadata()->Contains(key)) f.Metadata()->Put(key, Value::String(u"3"));
         ASSERT_EQ(policy.decode(kRating, f.Metadata(), RatingRecord(4)), 0);
         // The decode must store a float whatever was there before: a text "3" put above is now
         // the number 4, not the text "4".
         EXPECT_EQ(f.Metadata()->Find(key), Value::Float(4));
     },
     [](const Tags& tags, std::uint32_t) {
         EXPECT_EQ(Number(tags, "QuickTime:UserRating"), 4) << "rating.user key";
     }},
    {"SetName",
     [](File& f, const meridel_test::PolicyCaller& policy) {
         if (f.Format() == 0x614) {
             ASSERT_EQ(policy.decode(kLocationName, f.Metadata(), TextRecord(u"Tokyo")), 0);
         } else {
             // MP4 movies name their place in the loci box.
             ASSERT_EQ(policy.decode(kGpsBlock, f.Metadata(), TokyoBlock()), 0);
             ASSERT_TRUE(f.Metadata()->Put(u"/moov/udta/loci/Name", Value::String(u"Tokyo")));
         }
     },
     [](const Tags& tags, std::uint32_t format) {
         if (format == 0x614) {
             auto it = tags.find("QuickTime:LocationName");
             ASSERT_NE(it, tags.end());
             EXPECT_EQ(it->second, "Tokyo");
         } else {
             auto it = tags.find("QuickTime:LocationInformation");
             ASSERT_NE(it, tags.end());
             // The name comes first in what exiftool prints for loci. rfind from position 0 can
             // match only at the start, so this is a prefix test.
             EXPECT_EQ(it->second.rfind("Tokyo", 0), 0u) << it->second;
         }
     }},
    {"RemoveLocation",
     [](File& f, const meridel_test::PolicyCaller& policy) {
         // The result code is not asserted, unlike in PrivacyRemoval. A movie that this leaves
         // unchanged is dropped by the Changed() test in the loop, so the check sees only movies
         // that were edited.
         policy.remove(kGpsRemoval, f.Metadata());
     },
     [](const Tags& tags, std::uint32_t format) {
         EXPECT_EQ(tags.count("QuickTime:LocationInformation"), 0u);
         if (format == 0x614) {
             EXPECT_EQ(tags.count("QuickTime:GPSCoordinates"), 0u);
         }
     }},
    {"PrivacyRemoval",
     [](File& f, const meridel_test::PolicyCaller& policy) {
         ASSERT_EQ(policy.remove(kPrivacy, f.Metadata()), 0);
     },
     [](const Tags& tags, std::uint32_t format) {
         if (format == 0x816) {
             EXPECT_EQ(tags.count("QuickTime:LocationInformation"), 0u);
             EXPECT_EQ(tags.count("QuickTime:Author"), 0u);
         } else {
             EXPECT_EQ(tags.count("QuickTime:GPSCoordinates"), 0u);
         }
     }},
};

class MovieWrite : public meridel_test::LeakCheckedTest {};

// Runs in three passes: edit, save and reopen every movie; read all results with one ExiftoolTags
// call; then validate results and originals with a second call. What the later passes need is kept
// in results, as the File objects are gone by then.
TEST_F(MovieWrite, PolicyEditsKeepTheMediaAndReadBack) {
    auto movies = CorpusMovies();
    if (movies.empty()) GTEST_SKIP() << "corpus missing: " << MERIDEL_CORPUS_DIR;
    if (!HaveTool("ffmpeg") || !HaveTool("exiftool")) GTEST_SKIP() << "ffmpeg or exiftool missing";
    // Must live until the end of the test, since exiftool reads the outputs after the loop.
    TempDir dir;
    const meridel_test::PolicyCaller policy;
    struct Written {
        std::filesystem::path original;
        std::filesystem::path path;
        std::uint32_t format;
        // Points into kEdits, which has static storage, so it stays valid after the loop.
        const EditCase* edit;
    };
    std::vector<Written> results;
    std::set<bmff::Layout> layouts;
    for (const auto& movie : movies) {
        const std::string md5 = StreamMd5(movie);
        // Makes sure this is a hash. Without it, two equal error texts from ffmpeg would later
        // compare as equal media.
        ASSERT_EQ(md5.rfind("MD5=", 0), 0u) << md5;
        for (const auto& edit : kEdits) {
            SCOPED_TRACE(movie.filename().string() + " " + edit.name);
            std::string error;
            auto file = Open(movie, {}, &error);
            ASSERT_TRUE(file) << error;
            // An ASSERT that fails inside apply leaves only the lambda; the failure is recorded
            // and this loop goes on.
            edit.apply(*file, policy);
            auto out = dir / (std::string(edit.name) + "-" + movie.filename().string());
            if (!file->Changed()) continue;  // nothing of the kind to edit
            Status saved = Save(*file, {.output = out});
            ASSERT_TRUE(saved.ok()) << saved.message;
            if (auto layout = LastMovieLayout(*file)) layouts.insert(layout->layout);
            EXPECT_EQ(StreamMd5(out), md5);
            // The same edit on the result changes nothing more: the same bytes.
            auto again = Open(out, {}, &error);
            ASSERT_TRUE(again) << error;
            edit.apply(*again, policy);
            std::vector<std::uint8_t> bytes;
            // Rendered into memory, so the file of the first pass stays as it was for exiftool to
            // read.
            ASSERT_TRUE(Render(*again, &bytes).ok());
            EXPECT_EQ(bytes, ReadBytes(out));
            results.push_back({movie, out, file->Format(), &edit});
        }
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& r : results)
        paths.push_back(r.path);
    auto tags = ExiftoolTags(paths, "-G0");
    for (const auto& r : results) {
        SCOPED_TRACE(r.path.filename().string());
        auto it = tags.find(r.path.string());
        ASSERT_NE(it, tags.end());
        r.edit->check(it->second, r.format);
    }
    // exiftool's validation finds nothing the original did not have.
    auto warnings = [](const Tags& read) {
        // Holds the warning texts and not their tag names: a repeated text counts once, and one
        // that merely moves to another tag is not new. A Validate value that differs from the
        // original's does count as new.
        std::set<std::string> out;
        for (const auto& [name, value] : read)
            if (name.find("Warning") != std::string::npos ||
                name.find("Validate") != std::string::npos)
                out.insert(value);
        return out;
    };
    auto checked = paths;
    checked.insert(checked.end(), movies.begin(), movies.end());
    // -a keeps repeated tags and -G4 marks the repeats with an instance number, so several
    // warnings of one file get different names and do not replace each other in the map.
    auto validation = ExiftoolTags(checked, "-validate -warning -a -G4");
    for (const auto& r : results) {
        SCOPED_TRACE(r.path.filename().string());
        ASSERT_TRUE(validation.count(r.path.string()) && validation.count(r.original.string()));
        // The assertion above has shown that both entries exist, so operator[] does not add an
        // empty one here.
        auto before = warnings(validation[r.original.string()]);
        for (const auto& w : warnings(validation[r.path.string()]))
            EXPECT_TRUE(before.count(w)) << "new warning: " << w;
    }
    // The corpus has movies whose chunks lie before moov and movies that need the shift.
    EXPECT_TRUE(layouts.count(bmff::Layout::InPlace));
    EXPECT_TRUE(layouts.count(bmff::Layout::Shifted));
}

}  // namespace
}  // namespace ipFilesNs
