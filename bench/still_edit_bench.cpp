// The still-image host's EXIF edit against exiftool's, per corpus still, in the same run: open
// (to be edited), set IFD0's Rating (0x4746) to 4 and save it with -o to a path that does not
// exist (the save protocol whole: the temporary file, the one read-back and its verification, the
// rename; a new output is not flushed) against `exiftool -EXIF:Rating=4 -o OUT` in one stay_open
// process. Prints the time of each per file and the ratio meridel / exiftool, and the ratio of
// the totals. The same for `set --gps 48.85837,2.294481,35.5 --rating 4` (the tool's edit,
// through the report library) against exiftool writing the EXIF GPS position and Rating.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

#include "corpus_stills.h"
#include "exiftool_process.h"
#include "meridel_files/file_host.h"
#include "meridel_report/report.h"
#include "run_times.h"

namespace {

using meridel_bench::Exiftool;
namespace fs = std::filesystem;

Exiftool& Tool() {
    static Exiftool tool;
    return tool;
}

fs::path Scratch(const fs::path& still, const char* who) {
    return fs::temp_directory_path() / ("still-bench-" + std::string(who) + "-" +
                                        std::to_string(::getpid()) + still.extension().string());
}

ipFilesNs::OpenOptions ForEdit() {
    ipFilesNs::OpenOptions options;
    options.forEdit = true;
    return options;
}

// Saves with -o to out, removed first (a new output, as each of exiftool's).
bool SaveTo(ipFilesNs::File& file, const fs::path& out, benchmark::State& state) {
    std::error_code ec;
    fs::remove(out, ec);
    ipFilesNs::SaveOptions options;
    options.output = out;
    const ipFilesNs::Status saved = ipFilesNs::Save(file, options);
    if (!saved.ok()) state.SkipWithError(saved.message.c_str());
    return saved.ok();
}

void MeridelSet(benchmark::State& state, fs::path still) {
    const fs::path out = Scratch(still, "meridel");
    for (auto _ : state) {
        std::string error;
        auto file = ipFilesNs::Open(still, ForEdit(), &error);
        if (!file) {
            state.SkipWithError(error.c_str());
            return;
        }
        const bool jpeg = file->Format() == 0x203;
        file->Metadata()->Put(jpeg ? u"/app1/ifd/{uint=0x4746}" : u"/ifd/{uint=0x4746}",
                              ipHostNs::Value::UInt16(4));
        if (!SaveTo(*file, out, state)) return;
    }
    fs::remove(out);
}

const ipReportNs::Engine& Engine() {
    static ipReportNs::Engine engine;
    return engine;
}

void MeridelGps(benchmark::State& state, fs::path still) {
    const fs::path out = Scratch(still, "meridel-gps");
    ipReportNs::SetRequest request;
    request.gps = ipReportNs::GpsPosition{48.85837, 2.294481, 35.5};
    request.rating = 4;
    for (auto _ : state) {
        std::string error;
        auto file = ipFilesNs::Open(still, ForEdit(), &error);
        if (!file) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (!ipReportNs::Set(Engine(), file->Metadata(), request).ok) {
            state.SkipWithError("the edit failed");
            return;
        }
        if (!SaveTo(*file, out, state)) return;
    }
    fs::remove(out);
}

void ExiftoolGps(benchmark::State& state, fs::path still) {
    if (!Tool().ok()) {
        state.SkipWithError("exiftool missing");
        return;
    }
    const fs::path out = Scratch(still, "exiftool-gps");
    for (auto _ : state) {
        fs::remove(out);
        benchmark::DoNotOptimize(
            Tool().Command({"-o", out.string(), "-GPSLatitude=48.85837", "-GPSLatitudeRef=N",
                            "-GPSLongitude=2.294481", "-GPSLongitudeRef=E", "-GPSAltitude=35.5",
                            "-GPSAltitudeRef=0", "-EXIF:Rating=4", still.string()}));
    }
    if (!fs::exists(out)) state.SkipWithError("exiftool did not write it");
    fs::remove(out);
}

void ExiftoolSet(benchmark::State& state, fs::path still) {
    if (!Tool().ok()) {
        state.SkipWithError("exiftool missing");
        return;
    }
    const fs::path out = Scratch(still, "exiftool");
    for (auto _ : state) {
        fs::remove(out);
        benchmark::DoNotOptimize(
            Tool().Command({"-o", out.string(), "-EXIF:Rating=4", still.string()}));
    }
    if (!fs::exists(out)) state.SkipWithError("exiftool did not write it");
    fs::remove(out);
}

class TableReporter : public meridel_bench::RunTimes {
  public:
    void PrintTable(const std::vector<std::string>& files, const std::string& ourKind,
                    const std::string& theirKind) const {
        std::printf("\n%-64s %10s %10s %7s\n", (ourKind + " (microseconds)").c_str(), "meridel",
                    "exiftool", "ratio");
        double total = 0, exTotal = 0;
        for (const auto& f : files) {
            const double ours = Time(ourKind, f), theirs = Time(theirKind, f);
            if (ours < 0 || theirs < 0) continue;  // refused by either
            total += ours;
            exTotal += theirs;
            std::printf("%-64s %10.1f %10.1f %7.3f\n", f.c_str(), ours, theirs, ours / theirs);
        }
        std::printf("%-64s %10.1f %10.1f %7.3f\n", "all", total, exTotal, total / exTotal);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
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
        benchmark::RegisterBenchmark(("meridel_set/" + n).c_str(), MeridelSet, s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("exiftool_set/" + n).c_str(), ExiftoolSet, s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("meridel_gps/" + n).c_str(), MeridelGps, s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("exiftool_gps/" + n).c_str(), ExiftoolGps, s)
            ->Unit(benchmark::kMicrosecond);
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(names, "meridel_set", "exiftool_set");
    reporter.PrintTable(names, "meridel_gps", "exiftool_gps");
    benchmark::Shutdown();
    return 0;
}
