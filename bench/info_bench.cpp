// The whole `info` of a still (open from the path, the host's load, every policy operation, the
// report's JSON) against the Exiv2 library's own open and readMetadata of the same file, per
// corpus still, in the same run. Prints the time of each per file, the ratio info / Exiv2 and
// the ratio of the totals. MERIDEL_CORPUS (environment) overrides the corpus folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "exiv2/exiv2_baseline.h"
#include "meridel_report/report.h"
#include "run_times.h"

namespace {

namespace fs = std::filesystem;

const ipReportNs::Engine& Engine() {
    static ipReportNs::Engine engine;
    return engine;
}

// The stages of every info run, summed (the last run of each file's benchmark counts).
std::map<std::string, ipReportNs::Timings>& Stages() {
    static std::map<std::string, ipReportNs::Timings> stages;
    return stages;
}

void MeridelInfo(benchmark::State& state, fs::path still) {
    for (auto _ : state) {
        ipReportNs::Timings timings;
        auto report = ipReportNs::InfoPath(Engine(), still, {}, &timings);
        Stages()[still.filename().string()] = timings;
        if (!report["ok"].get<bool>()) {
            state.SkipWithError("info failed");
            return;
        }
        benchmark::DoNotOptimize(report);
    }
}

void Exiv2Read(benchmark::State& state, fs::path still) {
    for (auto _ : state)
        if (!ipFilesNs::ExivOpenAndReadFile(still.string()).ok()) {
            state.SkipWithError("Exiv2 cannot read it");
            return;
        }
}

class TableReporter : public meridel_bench::RunTimes {
  public:
    void PrintTable(const std::vector<std::string>& files) const {
        std::printf("\n%-64s %10s %10s %7s\n", "still (microseconds)", "info", "exiv2", "ratio");
        double total = 0, peerTotal = 0;
        for (const auto& f : files) {
            const double ours = Time("meridel_info", f), theirs = Time("exiv2_read", f);
            if (ours < 0 || theirs < 0) continue;  // refused by either
            total += ours;
            peerTotal += theirs;
            std::printf("%-64s %10.1f %10.1f %7.3f\n", f.c_str(), ours, theirs, ours / theirs);
        }
        std::printf("%-64s %10.1f %10.1f %7.3f\n", "all", total, peerTotal,
                    peerTotal > 0 ? total / peerTotal : 0.0);
        ipReportNs::Timings sum;
        for (const auto& [file, t] : Stages())
            sum.add(t);
        auto us = [](std::chrono::nanoseconds n) { return static_cast<double>(n.count()) / 1e3; };
        std::printf(
            "info's stages, one run of each file (microseconds): open and load %.1f, "
            "policy %.1f, report %.1f\n",
            us(sum.open), us(sum.policy), us(sum.report));
    }
};

bool IsStill(const fs::path& p) {
    const auto x = p.extension().string();
    return x == ".jpg" || x == ".tif" || x == ".tiff" || x == ".dng" || x == ".cr2" ||
           x == ".nef" || x == ".arw" || x == ".rw2";
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* override = std::getenv("MERIDEL_CORPUS");
    const fs::path corpus = override != nullptr ? override : MERIDEL_CORPUS_DIR;
    std::vector<fs::path> stills;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(corpus, ec))
        if (IsStill(e.path())) stills.push_back(e.path());
    std::sort(stills.begin(), stills.end());
    if (stills.empty() || !Engine().ok()) {
        std::fprintf(stderr, "no corpus stills in %s (or no policy)\n", corpus.c_str());
        return 1;
    }
    std::vector<std::string> names;
    for (const auto& s : stills) {
        const std::string n = s.filename().string();
        names.push_back(n);
        benchmark::RegisterBenchmark(("meridel_info/" + n).c_str(), MeridelInfo, s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("exiv2_read/" + n).c_str(), Exiv2Read, s)
            ->Unit(benchmark::kMicrosecond);
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(names);
    benchmark::Shutdown();
    return 0;
}
