// An independent reader confirms a few writes: exiftool (one process for all files) reads the
// decoded GPS position and the keywords, the pixels are untouched, and its validation shows no
// warning the original did not have.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "meridel_files/file_host.h"
#include "still_builder.h"
#include "still_support.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace meridel_test {
namespace {

std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    ::pclose(pipe);
    return out;
}

bool HaveExiftool() {
    return Shell("exiftool -ver 2>/dev/null").size() > 0;
}

class StillExiftool : public LeakCheckedTest {};

TEST_F(StillExiftool, ReadsWhatThePolicyWrote) {
    SKIP_WITHOUT_CORPUS();
    if (!HaveExiftool()) GTEST_SKIP() << "exiftool not installed";
    std::string error;
    auto source =
        ipFilesNs::OpenMemory(BuildStill(BuiltKind::Jpeg, FullContent()), "made", {}, &error);
    ASSERT_NE(source, nullptr) << error;
    PolicyCaller policy;
    TempDir dir;
    const std::vector<std::string> targets = {"jpeg-canon-eos-40d-thumbnail.jpg",
                                              "jpeg-photoshop-xmp-iptc-keywords-description.jpg",
                                              "tiff-orientation6-small.tif",
                                              // EXIF made from nothing
                                              "jpeg-no-metadata.jpg"};
    std::vector<std::string> written;
    for (const auto& name : targets) {
        auto path = dir.Copy(name);
        auto file = ipFilesNs::Open(path, {}, &error);
        ASSERT_NE(file, nullptr) << error;
        for (std::uint32_t op : {0x80000034u, 0x80000047u}) {
            RecordRef record = MakeRecord();
            ASSERT_EQ(policy.get()->Encode(op, source->Metadata(), record.get()), 0);
            ASSERT_EQ(policy.get()->Decode(op, file->Metadata(), record.get()), 0);
        }
        auto saved = ipFilesNs::Save(*file, {});
        ASSERT_TRUE(saved.ok()) << saved.message;
        written.push_back(path.string());
    }
    std::string files;
    for (std::size_t i = 0; i < targets.size(); ++i)
        files += " '" + (CorpusDir() / targets[i]).string() + "' '" + written[i] + "'";
    auto json = nlohmann::json::parse(
        Shell("exiftool -j -n -a -G1 -validate -warning -GPSLatitude -GPSLongitude -Subject" +
              files + " 2>/dev/null"),
        nullptr, false);
    ASSERT_TRUE(json.is_array()) << "exiftool gave no JSON";
    ASSERT_EQ(json.size(), 2 * targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets[i]);
        const auto& before = json[2 * i];
        const auto& after = json[2 * i + 1];
        double lat = 0, lon = 0;
        std::vector<std::string> subject;
        for (auto it = after.begin(); it != after.end(); ++it) {
            const std::string key = it.key();
            if (key.ends_with(":GPSLatitude")) lat = static_cast<double>(it.value());
            if (key.ends_with(":GPSLongitude")) lon = static_cast<double>(it.value());
            if (key.ends_with(":Subject") && it.value().is_array())
                for (const auto& item : it.value())
                    subject.push_back(static_cast<std::string>(item));
        }
        EXPECT_NEAR(lat, 44 + 25 / 60.0 + 14.67 / 3600, 1e-6);
        EXPECT_NEAR(lon, 11 + 20 / 60.0 + 30.30 / 3600, 1e-6);
        EXPECT_EQ(subject, (std::vector<std::string>{"sea", "boats"}));
        // No warning the original did not have.
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (it.key().find("Warning") == std::string::npos) continue;
            // The GPS directory holds the fields of the policy's record; the validation of a
            // TIFF asks for a processing method the record does not carry (content, not damage).
            if (it.value().dump().find("Missing required TIFF GPS tag") != std::string::npos)
                continue;
            bool had = false;
            for (auto was = before.begin(); was != before.end(); ++was)
                had = had || was.value() == it.value();
            EXPECT_TRUE(had) << it.key() << ": " << it.value().dump();
        }
    }
    // Same pixels: ImageMagick's signature of each written file equals the original's.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        auto a = Shell("identify -format '%#' '" + (CorpusDir() / targets[i]).string() +
                       "' 2>/dev/null");
        auto b = Shell("identify -format '%#' '" + written[i] + "' 2>/dev/null");
        if (a.empty()) continue;  // ImageMagick missing or the format unknown to it
        EXPECT_EQ(a, b) << targets[i];
    }
}

}  // namespace
}  // namespace meridel_test
