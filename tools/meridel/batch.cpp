/*
 * Turns paths into an ordered list of batch items, then runs the caller's work on them and prints
 * the results in input order. A path or folder that cannot be read becomes an item with an error
 * text, so it keeps its place in the list. Work goes to worker processes or, with one job or when
 * those cannot be used, runs in this process; both routes hand outcomes to one function that holds
 * them until the earlier ones are in. Counts grow as outcomes are printed, so the summary and exit
 * code come last.
 */
#include "batch.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "common/temp_output.h"
#include "meridel_files/file_host.h"
#include "worker_pool.h"

namespace meridel_tool {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file shorter than 64 bytes, or one that cannot be opened, is judged by its name and the bytes
// that were read, whose number is got. The .json test is exact, so .JSON goes on to the sniffing.
bool KnownType(const fs::path& path) {
    std::uint8_t head[64] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (path.extension() == ".json") return true;  // a reference-host fixture
    return ipFilesNs::SniffFamily(path.string(), head, got) != ipFilesNs::FileFamily::None;
}

// relative is the path below the folder the user gave, while shown keeps that folder as typed: for
// a folder in that holds a/b, they are a/b and in/a/b. Items come out depth first, and skipped is
// added to, so the caller must set its start value.
void Walk(const fs::path& folder, const std::string& shown, const fs::path& relative, bool recurse,
          std::vector<BatchItem>* items, std::size_t* skipped) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(*it);
    if (ec) {
        // An error partway through drops the entries gathered so far and leaves one error item for
        // the folder.
        items->push_back(
            {shown, folder, relative, shown + ": cannot read the folder: " + ec.message()});
        return;
    }
    // Directory iteration has no fixed order; sorting by name makes the item order, and with it
    // the output, repeatable.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    for (const fs::directory_entry& e : entries) {
        const std::string name = e.path().filename().string();
        const std::string childShown = (fs::path(shown) / name).string();
        const fs::path childRelative = relative / name;
        std::error_code typeError;
        // Folders reached through a link are not followed, so a link cannot make a loop.
        if (e.is_directory(typeError) && !e.is_symlink(typeError)) {
            if (recurse) Walk(e.path(), childShown, childRelative, recurse, items, skipped);
            continue;
        }
        // A linked folder ends up here and counts as skipped, whereas a link to a regular file can
        // pass. The name is tested before KnownType, which has to open the file.
        if (!e.is_regular_file(typeError) || ipFilesNs::IsTemporaryName(name) ||
            !KnownType(e.path())) {
            ++*skipped;
            continue;
        }
        items->push_back({childShown, e.path(), childRelative, {}});
    }
}

std::string Duration(double seconds) {
    char text[32];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else {
        std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds) / 60,
                      static_cast<int>(seconds) % 60);
    }
    return text;
}

// Progress on stderr: a bar redrawn in place on a terminal, a plain line every few seconds
// otherwise; nothing for a batch shorter than a second.
class Progress {
  public:
    Progress(std::size_t total, bool quiet)
        : total_(total),
          quiet_(quiet),
          terminal_(isatty(STDERR_FILENO) == 1),
          start_(Clock::now()) {}

    void update(std::size_t done) {
        if (quiet_) return;
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        if (elapsed < 1.0) return;
        const double interval = terminal_ ? 0.1 : 5.0;
        // last_ has no meaning until something was drawn, so drawn_ lets the first update through.
        if (drawn_ && std::chrono::duration<double>(now - last_).count() < interval) return;
        last_ = now;
        drawn_ = true;
        const double rate = done / elapsed;
        const double left = rate > 0 ? (total_ - done) / rate : 0;
        if (terminal_) {
            constexpr int kWidth = 30;
            // Multiplying before dividing keeps the integer result from collapsing to 0: 45 of 90
            // files fill 15 of the 30 cells.
            const int filled = total_ == 0 ? kWidth : static_cast<int>(kWidth * done / total_);
            std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu files, %.1f files/s, %s left  ", filled,
                         "##############################", kWidth - filled, "", done, total_, rate,
                         Duration(left).c_str());
        } else {
            std::fprintf(stderr, "progress: %zu/%zu files, %.1f files/s, %s left\n", done, total_,
                         rate, Duration(left).c_str());
        }
        std::fflush(stderr);
    }
    // Clears the bar before other text goes to stderr.
    void clear() {
        if (terminal_ && drawn_) std::fprintf(stderr, "\r%*s\r", 78, "");
    }
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  private:
    std::size_t total_;
    bool quiet_;
    bool terminal_;
    bool drawn_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

