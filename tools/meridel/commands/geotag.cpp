// meridel geotag --gpx TRACK.gpx [--gpx ...] [--offset +-HH:MM:SS] [--max-gap 300s] [--tz ZONE]
//   (-o OUT | --in-place | --sidecar [--sidecar-name FORM] | --dry-run) PATH...
// Places photos and movies on GPS tracks: each file's capture time, made UTC, is looked up on the
// track and the interpolated position is written as `set --gps` writes it. Files before, after
// or in a gap of the track are left unchanged and reported.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "command_support.h"
#include "commands/registry.h"
#include "meridel_track/clock_zone.h"
#include "meridel_track/gpx_reader.h"
#include "meridel_track/track.h"

namespace meridel_tool {
namespace {

using ipTrackNs::TrackMatch;

// The EXIF tag OffsetTimeOriginal, which CaptureUtc reads to turn the camera's clock into UTC.
constexpr std::u16string_view kOffsetTimeOriginalPath = u"/$(EXIF)/{ushort=0x9011}";

// "300", "300s", "5m", "1h" as seconds; nullopt otherwise.
std::optional<double> ParseGap(const std::string& text) {
    // Must come before the switch, because back() on an empty string is undefined.
    if (text.empty()) return std::nullopt;
    double scale = 1;
    std::string number = text;
    switch (text.back()) {
        case 's':
            number.pop_back();
            break;
        case 'm':
            number.pop_back();
            scale = 60;
            break;
        case 'h':
            number.pop_back();
            scale = 3600;
            break;
        default:
            break;
    }
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    // A lone "s" leaves nothing to parse, and strtod would report zero for it. The end pointer
    // catches trailing text, as in "5x", and the last two tests refuse "inf", "nan" and negative
    // gaps.
    if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v * scale;
}

// Writes a length of time without its sign, in the largest unit that fits: 3725 gives "1 h 02 min
// 05 s", 65 gives "1 min 05 s".
std::string Duration(double seconds) {
    // Rounding comes before the unit is chosen, so 59.7 becomes 60 and reads "1 min 00 s" and
    // never "60 s".
    const long long s = std::llround(std::fabs(seconds));
    char text[64];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", s / 3600, s / 60 % 60,
                      s % 60);
    else if (s >= 60)
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld s", s);
    return text;
}

// Whole metres below 10 km, tenths of a kilometre from there on: 850.4 gives "850 m", 12345 gives
// "12.3 km".
std::string Metres(double metres) {
    char text[32];
    if (metres >= 10000)
        std::snprintf(text, sizeof text, "%.1f km", metres / 1000);
    else
        std::snprintf(text, sizeof text, "%.0f m", metres);
    return text;
}

// These words are the "kind" values in the JSON output, so changing one changes what scripts read.
// An empty track leaves the switch and shares the final return, which also covers a value outside
// the enum.
const char* KindName(TrackMatch::Kind kind) {
    switch (kind) {
        case TrackMatch::Kind::Position:
            return "position";
        case TrackMatch::Kind::BeforeTrack:
            return "before-track";
        case TrackMatch::Kind::AfterTrack:
            return "after-track";
        case TrackMatch::Kind::InGap:
            return "gap";
        case TrackMatch::Kind::BetweenSegments:
            return "between-segments";
        case TrackMatch::Kind::EmptyTrack:
            break;
    }
    return "no-track";
}

// Why a file is left where it is, for people.
std::string Unmatched(const TrackMatch& m) {
    switch (m.kind) {
        case TrackMatch::Kind::BeforeTrack:
            return "before the track (" + Duration(m.gapSeconds) + " before its first point)";
        case TrackMatch::Kind::AfterTrack:
            return "after the track (" + Duration(m.gapSeconds) + " after its last point)";
        case TrackMatch::Kind::InGap:
            return "in a gap of the track (points " + Duration(m.gapSeconds) + " and " +
                   Metres(m.gapMetres) + " apart, more than --max-gap)";
        case TrackMatch::Kind::BetweenSegments:
            return "between two track segments (" + Duration(m.gapSeconds) + " and " +
                   Metres(m.gapMetres) + " apart)";
        default:
            return "no track points";
    }
}

// Drops NUL and whatever lies outside ASCII. This is enough for an offset such as "+02:00", and
// ParseUtcOffset then judges what is left.
std::string ToAscii(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        if (c > 0 && c < 0x80) out += static_cast<char>(c);
    return out;
}

// True for format names that end in "movie". The length test comes first because size() - 5 would
// wrap around for a shorter name.
bool IsMovie(const std::string& formatName) {
    return formatName.size() >= 5 && formatName.compare(formatName.size() - 5, 5, "movie") == 0;
}

// What the callback works out once from the flags and each GeotagItem call then only reads.
// LoadTracks fills the track, and zone stays null without --tz.
struct Settings {
    std::unique_ptr<ipTrackNs::Track> track;
    // In seconds. CaptureUtc adds it on both of its successful returns: a camera 90 seconds slow
    // needs +00:01:30, which is stored as 90.
    long offset = 0;  // added to the camera's clock to give the track's time
    double maxGap = 300;
    std::unique_ptr<ipTrackNs::ClockZone> zone;  // for clock readings without one
    std::string zoneText;
};

// The capture moment in UTC, or an error saying what is missing.
// *zone says where the zone came from ("+02:00 from the file", "--tz Europe/Paris").
std::optional<double> CaptureUtc(const ipReportNs::Json& info, ipFilesNs::File& file,
                                 const Settings& settings, const std::string& tzText,
                                 std::string* zone, std::string* error) {
    // A movie's UTC moment as info reads it: its header time (UTC by the format), or its
    // creation-date key's local reading less the key's offset.
    const bool movie =
        IsMovie(info["format_name"].is_string() ? info["format_name"].get<std::string>() : "");
    if (movie && info["capture_time_utc"].is_string()) {
        const std::string text = info["capture_time_utc"].get<std::string>();
        // The first 19 characters are the date and time to the second, as in
        // "2024-05-01T12:00:00", without a fraction or zone mark. When they do not parse, control
        // falls through to the plain capture time below.
        if (const std::optional<long long> utc = ipTrackNs::ParseClockReading(text.substr(0, 19))) {
            *zone = info["capture_time_utc_source"] == "movie-header"
                        ? "UTC, a movie header time"
                        : "UTC, from the movie's creation date and its offset";
            *zone = text + " " + *zone;
            // The zone only explains the reading. The --offset correction is still due, since a
            // camera's clock may be wrong in a movie too.
            return static_cast<double>(*utc + settings.offset);
        }
    }
    const ipReportNs::Json& capture = info["capture_time"];
    if (!capture.is_string()) {
        *error = "no capture time to place on the track";
        return std::nullopt;
    }
    const std::string text = capture.get<std::string>();
    // Seconds of the clock as written, with no zone applied yet. The branches below turn them into
    // UTC.
    const std::optional<long long> clock = ipTrackNs::ParseClockReading(text);
    if (!clock) {
        *error = "capture time '" + text + "' is not a date and time";
        return std::nullopt;
    }
    long long utc = 0;
    if (movie) {
        utc = *clock;  // movie header times are UTC
        *zone = "UTC, a movie header time";
    } else if (std::optional<ipHostNs::Value> v = file.Metadata()->Find(kOffsetTimeOriginalPath);
               v && !v->strings().empty() && ipTrackNs::ParseUtcOffset(ToAscii(v->strings()[0]))) {
        // Local time less its offset is UTC: 14:00:00 with "+02:00" is 14:00:00 - 7200 s =
        // 12:00:00. The dereference is sound because the condition has just parsed the same
        // string.
        utc = *clock - *ipTrackNs::ParseUtcOffset(ToAscii(v->strings()[0]));
        *zone = ToAscii(v->strings()[0]) + " from the file";
    } else if (settings.zone) {
        // The whole reading goes to the zone object rather than a fixed number being subtracted,
        // since a named zone's offset depends on the date.
        utc = settings.zone->ToUtc(*clock);
        *zone = "--tz " + tzText;
    } else {
        *error = "capture time " + text +
                 " has no zone (no OffsetTimeOriginal in the file): give --tz ZONE";
        return std::nullopt;
    }
    *zone = text + " " + *zone;
    return static_cast<double>(utc + settings.offset);
}

// Handles one file from opening to report text: read the capture time, make it UTC, look it up on
// the track, then write the position or say why not. Failures go through EditOutcome like those of
// an edit, while a file off the track becomes a skipped outcome and nothing is written to it.
ItemOutcome GeotagItem(const BatchItem& item, const Settings& settings,
                       const ipReportNs::WriteOptions& write, bool json) {
    ipReportNs::EditResult result;
    // A file the track cannot place (no capture time, a clock that does not read).
    auto failed = [&](const std::string& error) {
        ipReportNs::Fail(&result, ipFilesNs::Status::Error(error));
        return EditOutcome(item, result, write, json);
    };
    if (!item.walkError.empty()) {
        ipReportNs::Fail(&result, WalkFailure(item));
        return EditOutcome(item, result, write, json);
    }
    ipFilesNs::Status opened;
    ipFilesNs::OpenOptions forEdit;
    // Editing mode is asked for unless the values go to a sidecar or the run is dry.
    forEdit.forEdit = !write.sidecar && !write.target.DryRun();  // the save compares with it
    std::unique_ptr<ipFilesNs::File> file = ipReportNs::OpenFile(item.path, forEdit, &opened);
    if (!file) {
        ipReportNs::Fail(&result, opened);
        return EditOutcome(item, result, write, json);
    }
    std::string error;
    // With --sidecar the capture time is the one info shows: the sidecar's when it holds one.
    ipFilesNs::OpenOptions withSidecar;
    withSidecar.withSidecar = true;
    const ipReportNs::Json info = write.sidecar
                                      ? ipReportNs::InfoPath(SharedEngine(), item.path, withSidecar)
                                      : ipReportNs::Info(SharedEngine(), *file);
    std::string zone;
    // Empty means that CaptureUtc has filled error, and zone is then not used.
    const std::optional<double> utc =
        CaptureUtc(info, *file, settings, settings.zoneText, &zone, &error);
    if (!utc) return failed(error);
    // Locate measures against --max-gap itself, so a pair of points too far apart comes back as a
    // kind other than Position.
    const TrackMatch match = settings.track->Locate(*utc, settings.maxGap);

    ipReportNs::Json matchJson = ipReportNs::Json::object();
    matchJson["kind"] = KindName(match.kind);
    matchJson["capture_utc"] = ipTrackNs::FormatUtc(*utc);
    matchJson["zone"] = zone;
    // The position keys start as null and get values only after a successful write, so a file that
    // was not placed still shows them.
    matchJson["latitude"] = ipReportNs::Json();
    matchJson["longitude"] = ipReportNs::Json();
    matchJson["altitude"] = ipReportNs::Json();
    matchJson["gap_seconds"] = match.gapSeconds;
    matchJson["gap_metres"] = match.gapMetres;

    // A file off the track is not an error. It returns here, before a request is built, so neither
    // the file nor its sidecar is touched.
    if (match.kind != TrackMatch::Kind::Position) {
        ItemOutcome outcome;
        outcome.kind = ItemOutcome::Kind::Skipped;
        if (json) {
            ipReportNs::EditResult unchanged;
            // The result is made up to give the same JSON shape as an edit: ok, with a null output
            // because nothing was written.
            unchanged.ok = true;
            ipReportNs::Json line = ipReportNs::ToJson(unchanged, item.display);
            line["output"] = ipReportNs::Json();
            line["dry_run"] = write.target.DryRun();
            line["match"] = matchJson;
            outcome.stdoutText = JsonLine(line);
        } else {
            outcome.stdoutText = item.display + ": unchanged: " + Unmatched(match) + ", at " +
                                 ipTrackNs::FormatUtc(*utc) + " (" + zone + ")\n";
        }
        return outcome;
    }

    ipReportNs::SetRequest request;
    ipReportNs::GpsPosition gps;
    gps.latitude = match.latitude;
    gps.longitude = match.longitude;
    // The elevation is optional on both sides. A track without heights passes on an empty value
    // rather than zero, which would claim sea level.
    gps.altitude = match.elevation;
    request.gps = gps;
    // With --sidecar the request goes by path. Otherwise the metadata of the file already open is
    // changed and Commit saves that same object.
    result = write.sidecar
                 ? ipReportNs::SetFile(SharedEngine(), item.path, request, write)
                 : ipReportNs::Commit(
                       *file, ipReportNs::Set(SharedEngine(), file->Metadata(), request), write);
    ItemOutcome outcome = EditOutcome(item, result, write, json);
    // A failed write keeps the plain error report, with no match added, as no position was stored.
    if (!result.ok) return outcome;
    matchJson["latitude"] = match.latitude;
    matchJson["longitude"] = match.longitude;
    matchJson["altitude"] =
        match.elevation ? ipReportNs::Json(*match.elevation) : ipReportNs::Json();
    if (json) {
        // EditOutcome has already turned the result into text, so it is parsed back to add the
        // match. This needs its JSON output to be exactly one object.
        ipReportNs::Json line = ipReportNs::Json::parse(outcome.stdoutText);
        line["match"] = matchJson;
        outcome.stdoutText = JsonLine(line);
        return outcome;
    }
    char where[160];
    // Six decimals of a degree are about 0.1 m of latitude, finer than the metres shown elsewhere.
    std::snprintf(where, sizeof where, "  track: %.6f, %.6f", match.latitude, match.longitude);
    std::string line = where;
    if (match.elevation) {
        std::snprintf(where, sizeof where, ", %.1f m", *match.elevation);
        line += where;
    }
    line += " at " + ipTrackNs::FormatUtc(*utc) + " (" + zone + ")";
    // A gap of zero leaves out this part, as there are then no two points apart to speak of.
    if (match.gapSeconds > 0)
        line += ", between points " + Duration(match.gapSeconds) + " and " +
                Metres(match.gapMetres) + " apart";
    line += "\n";
    // The track line goes right below the first line of the edit's report. When that has no line
    // break, the track line goes at its end.
    const std::size_t firstLine = outcome.stdoutText.find('\n');
    outcome.stdoutText.insert(
        firstLine == std::string::npos ? outcome.stdoutText.size() : firstLine + 1, line);
    return outcome;
}

// Reads every track file into one track; a usage message when one cannot be used.
std::string LoadTracks(const std::vector<std::string>& paths, Settings* settings) {
    std::vector<ipTrackNs::TrackPoint> points;
    std::size_t segments = 0;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return path + ": cannot read the track";
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (in.bad()) return path + ": cannot read the track";
        // The running segment total goes in with each file and grows by what the file held. After
        // a first file with 3 segments the second is read with 3, which keeps the segments of
        // different files apart.
        ipTrackNs::GpxRead read = ipTrackNs::ReadGpx(bytes.str(), segments);
        if (!read.ok) return path + ": " + read.error;
        segments += read.segments;
        points.insert(points.end(), read.points.begin(), read.points.end());
    }
    // Stops the run here, before any photo is opened, rather than reporting each one as unmatched.
    if (points.empty()) return "the tracks hold no track points with a time";
    settings->track = std::make_unique<ipTrackNs::Track>(std::move(points));
    return {};
}

}  // namespace

