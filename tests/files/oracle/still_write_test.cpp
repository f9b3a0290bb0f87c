// Writes through the still-image host, checked with exiftool and ImageMagick: decoded values
// (a GPS block, a rating, a description, keywords, regions), every removal the format's lists
// have, and a migration.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "files/oracle/write_checks.h"
#include "meridel/records/rule_table.h"
#include "support/leak_check.h"
#include "support/oracle.h"

namespace meridel_oracle {
namespace {

using meridel_test::JsonNumber;
using meridel_test::JsonText;
using meridel_test::JsonTexts;
using nlohmann::json;

// South, east and below sea level, so two of the three signs have to survive as reference tags.
// ExpectPosition repeats these numbers as literals without their signs; change both together.
const Position kPosition{-33.856784, 151.215297, -12.5};
constexpr float kRating = 3;
// UTF-8 for an accented capital and a dash. The literal is split after \x89 because the following
// c is itself a hex digit and would be read as part of the escape.
const char kDescription[] =
    "\xC3\x89"
    "crit par Meridel \xE2\x80\x94 test";
const std::vector<std::string> kKeywords = {"harbour", "Z\xC3\xBCrich", "night sky"};
// The image size and the areas differ in every number, so swapped fields show up. ExpectRegions
// has 640 and 480 as literals of its own.
const Regions kRegions{640, 480, {{0.3, 0.4, 0.2, 0.25, 0, "Ann"}, {0.6, 0.5, 0.1, 0.1, 1, "Rex"}}};

std::string Differs(const std::string& what, const std::string& expected, const std::string& got) {
    return what + " " + got + ", meant " + expected;
}

// Ten significant digits keep 151.215297 whole in a message; the stream's default of six would
// print 151.215 and hide the difference being reported.
std::string Num(const std::optional<double>& v) {
    if (!v) return "none";
    std::ostringstream out;
    out.precision(10);
    out << *v;
    return out.str();
}

// Returns an empty string when all three parts match, which RunWriteChecks takes as success. EXIF
// stores magnitudes, so -33.856784 must read as 33.856784 with reference S; a missing value counts
// as wrong.
std::string ExpectPosition(const json& after) {
    const auto lat = JsonNumber(after, "GPS:GPSLatitude");
    const auto lon = JsonNumber(after, "GPS:GPSLongitude");
    const auto alt = JsonNumber(after, "GPS:GPSAltitude");
    std::string wrong;
    if (!lat || std::fabs(*lat - 33.856784) > 1e-6 || JsonText(after, "GPS:GPSLatitudeRef") != "S")
        wrong += Differs("latitude", "33.856784 S", Num(lat)) + " ";
    if (!lon || std::fabs(*lon - 151.215297) > 1e-6 ||
        JsonText(after, "GPS:GPSLongitudeRef") != "E")
        wrong += Differs("longitude", "151.215297 E", Num(lon)) + " ";
    // Altitude reference 1 means below sea level. An absent reference compares unequal to 1, so it
    // is reported too.
    if (!alt || std::fabs(*alt - 12.5) > 1e-3 || JsonNumber(after, "GPS:GPSAltitudeRef") != 1)
        wrong += Differs("altitude", "12.5 below sea level", Num(alt));
    return wrong;
}

// Looks for each region meant but does not object to further ones in the file. Order in the list
// does not matter either.
std::string ExpectRegions(const json& after) {
    const auto info = after.find("XMP-mwg-rs:RegionInfo");
    if (info == after.end() || !info->is_object()) return "no XMP-mwg-rs:RegionInfo";
    std::string wrong;
    const auto dims = info->value("AppliedToDimensions", json::object());
    if (JsonNumber(dims, "W") != 640.0 || JsonNumber(dims, "H") != 480.0)
        wrong += "applied dimensions " + dims.dump() + " ";
    // Every region of the record is in the list, with its area and name.
    for (const Region& meant : kRegions.list) {
        bool found = false;
        for (const json& item : info->value("RegionList", json::array())) {
            const json area = item.value("Area", json::object());
            // A missing coordinate becomes -1, far outside the tolerance of any area here: for x =
            // 0.3 the difference is 1.3. The tolerance itself absorbs decimal rounding in the
            // stored text.
            found = found || (JsonText(item, "Name") == meant.name &&
                              std::fabs(JsonNumber(area, "X").value_or(-1) - meant.x) < 1e-5 &&
                              std::fabs(JsonNumber(area, "Y").value_or(-1) - meant.y) < 1e-5 &&
                              std::fabs(JsonNumber(area, "W").value_or(-1) - meant.w) < 1e-5 &&
                              std::fabs(JsonNumber(area, "H").value_or(-1) - meant.h) < 1e-5);
        }
        if (!found) wrong += "no region " + meant.name + " in " + info->dump() + " ";
    }
    return wrong;
}

// Builds the edit for a WriteCase. The record is made inside the returned function, not here,
// because RunWriteChecks applies each case to two copies and each gets a fresh record.
std::function<CipResult(ipFilesNs::File&, const meridel_test::PolicyCaller&)> Decoding(
    std::uint32_t operation, std::function<meridel_test::RecordRef()> record) {
    return [operation, record](ipFilesNs::File& file, const meridel_test::PolicyCaller& policy) {
        // Keeps the record alive until Decode has returned, since only the raw pointer is handed
        // over.
        const meridel_test::RecordRef r = record();
        return policy.get() ? policy.get()->Decode(operation, file.Metadata(), r.get())
                            : cip::kUnexpected;
    };
}

// Whether every source the operation's list removes is the size of an image itself: a JPEG
// frame's (/sof) or an IFD's width and length.
bool RemovesOnlyFrameSize(std::uint32_t operation, std::uint32_t format) {
    const meridel::tables::RuleRecord* list = meridel_test::ListFor(operation, format);
    // The flag inRemoval carries a group's phases to the sources after it, until the next group.
    // The flag any keeps a list without removal sources, or no list at all, from passing as frame
    // size only.
    bool inRemoval = false, any = false;
    for (const meridel::tables::RuleRecord* r = list; r && r->opcode != meridel::tables::kOpEndList;
         ++r) {
        if (r->opcode == meridel::tables::kOpGroup)
            inRemoval = (r->phases & meridel::tables::kRemove) != 0;
        if (r->opcode != meridel::tables::kOpSource || !inRemoval || r->path == nullptr) continue;
        const std::u16string path = r->path;
        // 0x0100 and 0x0101 are the TIFF tags for image width and length. They must end the path,
        // while /sof/ may stand anywhere in it.
        const bool frame = path.find(u"/sof/") != std::u16string::npos ||
                           path.ends_with(u"{ushort=0x0100}") || path.ends_with(u"{ushort=0x0101}");
        // One source of another kind settles it: such a removal has to be written, so mayRefuse
        // must stay false.
        if (!frame) return false;
        any = true;
    }
    return any;
}

// Compares the direct parent only, so a file in a subfolder of the samples does not count.
bool IsSample(const fs::path& p) {
    return p.parent_path() == SamplesDir();
}

class StillWriteOracle : public meridel_test::LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        // GTEST_SKIP returns from SetUp and the test body is then not run, so a machine without
        // the tools reports a skip rather than failures.
        if (!meridel_test::HaveTool("exiftool") || !meridel_test::HaveTool("identify"))
            GTEST_SKIP() << "oracle tools exiftool and identify are needed";
        if (!HaveCorpus()) std::cout << "[ NOTE ] ../shared/corpus is missing: samples only\n";
    }
    // Prints counts for the reader only; the failures themselves are raised inside RunWriteChecks.
    static void Report(const WriteSummary& s) {
        std::cout << "[ NOTE ] " << s.written << " writes checked, " << s.notTaken
                  << " edits the policy did not take, " << s.unchanged << " changed nothing, "
                  << s.readOnly << " on read-only formats, " << s.refused
                  << " refused as allowed\n";
    }
};

