// Shared helpers of the still-image host tests: the corpus, its still images, copies in a
// temporary folder, and reading a file's metadata.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"

namespace meridel_test {

std::filesystem::path CorpusDir();
// Every still image of the corpus (JPEG, TIFF, DNG, raw, sidecar), sorted; empty without it.
std::vector<std::string> CorpusStills();

// A corpus file name as a test name.
struct FileCaseName {
    std::string operator()(const ::testing::TestParamInfo<std::string>& param) const {
        std::string n = param.param;
        for (auto& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    }
};

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// Opens a corpus file (the test fails when it cannot be opened).
std::unique_ptr<ipFilesNs::File> OpenCorpus(const std::string& name,
                                            const ipFilesNs::OpenOptions& options = {});

// A folder of its own for one test, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    // Copies a corpus file into the folder and returns the copy's path.
    std::filesystem::path Copy(const std::string& corpusName) const;

  private:
    std::filesystem::path path_;
};

}  // namespace meridel_test

#define SKIP_WITHOUT_CORPUS()                                                  \
    do {                                                                       \
        if (!std::filesystem::is_directory(::meridel_test::CorpusDir()))       \
            GTEST_SKIP() << "corpus missing: " << ::meridel_test::CorpusDir(); \
    } while (0)
