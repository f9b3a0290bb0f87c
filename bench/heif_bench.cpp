// Reading a HEIC/HEIF file's metadata (Open and every property) against exiftool on the same
// files in the same run, and against JPEGs of the same makers: the item layer reads the meta box
// and the metadata items, never the image data. Prints, per file, the time of each and the ratio
// exiftool / meridel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "exiftool_process.h"
#include "meridel_files/file_host.h"
#include "run_times.h"

namespace {

namespace fs = std::filesystem;

meridel_bench::Exiftool& Tool() {
    static meridel_bench::Exiftool tool;
    return tool;
}

void MeridelLoad(benchmark::State& state, fs::path photo) {
    for (auto _ : state) {
        std::string error;
        auto file = ipFilesNs::Open(photo, {}, &error);
        if (!file) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(file->Metadata()->Properties().size());
    }
}

void ExiftoolLoad(benchmark::State& state, fs::path photo) {
    if (!Tool().ok()) {
        state.SkipWithError("exiftool missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Tool().Command({"-j", "-n", photo.string()}));
}

class TableReporter : public meridel_bench::RunTimes {
  public:
    void PrintTable(const std::vector<std::string>& files) const {
        std::printf("\n%-48s %12s %12s %10s\n", "photo (times in microseconds)", "load", "exiftool",
                    "exiftool/x");
        for (const auto& f : files) {
            const double load = Time("meridel_load", f), exiftool = Time("exiftool_load", f);
            std::printf("%-48s %12.1f %12.1f %10.1f\n", f.c_str(), load, exiftool, exiftool / load);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const fs::path corpus = MERIDEL_CORPUS_DIR;
    std::vector<fs::path> photos;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(corpus / ".." / "corpus-formats", ec)) {
        const auto n = e.path().filename().string();
        if (n.rfind("heic-", 0) == 0 || n.rfind("heif-", 0) == 0) photos.push_back(e.path());
    }
    // JPEGs of the same makers, for the cost of a JPEG of the same camera.
    for (const char* name :
         {"jpeg-canon-eos-r5-xmp-keywords-description.jpg", "jpeg-sony-dsc-hx5v-gps-thumbnail.jpg"})
        if (fs::exists(corpus / name)) photos.push_back(corpus / name);
    std::sort(photos.begin(), photos.end());
    if (photos.empty()) {
        std::fprintf(stderr, "no HEIC files under %s\n", corpus.c_str());
        return 1;
    }
    std::vector<std::string> names;
    for (const auto& p : photos) {
        const std::string n = p.filename().string();
        names.push_back(n);
        benchmark::RegisterBenchmark(("meridel_load/" + n).c_str(), MeridelLoad, p)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("exiftool_load/" + n).c_str(), ExiftoolLoad, p)
            ->Unit(benchmark::kMicrosecond);
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(names);
    benchmark::Shutdown();
    return 0;
}
