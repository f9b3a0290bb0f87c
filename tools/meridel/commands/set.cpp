// meridel set PATH... [--gps LAT,LON[,ALT] [--gps-time T] [--direction DEG]]
//   [--capture-time T | --shift S [--shift-modify]]
//   [--rating R] [--description TEXT] [--keywords K1,K2] [--add-keyword K]... [--remove-keyword
//   K]...
//   [--orientation CODE] [--tz ZONE] [--movie-times utc|local]
//   (-o OUT | --in-place | --sidecar [--sidecar-name FORM]) [--dry-run] [--keep-time]
#include <cstdlib>
#include <memory>
#include <sstream>

#include "command_support.h"
#include "commands/registry.h"

namespace meridel_tool {
namespace {

// Splits at the commas and needs two or three numbers: "48.85,2.35,35" fills latitude, longitude
// and altitude, while "48.85" alone is refused. out is written only after every piece has parsed,
// so a false return leaves it untouched; with two numbers its altitude stays as it was. Ranges are
// not looked at here.
bool ParseGps(const std::string& text, ipReportNs::GpsPosition* out) {
    std::vector<double> parts;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        // strtod stops at the first character it can't use, so both ends are tested: end still at
        // the start means no number at all, and anything left after it ("12N") means the piece was
        // only partly a number.
        if (item.empty() || end == item.c_str() || *end != '\0') return false;
        parts.push_back(v);
    }
    if (parts.size() < 2 || parts.size() > 3) return false;
    out->latitude = parts[0];
    out->longitude = parts[1];
    if (parts.size() == 3) out->altitude = parts[2];
    return true;
}

}  // namespace

