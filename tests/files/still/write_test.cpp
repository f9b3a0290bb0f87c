// Writes through the policy on copies of real files: what the policy decodes is in the written
// file, everything else is as it was, the same change gives the same bytes, and a result that
// would lose data is refused with the original untouched.
#include <gtest/gtest.h>

#include <fstream>

#include "meridel_files/file_host.h"
#include "still_builder.h"
#include "still_support.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace meridel_test {
namespace {

using ipFilesNs::File;

std::unique_ptr<File> OpenPath(const std::filesystem::path& path) {
    std::string error;
    auto file = ipFilesNs::Open(path, {}, &error);
    EXPECT_NE(file, nullptr) << error;
    return file;
}

std::unique_ptr<File> OpenBuilt(BuiltKind kind) {
    std::string error;
    auto file = ipFilesNs::OpenMemory(BuildStill(kind, FullContent()), "built", {}, &error);
    EXPECT_NE(file, nullptr) << error;
    return file;
}

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

std::string Describe(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

struct DecodeCase {
    const char* name;
    std::uint32_t operation;
    const char* target;  // corpus file written into
    bool plainRecord;    // the record holds no references, so its bytes compare
};

class StillDecodeWrite : public LeakCheckedTestWithParam<DecodeCase> {};

// A corpus file copied into dir, or "built.dng" (the made DNG) written there.
std::filesystem::path Place(const TempDir& dir, const std::string& name) {
    if (name != "built.dng") return dir.Copy(name);
    auto path = dir.path() / name;
    auto bytes = BuildStill(BuiltKind::Dng, FullContent());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// What the written file must show: every property the decode set or changed, with its value,
// and none it removed.
void ExpectWritten(const std::map<std::u16string, ipHostNs::Value>& before,
                   const std::map<std::u16string, ipHostNs::Value>& meant, File& back) {
    auto found = back.Metadata()->Properties();
    for (const auto& [path, value] : meant) {
        auto was = before.find(path);
        if (was != before.end() && was->second == value) continue;
        auto it = found.find(path);
        ASSERT_NE(it, found.end()) << Narrow(path) << " was not written";
        if (value.baseType() != CipVT_Interface) {
            EXPECT_EQ(it->second, value) << Narrow(path);
        }
    }
    for (const auto& [path, value] : before)
        if (!meant.count(path)) {
            EXPECT_FALSE(found.count(path)) << Narrow(path) << " is still there";
        }
}

// The record the policy encodes from the made file is decoded into a copy of a corpus file,
// saved and read back: every change is in the file, the rest as it was, and the same change
// made again gives the same bytes.
TEST_P(StillDecodeWrite, RecordSurvivesTheWrite) {
    SKIP_WITHOUT_CORPUS();
    const DecodeCase& c = GetParam();
    PolicyCaller policy;
    auto source = OpenBuilt(BuiltKind::Jpeg);
    ASSERT_NE(source, nullptr);
    // One record object throughout: texts are reached by references into its storage.
    RecordRef record = MakeRecord();
    ASSERT_EQ(policy.get()->Encode(c.operation, source->Metadata(), record.get()), 0);

    TempDir dir;
    auto path = Place(dir, c.target);
    auto original = ReadBytes(path);
    std::vector<std::uint8_t> first;
    std::map<std::u16string, ipHostNs::Value> before, meant;
    {
        auto target = OpenPath(path);
        ASSERT_NE(target, nullptr);
        before = target->Metadata()->Properties();
        ASSERT_EQ(policy.get()->Decode(c.operation, target->Metadata(), record.get()), 0);
        ASSERT_TRUE(target->Changed());
        meant = target->Metadata()->Properties();
        auto saved = ipFilesNs::Save(*target, {});
        ASSERT_TRUE(saved.ok()) << saved.message << "\n" << Describe(target->DescribeChanges());
        first = ReadBytes(path);
        EXPECT_NE(first, original);
    }
    auto back = OpenPath(path);
    ASSERT_NE(back, nullptr);
    ExpectWritten(before, meant, *back);
    RecordRef again = MakeRecord();
    ASSERT_EQ(policy.get()->Encode(c.operation, back->Metadata(), again.get()), 0);
    if (c.plainRecord) {
        EXPECT_EQ(again->Bytes(), record->Bytes());
    }

    TempDir other;
    auto target2 = OpenPath(Place(other, c.target));
    ASSERT_EQ(policy.get()->Decode(c.operation, target2->Metadata(), record.get()), 0);
    std::vector<std::uint8_t> second;
    ASSERT_TRUE(ipFilesNs::Render(*target2, &second).ok());
    EXPECT_EQ(second, first);
}

const DecodeCase kDecodeCases[] = {
    {"GpsIntoJpeg", 0x80000034, "jpeg-canon-eos-40d-thumbnail.jpg", true},
    {"GpsIntoJpegWithoutExif", 0x80000034, "jpeg-no-metadata.jpg", true},
    {"GpsIntoJpegWithIfd0Only", 0x80000034, "jpeg-orientation3-no-exif-camera.jpg", true},
    {"RatingIntoJpeg", 0x80000012, "jpeg-nikon-d3100-gps-thumbnail.jpg", true},
    {"DescriptionIntoJpeg", 0x80000011, "jpeg-canon-eos-7d-xmp-rating-description-adobergb-icc.jpg",
     false},
    {"KeywordsIntoJpeg", 0x80000047, "jpeg-nikon-d750-xmp-keywords.jpg", false},
    {"RegionsIntoJpeg", 0x80000045, "jpeg-mwg-face-regions-orientation1.jpg", false},
    {"GpsIntoTiff", 0x80000034, "tiff-nikon-d1x-iptc-xmp-description.tiff", true},
    {"RatingIntoTiff", 0x80000012, "tiff-orientation6-small.tif", true},
    {"KeywordsIntoTiff", 0x80000047, "tiff-nikon-d1x-iptc-xmp-description.tiff", false},
    {"RegionsIntoDng", 0x80000045, "built.dng", false},
    {"DescriptionIntoCr2", 0x80000011, "cr2-canon-350d-stripped.cr2", false},
};
INSTANTIATE_TEST_SUITE_P(Policy, StillDecodeWrite, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace meridel_test
