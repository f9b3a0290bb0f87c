// Threads reading real files at once, each with its own file objects and one shared engine, must
// report what one thread alone reports: the file hosts, Exiv2 behind them and the report layer.
// Run under ThreadSanitizer. (The tool runs its batches in worker processes; the Python module
// and other callers run threads.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "meridel_report/report.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> RealFiles() {
    std::vector<fs::path> files;
    for (const fs::path& folder :
         {fs::path(MERIDEL_EXAMPLES_DIR) / "files", fs::path(MERIDEL_CORPUS_DIR)}) {
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(folder, ec)) {
            const auto ext = item.path().extension();
            if (item.is_regular_file() && ext != ".tsv" && ext != ".md")
                files.push_back(item.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FilesConcurrency, ThreadsReadingFilesReportWhatOneThreadReports) {
    const auto files = RealFiles();
    ASSERT_FALSE(files.empty());
    const ipReportNs::Engine engine;
    ASSERT_TRUE(engine.ok()) << engine.error();
    std::vector<std::string> expected;
    for (const auto& f : files)
        expected.push_back(ipReportNs::InfoPath(engine, f).dump());

    constexpr unsigned kThreads = 8;
    std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(files.size()));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread starts elsewhere, so different files are read at the same time.
            for (std::size_t k = 0; k < files.size(); ++k) {
                const std::size_t i = (k + t * files.size() / kThreads) % files.size();
                got[t][i] = ipReportNs::InfoPath(engine, files[i]).dump();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (unsigned t = 0; t < kThreads; ++t)
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(got[t][i], expected[i]) << "thread " << t << ", " << files[i];
}

}  // namespace
