/*
 * Turns the given paths into a list of items and runs a caller's work function over them, in
 * worker processes or in this one. The walk sorts each folder and settles early which files are
 * skipped, so that RunBatch can give those a line without calling the work. Outcomes may arrive in
 * any order and are held until their turn to print. The walk and the run both read the shared
 * CommandLineChoices, which therefore has to be filled in before either starts.
 */
#include "batch.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>

#include "meridel_files/file_host.h"
#include "meridel_files/formats.h"
#include "meridel_files/temporary_names.h"
#include "worker_pool.h"

namespace meridel_tool {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Extensions of the formats Meridel reads: a file so named claims the format even when its
// bytes do not show it (an empty or damaged file), and fails when it cannot be read.
constexpr std::string_view kReadExtensions[] = {
    "jpg", "jpeg", "jpe",  "tif",  "tiff", "dng", "cr2",  "nef", "nrw",
    "arw", "sr2",  "srf",  "rw2",  "xmp",  "mov", "mp4",  "m4v", "3gp",
    "3g2", "png",  "webp", "heic", "heif", "hif", "avif", "cr3", "json"};

// Signatures of other kinds of file than photos and movies, so a skipped file is named by what
// it is; the photo and movie formats Meridel knows but does not read are named by the registry.
struct Signature {
    std::size_t offset;
    std::string_view bytes;
    std::string_view format;
};
// Tried in order against the bytes SkipReason has read, at most 64, so offset plus length must
// stay within that. AVI and WAV are told apart at offset 8 because a RIFF file starts with a
// four-byte tag and a four-byte size.
constexpr Signature kOtherFormats[] = {
    {0, "GIF8", "GIF"},
    {0, "%PDF", "PDF"},
    {0, "BM", "BMP"},
    {0, "PK\x03\x04", "ZIP"},
    {0, "\x1a\x45\xdf\xa3", "Matroska"},
    {8, "AVI ", "AVI"},
    {8, "WAVE", "WAV"},
    {0, "8BPS", "PSD"},
    {0, "ID3", "MP3"},
};

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Chosen(const fs::path& path) {
    const std::vector<std::string>& wanted = CommandLineChoices().extensions;
    if (wanted.empty()) return true;
    return std::find(wanted.begin(), wanted.end(), ipFilesNs::LowerExtension(path.string())) !=
           wanted.end();
}

// Appends to items depth first, so a subfolder's files stand where the folder's own name sorts.
// The shown path keeps the folder as the user typed it, while relative leaves it out: walking
// "photos" and finding a/b.jpg gives shown "photos/a/b.jpg" and relative "a/b.jpg".
void Walk(const fs::path& folder, const std::string& shown, const fs::path& relative, bool recurse,
          std::vector<BatchItem>* items) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(folder, ec);
    // Entries are gathered before any is handled because a directory iterator promises no order;
    // sorting them makes the batch order repeatable.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(*it);
    // An error while listing also discards the entries gathered so far: the folder becomes one
    // item with a walkError instead of a partial list.
    if (ec) {
        items->push_back(
            {shown, folder, relative, shown + ": cannot read the folder: " + ec.message(), {}});
        return;
    }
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
            // Without recurse the folder is passed over and leaves no item behind.
            if (recurse) Walk(e.path(), childShown, childRelative, recurse, items);
            continue;
        }
        // Filtering comes before SkipReason, so a file that --ext leaves out is not opened.
        if (!Chosen(e.path())) continue;
        BatchItem item{childShown, e.path(), childRelative, {}, {}};
        // This test follows links: a link to a regular file goes on to the checks below, while a
        // link to a folder, let through by the directory test above, ends here as skipped.
        if (!e.is_regular_file(typeError)) {
            item.skipped = "not a regular file";
        } else if (ipFilesNs::IsTemporaryName(name)) {
            item.skipped = "a temporary file of an unfinished save";
        } else {
            // An empty reason leaves item.skipped empty, and that is what later sends the item to
            // the work function.
            item.skipped = SkipReason(e.path());
        }
        items->push_back(std::move(item));
    }
}

