// The movie host against exiftool on the same files in the same run: loading a movie's metadata,
// and an edit (set the udta position text, write the whole new movie to a file), per corpus
// movie.
// exiftool runs as one process (-stay_open), so its start-up is not counted. Prints, per file,
// the time of each and the ratio meridel / exiftool.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exiftool_process.h"
#include "meridel_files/file_host.h"
#include "meridel_files/output_file.h"
#include "run_times.h"

namespace {

namespace fs = std::filesystem;

using meridel_bench::Exiftool;
using meridel_bench::PlainFileOutput;

// Times two jobs on each corpus movie, reading the metadata and writing an edited copy, once
// through the file host and once through exiftool. main registers four benchmarks per movie, named
// KIND/FILE, and runs them with a TableReporter that keeps the times under those names; PrintTable
// then looks them up to make one row per movie. The kinds in main and in PrintTable therefore have
// to match. Both exiftool benchmarks share the one process held here, started at the first call
// and kept until exit.
Exiftool& Tool() {
    static Exiftool tool;
    return tool;
}

void MeridelLoad(benchmark::State& state, fs::path movie) {
    for (auto _ : state) {
        std::string error;
        // The movie is opened anew in each iteration, so the time covers the parse as well as the
        // listing of the properties.
        auto file = ipFilesNs::Open(movie, {}, &error);
        if (!file) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(file->Metadata()->Properties().size());
    }
}

void MeridelEdit(benchmark::State& state, fs::path movie) {
    // The process id keeps two concurrent runs apart, and the "meridel" part keeps this file apart
    // from the one ExiftoolEdit writes.
    fs::path path =
        fs::temp_directory_path() /
        ("movie-bench-meridel-" + std::to_string(::getpid()) + movie.extension().string());
    for (auto _ : state) {
        std::string error;
        auto file = ipFilesNs::Open(movie, {}, &error);
        if (!file) {
            state.SkipWithError(error.c_str());
            return;
        }
        // The same position as ExiftoolEdit sets, in the signed text form. The movie was reopened
        // just above, so each iteration edits the original and not the result of the one before.
        file->Metadata()->Put(u"/moov/udta/\u00A9xyz",
                              ipHostNs::Value::String(u"+35.6586+139.7454/"));
        PlainFileOutput out(path);
        if (!file->WriteTo(out).ok()) {
            state.SkipWithError("write failed");
            return;
        }
        benchmark::DoNotOptimize(out.Size());
    }
    fs::remove(path);
}

void ExiftoolLoad(benchmark::State& state, fs::path movie) {
    // Asked before the loop, so that a missing exiftool shows as an error and not as a very fast
    // run.
    if (!Tool().ok()) {
        state.SkipWithError("exiftool missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Tool().Command({"-j", "-n", movie.string()}));
}

void ExiftoolEdit(benchmark::State& state, fs::path movie) {
    if (!Tool().ok()) {
        state.SkipWithError("exiftool missing");
        return;
    }
    fs::path out = fs::temp_directory_path() /
                   ("movie-bench-" + std::to_string(::getpid()) + movie.extension().string());
    for (auto _ : state) {
        // With -o exiftool does not overwrite an existing file, so the last output has to go
        // first; the removal is part of the measured time. The file of the final iteration stays
        // for the check after the loop.
        fs::remove(out);
        // The # in the tag name makes exiftool take the value unconverted: latitude, longitude and
        // altitude as plain numbers.
        benchmark::DoNotOptimize(Tool().Command(
            {"-o", out.string(), "-UserData:GPSCoordinates#=35.6586 139.7454 0", movie.string()}));
    }
    // The edit must have been made, or the figures compare different work.
    if (Tool().Command({"-n", "-s3", "-UserData:GPSCoordinates", out.string()}).find("35.6586") ==
        std::string::npos)
        state.SkipWithError("exiftool did not write the position");
    fs::remove(out);
}

class TableReporter : public meridel_bench::RunTimes {
  public:
    // Call it after the runs, as the times are gathered while they report. All four kinds are
    // registered in microseconds, which makes the ratios valid: a load of 50 against 5000 prints
    // 0.010, and below 1 the file host is the faster.
    void PrintTable(const std::vector<std::string>& files) const {
        std::printf("\n%-42s %12s %12s %8s %12s %12s %8s\n", "movie (times in microseconds)",
                    "load", "exiftool", "ratio", "edit", "exiftool", "ratio");
        for (const auto& f : files) {
            double load = Time("meridel_load", f), exLoad = Time("exiftool_load", f);
            double edit = Time("meridel_edit", f), exEdit = Time("exiftool_edit", f);
            std::printf("%-42s %12.1f %12.1f %8.3f %12.1f %12.1f %8.3f\n", f.c_str(), load, exLoad,
                        load / exLoad, edit, exEdit, edit / exEdit);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Takes the benchmark library's own flags out of argv, so it comes before anything is
    // registered or run.
    benchmark::Initialize(&argc, argv);
    fs::path corpus = MERIDEL_CORPUS_DIR;
    std::vector<fs::path> movies;
    std::error_code ec;
    // With the error code a missing folder is simply not a directory, and the run ends at the "no
    // corpus movies" message instead of an exception.
    if (fs::is_directory(corpus, ec))
        for (const auto& e : fs::directory_iterator(corpus)) {
            auto n = e.path().filename().string();
            // rfind from position 0 can match only at the start, so this is a prefix test; the
            // extension plays no part.
            if (n.rfind("mov-", 0) == 0 || n.rfind("mp4-", 0) == 0 || n.rfind("3gp-", 0) == 0)
                movies.push_back(e.path());
        }
    // Directory order is unspecified; sorting gives the same order of runs and rows each time.
    std::sort(movies.begin(), movies.end());
    if (movies.empty()) {
        std::fprintf(stderr, "no corpus movies in %s\n", corpus.c_str());
        return 1;
    }
    std::vector<std::string> names;
    for (const auto& m : movies) {
        std::string n = m.filename().string();
        names.push_back(n);
        benchmark::RegisterBenchmark(("meridel_load/" + n).c_str(), MeridelLoad, m)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("exiftool_load/" + n).c_str(), ExiftoolLoad, m)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("meridel_edit/" + n).c_str(), MeridelEdit, m)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("exiftool_edit/" + n).c_str(), ExiftoolEdit, m)
            ->Unit(benchmark::kMicrosecond);
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(names);
    benchmark::Shutdown();
    return 0;
}
