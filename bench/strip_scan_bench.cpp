// What the leak scan costs a `strip`: per corpus still, StripFile written with -o to a path that
// does not exist (the whole edit: read, strip, build, the save protocol, and the scan of the
// written result), against the scan alone over that result: the save protocol reads the result
// back and opens it once for its verification, and the scan searches that opening for every
// private class, so the scan's own cost is the search. Prints the share of each file and of the
// total.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "corpus_stills.h"
#include "meridel_files/file_host.h"
#include "meridel_report/report.h"

namespace {

namespace fs = std::filesystem;

const ipReportNs::Engine& TheEngine() {
    static const ipReportNs::Engine engine;
    return engine;
}

fs::path Output(const fs::path& still) {
    return fs::temp_directory_path() /
           ("strip-scan-bench-" + std::to_string(::getpid()) + "-" + still.filename().string());
}

void Strip(benchmark::State& state, fs::path still) {
    const fs::path out = Output(still);
    ipReportNs::WriteOptions write;
    write.target.kind = ipFilesNs::EditTarget::Kind::Output;
    write.target.output = out;
    write.target.replaceOutput = true;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove(out, ec);  // a new output each time, as the tool's -o into a fresh folder
        const ipReportNs::EditResult result =
            ipReportNs::StripFile(TheEngine(), still, ipReportNs::StripRequest{}, write);
        if (!result.ok || !result.written) {
            state.SkipWithError(result.ok ? "nothing to strip" : result.error.c_str());
            break;
        }
    }
}

// Runs after Strip of the same file, over the output it left (removed at the end: the
// benchmark calls each function more than once).
void Scan(benchmark::State& state, fs::path still) {
    const fs::path out = Output(still);
    std::error_code ec;
    if (!fs::exists(out, ec)) {
        state.SkipWithError("no stripped output");
        return;
    }
    std::ifstream in(out, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    std::string error;
    auto again = ipFilesNs::OpenMemory(std::move(bytes), still.string(), {}, &error);
    if (!again) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        const auto left =
            ipReportNs::PrivateLeft(*again->Metadata(), ipReportNs::StripRequest{}, true);
        if (!left.empty()) {
            state.SkipWithError("private data left in a stripped output");
            break;
        }
        benchmark::DoNotOptimize(left);
    }
}

// Keeps each run's CPU time beside its real time: on a busy machine the two differ.
class ShareReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // "strip/FILE/iterations:20" kept as "strip/FILE".
            std::string name = run.benchmark_name();
            name.erase(std::min(name.size(), name.find("/iterations:")));
            real_[name] = run.GetAdjustedRealTime();
            cpu_[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintTable(const std::vector<std::string>& files) const {
        std::printf("\n%-60s %9s %9s %9s %9s %7s %7s\n", "still (microseconds)", "strip", "scan",
                    "strip CPU", "scan CPU", "share", "of CPU");
        double strip = 0, scan = 0, stripCpu = 0, scanCpu = 0;
        for (const auto& f : files) {
            const auto ra = real_.find("strip/" + f), rb = real_.find("scan/" + f);
            const auto ca = cpu_.find("strip/" + f), cb = cpu_.find("scan/" + f);
            if (ra == real_.end() || rb == real_.end() || ca == cpu_.end() || cb == cpu_.end())
                continue;
            const double a = ra->second, b = rb->second;
            strip += a;
            scan += b;
            stripCpu += ca->second;
            scanCpu += cb->second;
            std::printf("%-60s %9.1f %9.1f %9.1f %9.1f %6.1f%% %6.1f%%\n", f.c_str(), a, b,
                        ca->second, cb->second, 100 * b / a, 100 * cb->second / ca->second);
        }
        if (strip > 0 && stripCpu > 0)
            std::printf("%-60s %9.1f %9.1f %9.1f %9.1f %6.1f%% %6.1f%%   (goal: at most 20 %%)\n",
                        "all", strip, scan, stripCpu, scanCpu, 100 * scan / strip,
                        100 * scanCpu / stripCpu);
    }

  private:
    std::map<std::string, double> real_, cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!TheEngine().ok()) {
        std::fprintf(stderr, "%s\n", TheEngine().error().c_str());
        return 1;
    }
    const fs::path corpus = MERIDEL_CORPUS_DIR;
    const std::vector<fs::path> stills = meridel_bench::CorpusStills(corpus);
    if (stills.empty()) {
        std::fprintf(stderr, "no corpus stills in %s\n", corpus.c_str());
        return 1;
    }
    std::vector<std::string> names;
    for (const auto& s : stills) {
        const std::string n = s.filename().string();
        names.push_back(n);
        // Fixed counts: the run must stay short.
        benchmark::RegisterBenchmark(("strip/" + n).c_str(), Strip, s)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark(("scan/" + n).c_str(), Scan, s)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(100);
    }
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(names);
    std::error_code ec;
    for (const auto& s : stills)
        fs::remove(Output(s), ec);
    benchmark::Shutdown();
    return 0;
}