// From a minute up the fraction is cut off, not rounded: 125.7 becomes 125 and prints as "2 min 05
// s".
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

    // Meant to be called as often as is handy, since it limits its own output: ten redraws a
    // second on a terminal, one line every five seconds elsewhere.
    void update(std::size_t done) {
        if (quiet_) return;
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        // Waiting out the first second also keeps elapsed well away from zero for the division
        // below.
        if (elapsed < 1.0) return;
        const double interval = terminal_ ? 0.1 : 5.0;
        // The first draw is not held back, because last_ has no meaning until drawn_ is set.
        if (drawn_ && std::chrono::duration<double>(now - last_).count() < interval) return;
        last_ = now;
        drawn_ = true;
        const double rate = done / elapsed;
        // The estimate assumes the average speed so far: 40 of 100 files after 8 s is 5 files/s,
        // so the other 60 take 12 s. A rate of zero gives 0 instead of dividing by it.
        const double left = rate > 0 ? (total_ - done) / rate : 0;
        if (terminal_) {
            constexpr int kWidth = 30;
            // Integer division rounds down, so the bar is full only when done reaches total_: 40
            // of 100 fills 30 * 40 / 100 = 12 cells.
            const int filled = total_ == 0 ? kWidth : static_cast<int>(kWidth * done / total_);
            // The first precision cuts the row of # signs to the filled part and the width after
            // it pads an empty string, so the two always add up to kWidth columns. The closing
            // spaces cover the tail of a slightly longer earlier line.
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
        // drawn_ stays set, so the bar returns with a later update once the interval has passed.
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

OutputChoices& CommandLineChoices() {
    static OutputChoices choices;
    return choices;
}

// For "jpg,,.JPG" the loop adds "jpg", ignores the empty part, then lowers ".JPG" and drops its
// dot, finding "jpg" already there. The last part ends at list.size(), which moves start one past
// it and ends the loop.
void AddExtensions(const std::string& list, std::vector<std::string>* out) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string ext = Lower(list.substr(start, end - start));
        if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
        if (!ext.empty() && std::find(out->begin(), out->end(), ext) == out->end())
            out->push_back(ext);
        start = end + 1;
    }
}

// The order of the tests matters. A supported guess or an extension Meridel reads returns empty
// before any other format is named, so a .jpg holding PDF bytes is still read and may fail in the
// open instead of being skipped.
std::string SkipReason(const fs::path& path) {
    std::uint8_t head[64] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // A short file gives fewer than 64 bytes and one that cannot be opened gives none; the answer
    // then rests on the path alone. Later tests use this count so that the zero padding in head is
    // not taken for content.
    const auto got = static_cast<std::size_t>(in.gcount());
    const ipFilesNs::FormatGuess guess = ipFilesNs::SniffFormat(path.string(), head, got);
    if (guess.supported) return {};
    const std::string ext = ipFilesNs::LowerExtension(path.string());
    for (std::string_view known : kReadExtensions)
        if (ext == known) return {};
    if (!guess.name.empty()) return guess.name + " not supported";
    const std::string_view bytes(reinterpret_cast<const char*>(head), got);
    for (const Signature& s : kOtherFormats) {
        // The length check must come first, since substr throws when the offset lies beyond the
        // end. "AVI " at offset 8 needs at least 12 bytes.
        if (bytes.size() >= s.offset + s.bytes.size() &&
            bytes.substr(s.offset, s.bytes.size()) == s.bytes)
            return std::string(s.format) + " not supported";
    }
    // Last resort when neither the registry nor a signature gave a name: the extension stands in
    // for the format, so notes.txt yields "TXT not supported".
    if (ext.empty()) return "unknown format not supported";
    std::string upper = ext;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper + " not supported";
}

std::string JsonLine(const ipReportNs::Json& object) {
    // An indent of -1 keeps the object on one line. The replace handler writes U+FFFD for invalid
    // UTF-8, where the default handler would throw.
    return object.dump(-1, ' ', false, ipReportNs::Json::error_handler_t::replace) + "\n";
}

ipReportNs::Json SkippedJson(const BatchItem& item) {
    ipReportNs::Json line = ipReportNs::Json::object();
    ipReportNs::SetFileName(line, item.display);
    line["ok"] = false;
    line["skipped"] = item.skipped;
    return line;
}

std::vector<BatchItem> CollectItems(const std::vector<std::string>& paths, bool recurse,
                                    std::size_t* skipped) {
    (void)skipped;
    std::vector<BatchItem> items;
    // Repeated paths are not merged: a file named twice gives two items. The --ext filter and the
    // temporary-name check live in Walk, so they do not apply to a file named directly.
    for (const std::string& given : paths) {
        const fs::path path(given);
        std::error_code ec;
        // Follows links, so a link to a folder is walked when it is given here, unlike one met
        // inside a folder.
        const fs::file_status status = fs::status(path, ec);
        if (ec || !fs::exists(status)) {
            items.push_back({given,
                             path,
                             path.filename(),
                             given + ": no such file or folder",
                             {},
                             ipFilesNs::ErrorCode::NotFound});
        } else if (fs::is_directory(status)) {
            Walk(path, given, {}, recurse, &items);
        } else if (!fs::is_regular_file(status)) {
            items.push_back({given,
                             path,
                             path.filename(),
                             given + ": not a regular file",
                             {},
                             ipFilesNs::ErrorCode::InvalidArgument});
        } else {
            // A file named by itself is read whatever it holds: it fails when it cannot be.
            items.push_back({given, path, path.filename(), {}, {}});
        }
    }
    return items;
}

int ExitCodeOf(ipFilesNs::ErrorCode code) {
    switch (code) {
        case ipFilesNs::ErrorCode::None:
            return kExitOk;
        case ipFilesNs::ErrorCode::InvalidArgument:
            return kExitUsage;
        default:
            return kExitSomeFailed;
    }
}