// The callback checks in order of cost: flag texts, then the track files, then the folder walk and
// write flags, then the engine. Each failure sets the exit code and returns before RunBatch, so a
// usage error changes no file.
void AddGeotagCommand(CLI::App& app, int* exitCode) {
    struct Flags {
        BatchFlags batch;
        WriteFlags write;
        std::vector<std::string> gpx;
        std::string offset, maxGap = "300s", tz;
    };
    // The parser stores into these fields after this function has returned, so they live on the
    // heap and the callback shares them.
    auto flags = std::make_shared<Flags>();
    CLI::App* command =
        app.add_subcommand("geotag", "write positions from GPS tracks by capture time");
    command->add_option("PATH", flags->batch.paths, "files or folders")->required();
    // One file per --gpx, so that the paths after it stay paths.
    command->add_option("--gpx", flags->gpx, "a GPX track file (1.0 or 1.1); repeat for more")
        ->required()
        ->allow_extra_args(false);
    command->add_option("--offset", flags->offset,
                        "+-HH:MM:SS added to the camera clock to give the track's time "
                        "(camera slow: positive)");
    command->add_option("--max-gap", flags->maxGap,
                        "largest time between two track points to interpolate across "
                        "(300s, 5m, 1h; default 300s)");
    command->add_option("--tz", flags->tz,
                        "zone of capture times that carry none: +HH:MM or a zone name "
                        "(Europe/Paris)");
    AddWriteFlags(command, &flags->write);
    AddSidecarFlags(command, &flags->write);
    AddBatchFlags(command, &flags->batch);
    command->callback([flags, exitCode] {
        auto settings = std::make_shared<Settings>();
        if (!flags->offset.empty()) {
            const std::optional<long> offset = ipTrackNs::ParseSignedDuration(flags->offset);
            if (!offset) {
                *exitCode = UsageError("--offset: expected +-HH:MM:SS");
                return;
            }
            settings->offset = *offset;
        }
        // The default "300s" takes the same path as a given value, so the text shown in the help
        // and the number used come from one parser.
        const std::optional<double> gap = ParseGap(flags->maxGap);
        if (!gap) {
            *exitCode = UsageError("--max-gap: expected seconds, as 300s, 5m or 1h");
            return;
        }
        settings->maxGap = *gap;
        if (!flags->tz.empty()) {
            std::string error;
            settings->zone = ipTrackNs::ClockZone::Parse(flags->tz, &error);
            // Kept as typed, so that reports can name the zone the user gave.
            settings->zoneText = flags->tz;
            if (!settings->zone) {
                *exitCode = UsageError("--tz: " + error);
                return;
            }
        }
        if (std::string error = LoadTracks(flags->gpx, settings.get()); !error.empty()) {
            *exitCode = UsageError(error);
            return;
        }
        std::size_t skipped = 0;
        const auto items = WithoutCoveredSidecars(
            CollectItems(flags->batch.paths, !flags->batch.noRecurse, &skipped), flags->write);
        if (std::string refusal = CheckWriteFlags(flags->write, flags->batch.paths, items);
            !refusal.empty()) {
            *exitCode = UsageError(refusal);
            return;
        }
        if (!SharedEngine().ok()) {
            *exitCode = UsageError(SharedEngine().error());
            return;
        }
        *exitCode = RunBatch(items, skipped, flags->batch.options(),
                             [&](const BatchItem& item, ipReportNs::Timings*) {
                                 return GeotagItem(item, *settings,
                                                   WriteFor(flags->write, flags->batch.paths, item),
                                                   flags->batch.json);
                             });
    });
}

}  // namespace meridel_tool
