// The movie host against exiftool on the same files in the same run: loading a movie's metadata,
// and an edit (set the ISO 6709 position text, write the whole new movie), per corpus movie.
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

#include "meridel_files/file_host.h"
#include "meridel_files/output_file.h"

namespace {

namespace fs = std::filesystem;

// A byte sink that keeps nothing: what an edit costs without the disk.
class DiscardOutput final : public ipFilesNs::OutputFile {
  public:
    // Counts the bytes and drops them. It reports success for every call, so error_ stays empty.
    bool Write(std::span<const std::uint8_t> bytes) override {
        size_ += bytes.size();
        return true;
    }
    std::uint64_t Size() const override { return size_; }
    const std::string& Error() const override { return error_; }

  private:
    std::uint64_t size_ = 0;
    std::string error_;
};

// One exiftool process answering commands through -stay_open.
class Exiftool {
  public:
    // Starts the child with two pipes: commands travel through in, replies through out. If a pipe
    // or the fork fails, pid_ is -1 and ok() returns false.
    Exiftool() {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        // In the child the pipe ends take the place of standard input and output. Closing in[1]
        // matters: a child that still held the write end of its own input would never see end of
        // file there.
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            // Standard error goes to /dev/null, so exiftool's warnings do not mix with the
            // benchmark's console output.
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::close(in[1]);
            ::close(out[0]);
            ::execlp("exiftool", "exiftool", "-stay_open", "True", "-@", "-", nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent has closed its copies of the child's ends, so a read on from_ returns 0 once
        // the child is gone and Command cannot wait forever on a dead process.
        to_ = in[1];
        from_ = out[0];
    }
    // The child is told to leave its command loop before the pipes are closed, and waitpid then
    // reaps it. This command is sent without waiting, because no -execute goes with it and so no
    // {ready} would come back.
    ~Exiftool() {
        if (pid_ <= 0) return;
        Command({"-stay_open", "False"}, false);
        ::close(to_);
        ::close(from_);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return pid_ > 0; }
    // Sends the arguments and -execute; waits for {ready}.
    std::string Command(const std::vector<std::string>& args, bool wait = true) {
        std::string text;
        // With "-@ -" exiftool reads one argument per line from standard input, so an argument
        // must not contain a newline. The arguments -j, -n and a.mov become four lines, the last
        // being -execute.
        for (const auto& a : args)
            text += a + "\n";
        if (wait) text += "-execute\n";
        if (::write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
        std::string reply;
        char buffer[4096];
        // The marker can be split between two reads, so the search covers the whole reply and not
        // just the latest chunk. End of file or a read error ends the loop and returns what has
        // arrived.
        while (wait && reply.find("{ready}") == std::string::npos) {
            ssize_t n = ::read(from_, buffer, sizeof buffer);
            if (n <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        return reply;
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

// The process starts at the first call, is shared by both exiftool benchmarks and is stopped by
// the destructor at program exit. A run filtered down to the Meridel cases starts none.
Exiftool& Tool() {
    static Exiftool tool;
    return tool;
}

const char* kPosition = "+35.6586+139.7454/";

void MeridelLoad(benchmark::State& state, fs::path movie) {
    for (auto _ : state) {
        std::string error;
        auto file = ipFilesNs::Open(movie, {}, &error);
        if (!file) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(file->Metadata()->Properties().size());
    }
}

// Each iteration opens the movie again, so every edit starts from the unedited file and the
// measured time includes the load.
void MeridelEdit(benchmark::State& state, fs::path movie) {
    for (auto _ : state) {
        std::string error;
        auto file = ipFilesNs::Open(movie, {}, &error);
        if (!file) {
            state.SkipWithError(error.c_str());
            return;
        }
        file->Metadata()->Put(u"/moov/udta/\u00A9xyz",
                              ipHostNs::Value::String(u"+35.6586+139.7454/"));
        DiscardOutput out;
        if (!file->WriteTo(out).ok()) {
            state.SkipWithError("write failed");
            return;
        }
        benchmark::DoNotOptimize(out.Size());
    }
}

void ExiftoolLoad(benchmark::State& state, fs::path movie) {
    if (!Tool().ok()) {
        state.SkipWithError("exiftool missing");
        return;
    }
    // -j asks for JSON and -n for plain numeric values. Command returns after {ready}, so an
    // iteration covers the whole exchange.
    for (auto _ : state)
        benchmark::DoNotOptimize(Tool().Command({"-j", "-n", movie.string()}));
}

void ExiftoolEdit(benchmark::State& state, fs::path movie) {
    if (!Tool().ok()) {
        state.SkipWithError("exiftool missing");
        return;
    }
    // The process id keeps two benchmark runs at the same time from using one output file.
    fs::path out = fs::temp_directory_path() /
                   ("movie-bench-" + std::to_string(::getpid()) + movie.extension().string());
    for (auto _ : state) {
        // exiftool does not overwrite an existing file given with -o, so without this step only
        // the first iteration would write a movie.
        fs::remove(out);
        benchmark::DoNotOptimize(Tool().Command(
            {"-o", out.string(), std::string("-UserData:GPSCoordinates=") + "35.6586 139.7454",
             movie.string()}));
    }
    fs::remove(out);
    (void)kPosition;
}

// Prints the normal console report and also keeps the timings, from which PrintTable builds one
// row per movie.
class TableReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregates such as mean and median are left out. With repetitions, a later run of the
        // same name replaces the earlier one.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintTable(const std::vector<std::string>& files) const {
        std::printf("\n%-42s %12s %12s %8s %12s %12s %8s\n", "movie (times in microseconds)",
                    "load", "exiftool", "ratio", "edit", "exiftool", "ratio");
        for (const auto& f : files) {
            // The key must equal the name registered in main, for example meridel_load/mov-a.mov.
            // -1.0 stands for a benchmark with no recorded time, such as one that was filtered out
            // or failed.
            auto t = [&](const std::string& kind) {
                auto it = times_.find(kind + "/" + f);
                return it == times_.end() ? -1.0 : it->second / 1000.0;
            };
            double load = t("meridel_load"), exLoad = t("exiftool_load");
            double edit = t("meridel_edit"), exEdit = t("exiftool_edit");
            std::printf("%-42s %12.1f %12.1f %8.3f %12.1f %12.1f %8.3f\n", f.c_str(), load, exLoad,
                        load / exLoad, edit, exEdit, edit / exEdit);
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fs::path corpus = MERIDEL_CORPUS_DIR;
    std::vector<fs::path> movies;
    std::error_code ec;
    // The error_code overload does not throw for a missing directory; the list then stays empty
    // and the program ends with status 1 below.
    if (fs::is_directory(corpus, ec))
        for (const auto& e : fs::directory_iterator(corpus)) {
            auto n = e.path().filename().string();
            // rfind with position 0 tests for a prefix: mov-a.mov is taken, my-mov-a.mov is not.
            if (n.rfind("mov-", 0) == 0 || n.rfind("mp4-", 0) == 0 || n.rfind("3gp-", 0) == 0)
                movies.push_back(e.path());
        }
    // Directory order is unspecified; sorting gives the runs and the table rows a stable order.
    std::sort(movies.begin(), movies.end());
    if (movies.empty()) {
        std::fprintf(stderr, "no corpus movies in %s\n", corpus.c_str());
        return 1;
    }
    std::vector<std::string> names;
    for (const auto& m : movies) {
        std::string n = m.filename().string();
        // The same string ends the four benchmark names below and is the key PrintTable looks up,
        // so they have to change together.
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
    // The table can be printed only after the run, since ReportRuns fills times_ while the
    // benchmarks execute.
    reporter.PrintTable(names);
    benchmark::Shutdown();
    return 0;
}