// Collects five edits per file and runs them as one batch, so exiftool reads all originals and
// results together instead of once per edit.
TEST_F(StillWriteOracle, DecodedValuesReachTheFileAndNothingElseChanges) {
    std::vector<WriteCase> cases;
    for (const fs::path& p : WriteStills()) {
        // The samples hold a place for each value; plain.jpg has no metadata at all.
        const bool must = IsSample(p) && p.filename() != "plain.jpg";
        cases.push_back({p, "decode a GPS block",
                         Decoding(0x80000034, [] { return GpsRecordFor(kPosition, false); }),
                         [](const json&, const json& a) { return ExpectPosition(a); }, must});
        cases.push_back({p, "decode rating 3",
                         Decoding(0x80000012, [] { return RatingRecord(kRating); }),
                         [](const json&, const json& a) {
                             // The reading is optional, so a rating that never reached the file
                             // fails the comparison and is printed as none.
                             const auto r = JsonNumber(a, "XMP-xmp:Rating");
                             return r == 3.0 ? std::string() : Differs("rating", "3", Num(r));
                         },
                         must});
        cases.push_back({p, "decode a description",
                         Decoding(0x80000011, [] { return DescriptionRecord(kDescription); }),
                         [](const json&, const json& a) {
                             const auto d = JsonText(a, "XMP-dc:Description");
                             return d == kDescription
                                        ? std::string()
                                        : Differs("description", kDescription, d.value_or("none"));
                         },
                         must});
        cases.push_back(
            {p, "decode keywords", Decoding(0x80000047, [] { return KeywordsRecord(kKeywords); }),
             [](const json&, const json& a) {
                 // Whole lists are compared: order and count matter, and an old keyword left
                 // beside the new ones fails.
                 const auto k = JsonTexts(a, "XMP-dc:Subject");
                 return k == kKeywords ? std::string() : "XMP-dc:Subject " + json(k).dump();
             },
             must});
        cases.push_back({p, "decode regions",
                         Decoding(0x80000045, [] { return RegionsRecord(kRegions); }),
                         [](const json&, const json& a) { return ExpectRegions(a); }, must});
    }
    Report(RunWriteChecks(cases, Content::Pixels, "still-decode"));
}