void AddSetCommand(CLI::App& app, int* exitCode) {
    // Raw option values as CLI11 stores them. The plain strings can't tell an absent option from
    // an empty one, so the callback asks command->count for those; the std::optional fields carry
    // that difference themselves.
    struct Flags {
        BatchFlags batch;
        WriteFlags write;
        std::string gps, captureTime, description, keywords, gpsTime, shift, zone;
        std::string movieTimes = "utc";
        bool shiftModify = false;
        std::vector<std::string> addKeywords, removeKeywords;
        std::optional<double> rating, direction;
        std::optional<int> orientation;
    };
    // The options keep references to these fields and the callback runs during parsing, after this
    // function has returned. The callback's copy of the shared_ptr is what keeps the fields alive
    // until then, so it has to be captured by value.
    auto flags = std::make_shared<Flags>();
    CLI::App* command = app.add_subcommand(
        "set", "write a position, capture time, rating, description, keywords or orientation");
    command->add_option("PATH", flags->batch.paths, "files or folders")->required();
    command->add_option("--gps", flags->gps,
                        "LAT,LON[,ALT]: signed decimal degrees (south and west negative), "
                        "metres (negative below sea level)");
    command->add_option("--gps-time", flags->gpsTime,
                        "YYYY-MM-DDTHH:MM:SSZ: the new fix's UTC time (with --gps; without it the "
                        "old fix's time and date are removed)");
    command->add_option("--direction", flags->direction,
                        "degrees true, 0 to below 360: where the camera looked (with --gps; "
                        "without it the old direction is removed)");
    command->add_option("--capture-time", flags->captureTime,
                        "YYYY-MM-DDTHH:MM:SS, the camera clock's reading (no zone)");
    command->add_option("--shift", flags->shift,
                        "[+-][D ]HH:MM[:SS]: moves every copy of the capture time from its own "
                        "value (not the GPS time, which is UTC)");
    command->add_flag("--shift-modify", flags->shiftModify,
                      "with --shift: moves the modification dates as well");
    command->add_option("--rating", flags->rating,
                        "stars, 0 to 5 (-1: rejected); a fraction (3.5) is kept in XMP and the "
                        "QuickTime key, rounded in the integer stores of other movies");
    command->add_option("--description", flags->description,
                        "the description text (\"\": removed everywhere)");
    command->add_option("--keywords", flags->keywords,
                        "K1,K2,...: replaces the keywords (\"\": removed everywhere)");
    // A vector option would otherwise go on taking the arguments that follow it. With extra
    // arguments off, "--add-keyword cat a.jpg" takes only "cat" and leaves a.jpg as a PATH;
    // several keywords need the option repeated.
    command
        ->add_option("--add-keyword", flags->addKeywords,
                     "K: adds one keyword (repeatable; commas are part of it)")
        ->allow_extra_args(false);
    // Limited to one value per use for the same reason as --add-keyword: the paths after it must
    // stay paths.
    command
        ->add_option("--remove-keyword", flags->removeKeywords,
                     "K: removes one keyword (repeatable; commas are part of it)")
        ->allow_extra_args(false);
    command->add_option("--orientation", flags->orientation, "EXIF orientation code, 1 to 8");
    command->add_option("--tz", flags->zone,
                        "ZONE: +HH:MM or a zone name (Europe/Paris): writes the offsets of the "
                        "dates (EXIF OffsetTime tags, XMP dates, IPTC times) without moving the "
                        "clock; after --capture-time or --shift, at the dates they leave");
    // The list of allowed values must stay in step with ParseMovieTimes, because the callback
    // dereferences that function's result without a test.
    command
        ->add_option("--movie-times", flags->movieTimes,
                     "utc|local: how a movie's header times are written (default utc, as the "
                     "format says; utc needs --tz for --capture-time)")
        ->check(CLI::IsMember({"utc", "local"}));
    AddWriteFlags(command, &flags->write);
    AddSidecarFlags(command, &flags->write);
    AddBatchFlags(command, &flags->batch);
    // Turns the flags into one SetRequest, checks it, then runs the edits. Each failed check
    // stores a usage error in *exitCode and returns before RunEdits, so a bad argument stops the
    // command before the batch starts. exitCode is a plain pointer and must outlive the parsing.
    command->callback([flags, command, exitCode] {
        ipReportNs::SetRequest request;
        // Tested by count and not by content: --gps "" still reaches ParseGps, which finds no
        // numbers and refuses it, where a test for an empty string would silently ignore the
        // option.
        if (command->count("--gps") != 0) {
            ipReportNs::GpsPosition gps;
            if (!ParseGps(flags->gps, &gps)) {
                *exitCode = UsageError("--gps: expected LAT,LON or LAT,LON,ALT in decimal degrees");
                return;
            }
            request.gps = gps;
        }
        if (command->count("--gps-time") != 0) request.gpsTime = flags->gpsTime;
        request.direction = flags->direction;
        if (command->count("--capture-time") != 0) request.captureTime = flags->captureTime;
        if (command->count("--shift") != 0) {
            std::int64_t seconds = 0;
            // ParseTimeShift hands back the reason for a refusal, and an empty string means that
            // seconds is valid. CaptureTimeError and SetRangeError are read the same way below.
            if (std::string why = ipReportNs::ParseTimeShift(flags->shift, &seconds);
                !why.empty()) {
                *exitCode = UsageError("--shift: " + flags->shift + ": " + why);
                return;
            }
            request.shiftSeconds = seconds;
        }
        request.shiftModify = flags->shiftModify;
        request.rating = flags->rating;
        // An empty text is a real request here (removal), so it must arrive as a present but empty
        // value; leaving it unset would mean that the description is not to be changed.
        if (command->count("--description") != 0) request.description = flags->description;
        // The request gets a list whenever the option was given, even an empty one: --keywords ""
        // sets zero keywords, which differs from no list. Empty pieces are skipped, so "a,,b"
        // gives a and b. A keyword that contains a comma can't be written this way and needs
        // --add-keyword.
        if (command->count("--keywords") != 0) {
            std::vector<std::string> keywords;
            std::stringstream in(flags->keywords);
            std::string k;
            while (std::getline(in, k, ','))
                if (!k.empty()) keywords.push_back(k);
            request.keywords = keywords;
        }
        request.addKeywords = flags->addKeywords;
        request.removeKeywords = flags->removeKeywords;
        request.orientation = flags->orientation;
        if (command->count("--tz") != 0) request.zone = flags->zone;
        // Can be dereferenced because the option accepts only utc or local, and the field starts
        // as "utc" when the option is not given.
        request.movieTimes = *ipReportNs::ParseMovieTimes(flags->movieTimes);
        // Has to come after the last field is filled in, or a request holding only that field
        // would be turned away as empty.
        if (request.empty()) {
            *exitCode = UsageError("set: nothing to set (see meridel help set)");
            return;
        }
        if (request.captureTime) {
            if (std::string why = ipReportNs::CaptureTimeError(*request.captureTime);
                !why.empty()) {
                *exitCode = UsageError("--capture-time: " + *request.captureTime + ": " + why);
                return;
            }
        }
        // Judges the request as a whole, so it comes once all fields are in place; its message is
        // printed without an option name in front, unlike the checks on single options.
        if (std::string range = ipReportNs::SetRangeError(request); !range.empty()) {
            *exitCode = UsageError(range);
            return;
        }
        *exitCode =
            RunEdits(flags->batch, flags->write,
                     [&](const BatchItem& item, const ipReportNs::WriteOptions& given) {
                         // The options come in as const and are shared by the batch, so each item
                         // works on its own copy. The lambda holds request by reference, and that
                         // is a local of this callback: RunEdits must be done with the lambda by
                         // the time it returns.
                         ipReportNs::WriteOptions write = given;
                         write.internalPaths = flags->batch.verbose;
                         return ipReportNs::SetFile(SharedEngine(), item.path, request, write);
                     });
    });
}

}  // namespace meridel_tool
