// PNG and WebP written through the still host, checked as every still format is: the values the
// policy decodes reach the file as exiftool reads them, every removal of the format's lists
// leaves a valid file, the pixels (every frame of an animation) are the original's, and two
// saves give the same bytes.
#include <gtest/gtest.h>

#include <sstream>

#include "files/oracle/write_checks.h"
#include "files/png/chunk_fixtures.h"
#include "support/leak_check.h"
#include "support/oracle.h"

namespace meridel_oracle {
namespace {

using meridel_test::JsonNumber;
using meridel_test::JsonText;
using meridel_test::JsonTexts;
using nlohmann::json;

const Position kPosition{-33.856784, 151.215297, -12.5};
const std::vector<std::string> kKeywords = {"harbour", "Z\xC3\xBCrich"};

std::vector<fs::path> ChunkFiles() {
    auto files = meridel_test::ChunkSamples("png", ".png");
    for (const auto& p : meridel_test::ChunkSamples("webp", ".webp"))
        files.push_back(p);
    return files;
}

std::function<CipResult(ipFilesNs::File&, const meridel_test::PolicyCaller&)> Decoding(
    std::uint32_t operation, std::function<meridel_test::RecordRef()> record) {
    return [operation, record](ipFilesNs::File& file, const meridel_test::PolicyCaller& policy) {
        const meridel_test::RecordRef r = record();
        return policy.get() ? policy.get()->Decode(operation, file.Metadata(), r.get())
                            : cip::kUnexpected;
    };
}

// The samples of tools/make-sample-chunks.sh must take every edit.
bool IsChunkSample(const fs::path& p) {
    return p.parent_path().parent_path() == SamplesDir();
}

// A corpus file whose EXIF is damaged so that the host refuses to write it anew, leaving the
// file as it was: the Nikon WebP's EXIF has a scan directory and a GPS entry exiftool calls bad,
// which a re-encode cannot keep (the read-back check says so).
bool HasDamagedBlocks(const fs::path& p) {
    return p.filename() == "webp-nikon-d1x-exif.webp";
}

class ChunkWriteOracle : public meridel_test::LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        if (!meridel_test::HaveTool("exiftool") || !meridel_test::HaveTool("identify"))
            GTEST_SKIP() << "oracle tools exiftool and identify are needed";
    }
};

// What the policy reads from each file agrees with exiftool -j -n: position, capture time,
// make, model, rating and keywords.
TEST_F(ChunkWriteOracle, PolicyReadsWhatExiftoolReads) {
    const auto files = ChunkFiles();
    const auto tool = meridel_test::ExiftoolJson(files);
    const meridel_test::PolicyCaller policy;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        std::string error;
        const auto file = OpenFile(files[i], &error);
        ASSERT_TRUE(file) << error;
        const PolicyView got = ReadThroughPolicy(policy, file->Metadata());
        const json& j = tool[i];
        const auto subjects = JsonTexts(j, "XMP-dc:Subject");
        EXPECT_EQ(got.keywords.value_or(std::vector<std::string>{}), subjects);
        const auto rating = JsonNumber(j, "XMP-xmp:Rating");
        EXPECT_EQ(got.rating.has_value(), rating.has_value());
        if (got.rating && rating) {
            EXPECT_EQ(*got.rating, *rating);
        }
        if (files[i].filename() == "legacy-profile.png") {
            // exiftool does not read ImageMagick's lower-case "app1" raw profile as EXIF; the
            // values are those the script gave it.
            EXPECT_EQ(got.make, "Meridel");
            EXPECT_EQ(got.model, "Legacy");
            EXPECT_TRUE(got.capture.has_value());
            continue;
        }
        const auto lat = JsonNumber(j, "GPS:GPSLatitude");
        ASSERT_EQ(got.gps.has_value(), lat.has_value());
        if (lat) {
            const double sign = JsonText(j, "GPS:GPSLatitudeRef") == "S" ? -1 : 1;
            EXPECT_NEAR(got.gps->latitude, sign * *lat, 1e-6);
        }
        const auto original = JsonText(j, "ExifIFD:DateTimeOriginal");
        const auto seconds = original ? SecondsOfExifText(*original) : std::nullopt;
        EXPECT_EQ(got.capture.has_value(), seconds.has_value());
        if (got.capture && seconds) {
            EXPECT_EQ(static_cast<std::int64_t>(*got.capture), *seconds);
        }
        EXPECT_EQ(got.make, JsonText(j, "IFD0:Make"));
        EXPECT_EQ(got.model, JsonText(j, "IFD0:Model"));
    }
}

