// The real files of the formats beyond JPEG, TIFF and movies (../shared/corpus-formats): each
// is told as its own format, and is either read as that format or named as not supported,
// never read as another (a CR3 or HEIC is no MP4 movie).
#include <gtest/gtest.h>

#include <filesystem>

#include "files/still/still_support.h"
#include "meridel_files/file_host.h"
#include "meridel_files/formats.h"
#include "support/leak_check.h"

namespace meridel_test {
namespace {

namespace fs = std::filesystem;

fs::path FormatsCorpus() {
    return CorpusDir().parent_path() / "corpus-formats";
}

// The format a corpus-formats file is, by its name's prefix.
std::string ExpectedFormat(const std::string& file) {
    static const std::pair<const char*, const char*> kByPrefix[] = {
        {"heic-", "HEIC"}, {"heif-", "HEIC"}, {"cr3-", "CR3 raw"},
        {"png-", "PNG"},   {"webp-", "WebP"},
    };
    for (auto [prefix, format] : kByPrefix)
        if (file.starts_with(prefix)) return format;
    return {};
}

std::vector<std::string> FormatsCorpusFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FormatsCorpus(), ec))
        if (e.is_regular_file() && e.path().filename() != "MANIFEST.tsv")
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class CorpusFormats : public LeakCheckedTestWithParam<std::string> {};

TEST_P(CorpusFormats, ToldAsItsOwnFormat) {
    const std::string name = GetParam();
    const std::string expected = ExpectedFormat(name);
    ASSERT_FALSE(expected.empty()) << name << ": no expected format for this name";
    const fs::path path = FormatsCorpus() / name;
    const auto bytes = ReadBytes(path);
    ipFilesNs::FormatGuess guess = ipFilesNs::SniffFormat(name, bytes.data(), bytes.size());
    EXPECT_EQ(guess.name, expected);
    EXPECT_NE(guess.family, ipFilesNs::FileFamily::Movie);

    std::string error;
    auto file = ipFilesNs::Open(path, {}, &error);
    if (guess.supported) {
        ASSERT_NE(file, nullptr) << error;
        EXPECT_EQ(file->FormatName(), expected);
    } else {
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(error, path.string() + ": " + expected + ": not supported");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusFormats, ::testing::ValuesIn(FormatsCorpusFiles()),
                         FileCaseName());
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFormats);

}  // namespace
}  // namespace meridel_test