// Every removal the format's lists have. The GPS removal and the privacy removal must leave no
// position; every removal must leave a valid file with the same pixels.
TEST_F(StillWriteOracle, EveryRemovalLeavesAValidFileWithItsPixels) {
    std::vector<WriteCase> cases;
    for (const fs::path& p : WriteStills()) {
        std::string error;
        // Opened only to learn the format, which selects the removals; RunWriteChecks opens its
        // own copies for the writes.
        const auto file = OpenFile(p, &error);
        ASSERT_TRUE(file) << error;
        for (const std::uint32_t op : RemovalOperations(file->Format())) {
            std::ostringstream label;
            label << "remove 0x" << std::hex << op;
            // No expectation by default, so pixels, warnings and identical bytes are what is
            // checked. mustWrite stays false because a file may hold nothing for a removal to take
            // out, which is counted as unchanged.
            WriteCase c{p, label.str(),
                        [op](ipFilesNs::File& f, const meridel_test::PolicyCaller& policy) {
                            // The operation is captured by value, as the edit runs after this loop
                            // has ended.
                            return policy.remove(op, f.Metadata());
                        },
                        nullptr};
            // The preview size lists remove the size of the image itself (the JPEG frame, the
            // IFD0 width and length), which no image can lose: the host may refuse those, and
            // must then leave the file as it was.
            c.mayRefuse = RemovesOnlyFrameSize(op, file->Format());
            if (op == 0x80000035 || op == 0x80000050)
                c.expect = [](const json&, const json& a) {
                    return a.contains("GPS:GPSLatitude") || a.contains("GPS:GPSLongitude")
                               ? "a GPS position after a removal of the location"
                               : std::string();
                };
            cases.push_back(std::move(c));
        }
    }
    Report(RunWriteChecks(cases, Content::Pixels, "still-remove"));
}

// The migration copies a source's metadata into a destination of the same family, which keeps
// its own pixels.
TEST_F(StillWriteOracle, MigrationCopiesMetadataAndKeepsTheDestinationsPixels) {
    struct Pair {
        fs::path source, destination;
    };
    // This pair needs no corpus, so a migration into a file without metadata is tested everywhere.
    std::vector<Pair> pairs = {{SamplesDir() / "photo.jpg", SamplesDir() / "plain.jpg"}};
    if (HaveCorpus()) {
        pairs.push_back(
            {CorpusDir() / "jpeg-nikon-d3100-gps-thumbnail.jpg", SamplesDir() / "plain.jpg"});
        pairs.push_back(
            {SamplesDir() / "photo.jpg", CorpusDir() / "jpeg-canon-eos-40d-thumbnail.jpg"});
        pairs.push_back(
            {SamplesDir() / "photo.tif", CorpusDir() / "tiff-epson-perfection-v800-scanner.tiff"});
    }
    std::vector<WriteCase> cases;
    std::vector<fs::path> sources;
    for (const Pair& pair : pairs) {
        const fs::path source = pair.source;
        // The source is read once here and the reading is copied into the expectation, because the
        // expectation receives only the destination's readings.
        const json from = meridel_test::ExiftoolJson(source);
        cases.push_back(
            {pair.destination, "migrate from " + source.filename().string(),
             [source](ipFilesNs::File& f, const meridel_test::PolicyCaller& policy) {
                 std::string error;
                 // Opened anew for each of the two copies and kept open until migrate has
                 // returned, since its metadata is read during that call.
                 const auto s = OpenFile(source, &error);
                 if (!s) return cip::kUnexpected;
                 return policy.migrate(s->Metadata(), f.Metadata());
             },
             [from](const json&, const json& a) {
                 // Only tags the source has are compared: a source without GPS demands no GPS in
                 // the result. Those it has must be present with an equal value.
                 std::string wrong;
                 for (const char* key : {"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal",
                                         "GPS:GPSLatitude", "XMP-dc:Description"})
                     if (from.contains(key) && (!a.contains(key) || a[key] != from[key]))
                         wrong += std::string(key) + " " + a.value(key, json()).dump() +
                                  ", the source has " + from[key].dump() + "; ";
                 return wrong;
             },
             true});
        // Must stay in step with cases: RunWriteChecks finds a case's source by its index and
        // accepts the exiftool warnings that source already had.
        sources.push_back(source);
    }
    Report(RunWriteChecks(cases, Content::Pixels, "still-migrate", sources));
}

}  // namespace
}  // namespace meridel_oracle