double Seconds(std::chrono::nanoseconds ns) {
    return std::chrono::duration<double>(ns).count();
}

}  // namespace

std::vector<BatchItem> CollectItems(const std::vector<std::string>& paths, bool recurse,
                                    std::size_t* skipped) {
    std::vector<BatchItem> items;
    for (const std::string& given : paths) {
        const fs::path path(given);
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec || !fs::exists(status)) {
            items.push_back({given, path, path.filename(), given + ": no such file or folder"});
        } else if (fs::is_directory(status)) {
            Walk(path, given, {}, recurse, &items, skipped);
        } else if (!fs::is_regular_file(status)) {
            items.push_back({given, path, path.filename(), given + ": not a regular file"});
        } else {
            // A file named outright skips the type and temporary-name tests that Walk applies, so
            // the work itself has to deal with an unknown type.
            items.push_back({given, path, path.filename(), {}});
        }
    }
    return items;
}

int RunBatch(const std::vector<BatchItem>& items, std::size_t skipped, const BatchOptions& options,
             const ItemWork& work) {
    // hardware_concurrency may return 0, which the outer max raises to 1. Jobs are capped at the
    // item count: 8 jobs for 3 items become 3, and an empty batch still gets 1.
    unsigned jobs = options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();
    jobs = std::max(1u, std::min<unsigned>(
                            jobs, static_cast<unsigned>(std::max<std::size_t>(1, items.size()))));

    // Each outcome is printed in input order as soon as it and those before it are in, and
    // freed: a batch holds only the files in flight and those waiting for an earlier one.
    std::vector<std::optional<ItemOutcome>> outcomes(items.size());
    ipReportNs::Timings total;
    Progress progress(items.size(), options.quiet);
    std::size_t printed = 0, read = 0, written = 0, failed = 0;
    auto print = [&](const ItemOutcome& outcome) {
        switch (outcome.kind) {
            case ItemOutcome::Kind::Read:
                ++read;
                break;
            case ItemOutcome::Kind::Written:
                // A written file also counts as read, so the figures in the summary can add up to
                // more than the number of files.
                ++read;
                ++written;
                break;
            case ItemOutcome::Kind::Skipped:
                ++skipped;
                break;
            case ItemOutcome::Kind::Failed:
                ++failed;
                break;
        }
        if (!outcome.stdoutText.empty())
            std::fwrite(outcome.stdoutText.data(), 1, outcome.stdoutText.size(), stdout);
        if (!outcome.stderrText.empty()) {
            // Keeps the two streams in order when both go to the same terminal.
            std::fflush(stdout);
            progress.clear();
            std::fwrite(outcome.stderrText.data(), 1, outcome.stderrText.size(), stderr);
        }
    };
    auto deliver = [&](std::size_t index, ItemOutcome outcome) {
        outcomes[index] = std::move(outcome);
        // If outcome 2 arrives first it waits; 0 is printed on arrival, and 1 then releases both 1
        // and 2.
        for (; printed < items.size() && outcomes[printed]; ++printed) {
            print(*outcomes[printed]);
            outcomes[printed].reset();
            progress.update(printed + 1);
        }
    };
    auto runHere = [&](std::size_t index) {
        ItemOutcome outcome;
        try {
            outcome = work(items[index], &total);
        } catch (const std::exception& e) {
            outcome.kind = ItemOutcome::Kind::Failed;
            outcome.stderrText = "meridel: " + items[index].display + ": " + e.what() + "\n";
        }
        deliver(index, std::move(outcome));
    };
    // The fallback starts at item 0, so a false result must mean that no outcome was delivered;
    // otherwise items would be worked on twice.
    if (jobs == 1 || !RunInWorkerProcesses(
                         items, jobs, work, deliver, [&] { progress.update(printed); }, &total)) {
        for (std::size_t i = 0; i < items.size(); ++i)
            runHere(i);
    }
    std::fflush(stdout);
    progress.clear();
    if (!options.quiet) {
        std::fprintf(stderr, "%zu read, %zu written, %zu skipped, %zu failed in %s\n", read,
                     written, skipped, failed, Duration(progress.elapsed()).c_str());
    }
    if (options.profile) {
        std::fprintf(stderr,
                     "profile (summed over %u workers): open and load %.3f s, policy %.3f s, "
                     "records and JSON %.3f s\n",
                     jobs, Seconds(total.open), Seconds(total.policy), Seconds(total.report));
    }
    // Skipped files do not affect the exit code.
    return failed == 0 ? kExitOk : kExitSomeFailed;
}

}  // namespace meridel_tool