// The skipped argument is a starting count to which print adds each skipped outcome.
int RunBatch(const std::vector<BatchItem>& items, std::size_t skipped, const BatchOptions& options,
             const ItemWork& work) {
    unsigned jobs = options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();
    // Keeps jobs between 1 and the number of items: 8 jobs for 3 items become 3, and an empty
    // batch gets 1. The lower bound also covers hardware_concurrency returning 0 when the count is
    // unknown.
    jobs = std::max(1u, std::min<unsigned>(
                            jobs, static_cast<unsigned>(std::max<std::size_t>(1, items.size()))));

    // Each outcome is printed in input order as soon as it and those before it are in, and
    // freed: a batch holds only the files in flight and those waiting for an earlier one.
    std::vector<std::optional<ItemOutcome>> outcomes(items.size());
    ipReportNs::Timings total;
    Progress progress(items.size(), options.quiet);
    std::size_t printed = 0, read = 0, written = 0, failed = 0;
    const OutputChoices& choices = CommandLineChoices();
    auto print = [&](const ItemOutcome& outcome) {
        switch (outcome.kind) {
            case ItemOutcome::Kind::Read:
                ++read;
                break;
            case ItemOutcome::Kind::Written:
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
            // Both streams may share a terminal, so pending stdout text is pushed out first to
            // keep a file's output ahead of its messages.
            std::fflush(stdout);
            progress.clear();
            std::fwrite(outcome.stderrText.data(), 1, outcome.stderrText.size(), stderr);
        }
    };
    // A skipped file needs no work: its line is made here. With --strict it is an error.
    auto skippedOutcome = [&](const BatchItem& item) {
        ItemOutcome outcome;
        outcome.kind = ItemOutcome::Kind::Skipped;
        if (choices.lineOf) outcome.stdoutText = choices.lineOf(SkippedJson(item));
        // Tested before quiet, so -q does not hide the reason a strict batch fails.
        if (choices.strict) {
            outcome.stderrText = "meridel: " + item.display + ": skipped: " + item.skipped +
                                 " (an error with --strict)\n";
        } else if (!options.quiet) {
            outcome.stderrText = "meridel: " + item.display + ": skipped: " + item.skipped + "\n";
        }
        return outcome;
    };
    // Skipped files and -q are settled where the work runs, since only the texts and the kind
    // come back from a worker process. -q leaves errors and the output asked for (reports, JSON
    // lines) alone.
    const ItemWork settled = [&](const BatchItem& item, ipReportNs::Timings* timings) {
        ItemOutcome outcome = item.skipped.empty() ? work(item, timings) : skippedOutcome(item);
        if (options.quiet && !outcome.report && !choices.lineOf &&
            outcome.kind != ItemOutcome::Kind::Failed)
            outcome.stdoutText.clear();
        return outcome;
    };
    // Here printed is both the number of outcomes printed and the index of the next one due. If
    // outcomes arrive as 2, 0, 1, the first is only stored, the second prints item 0, and the
    // third prints items 1 and 2. There is no lock, so calls must not overlap.
    auto deliver = [&](std::size_t index, ItemOutcome outcome) {
        outcomes[index] = std::move(outcome);
        for (; printed < items.size() && outcomes[printed]; ++printed) {
            print(*outcomes[printed]);
            outcomes[printed].reset();
            progress.update(printed + 1);
        }
    };
    // An exception becomes a failed outcome, so the batch goes on. The slot has to be filled in
    // any case, because deliver cannot print past an empty one.
    auto runHere = [&](std::size_t index) {
        ItemOutcome outcome;
        try {
            outcome = settled(items[index], &total);
        } catch (const std::exception& e) {
            outcome.kind = ItemOutcome::Kind::Failed;
            outcome.stderrText = "meridel: " + items[index].display + ": " + e.what() + "\n";
        }
        deliver(index, std::move(outcome));
    };
    // When no worker processes are used, the loop below starts again from item 0, so it relies on
    // a false return meaning that no work has been done. The small callback lets progress be
    // refreshed with the current count between deliveries.
    if (jobs == 1 ||
        !RunInWorkerProcesses(
            items, jobs, settled, deliver, [&] { progress.update(printed); }, &total)) {
        for (std::size_t i = 0; i < items.size(); ++i)
            runHere(i);
    }
    // Flushing and clearing first puts the summary after the last file's output and not on top of
    // the bar.
    std::fflush(stdout);
    progress.clear();
    if (!options.quiet) {
        std::fprintf(stderr, "%zu read, %zu written, %zu skipped, %zu failed in %s\n", read,
                     written, skipped, failed, Duration(progress.elapsed()).c_str());
    }
    // Workers run side by side, so these sums can exceed the elapsed time in the summary line.
    if (options.profile) {
        std::fprintf(stderr,
                     "profile (summed over %u workers): open and load %.3f s, policy %.3f s, "
                     "records and JSON %.3f s\n",
                     jobs, Seconds(total.open), Seconds(total.policy), Seconds(total.report));
    }
    // The caller's starting count matters here too: with strict, a nonzero one fails the batch
    // even when no item was skipped.
    const bool skipFails = choices.strict && skipped != 0;
    return failed == 0 && !skipFails ? kExitOk : kExitSomeFailed;
}

}  // namespace meridel_tool