TEST_F(ChunkWriteOracle, DecodedValuesReachTheFile) {
    std::vector<WriteCase> cases;
    for (const fs::path& p : ChunkFiles()) {
        const bool must = IsChunkSample(p);
        cases.push_back({p, "decode a GPS block",
                         Decoding(0x80000034, [] { return GpsRecordFor(kPosition, false); }),
                         [](const json&, const json& a) {
                             const auto lat = JsonNumber(a, "GPS:GPSLatitude");
                             const auto alt = JsonNumber(a, "GPS:GPSAltitude");
                             return lat && std::abs(*lat - 33.856784) < 1e-6 &&
                                            JsonText(a, "GPS:GPSLatitudeRef") == "S" && alt &&
                                            std::abs(*alt - 12.5) < 1e-3
                                        ? std::string()
                                        : "position " + a.dump();
                         },
                         must});
        // A rating none of the samples holds yet.
        cases.push_back({p, "decode rating 1", Decoding(0x80000012, [] { return RatingRecord(1); }),
                         [](const json&, const json& a) {
                             return JsonNumber(a, "XMP-xmp:Rating") == 1.0 ? std::string()
                                                                           : "rating " + a.dump();
                         },
                         must});
        cases.push_back({p, "decode a description",
                         Decoding(0x80000011, [] { return DescriptionRecord("harbour at night"); }),
                         [](const json&, const json& a) {
                             return JsonText(a, "XMP-dc:Description") == "harbour at night"
                                        ? std::string()
                                        : "description " + a.dump();
                         },
                         must});
        cases.push_back(
            {p, "decode keywords", Decoding(0x80000047, [] { return KeywordsRecord(kKeywords); }),
             [](const json&, const json& a) {
                 const auto k = JsonTexts(a, "XMP-dc:Subject");
                 return k == kKeywords ? std::string() : "XMP-dc:Subject " + json(k).dump();
             },
             must});
        for (auto& c : cases)
            if (c.original == p) c.mayRefuse = HasDamagedBlocks(p);
    }
    const auto summary = RunWriteChecks(cases, Content::Pixels, "chunk-decode");
    EXPECT_GT(summary.written, cases.size() / 2);
}

// Every removal the format's lists have; the location and privacy removals leave no position.
TEST_F(ChunkWriteOracle, EveryRemovalLeavesAValidFileWithItsPixels) {
    std::vector<WriteCase> cases;
    for (const fs::path& p : ChunkFiles()) {
        std::string error;
        const auto file = OpenFile(p, &error);
        ASSERT_TRUE(file) << error;
        for (const std::uint32_t op : RemovalOperations(file->Format())) {
            std::ostringstream label;
            label << "remove 0x" << std::hex << op;
            WriteCase c{p, label.str(),
                        [op](ipFilesNs::File& f, const meridel_test::PolicyCaller& policy) {
                            return policy.remove(op, f.Metadata());
                        },
                        nullptr};
            // The ICC profile of these containers is read only: its removal is refused.
            c.mayRefuse = HasDamagedBlocks(p) || op == 0x80000015;
            if (op == 0x80000035 || op == 0x80000050)
                c.expect = [](const json&, const json& a) {
                    return a.contains("GPS:GPSLatitude") || a.contains("GPS:GPSLongitude")
                               ? "a GPS position after a removal of the location"
                               : std::string();
                };
            cases.push_back(std::move(c));
        }
    }
    const auto summary = RunWriteChecks(cases, Content::Pixels, "chunk-remove");
    EXPECT_GT(summary.written, 0u);
}

}  // namespace
}  // namespace meridel_oracle
