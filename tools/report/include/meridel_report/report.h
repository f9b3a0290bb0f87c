// The per-file work of the `meridel` tool and the Python module: what the policy makes of a file
// (the info report, one JSON object with the keys of docs/json.md) and the edits `set`, `strip`,
// `copy-metadata` and `reconcile`, each returning a result instead of printing.
//
// Threads: one Engine may be shared by every thread (the policy object allows it); each thread
// opens its own files and metadata objects.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "meridel/com_ptr.h"
#include "meridel/meridel.h"
#include "meridel_files/edit_target.h"
#include "meridel_files/file_host.h"
#include "meridel_files/sidecar.h"
#include "meridel_host/reference_host.h"
#include "meridel_report/time_zone.h"

namespace ipReportNs {

// Reports keep their keys in the documented order.
using Json = nlohmann::ordered_json;

// The factory and one policy object, made once per process.
class Engine {
  public:
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // False when the library could not make its policy object (error() says why).
    bool ok() const { return static_cast<bool>(policy_); }
    const std::string& error() const { return error_; }
    CipPolicy_i* policy() const { return policy_.get(); }

  private:
    ipCOMNs::ComPtr<CipPolicy_i> policy_;
    std::string error_;
};

// Time spent per stage, summed over the files a worker handled (for --profile).
struct Timings {
    std::chrono::nanoseconds open{0};    // reading the file and the host's load
    std::chrono::nanoseconds policy{0};  // the policy's operations
    std::chrono::nanoseconds report{0};  // decoding records into fields and building JSON
    void add(const Timings& other) {
        open += other.open;
        policy += other.policy;
        report += other.report;
    }
};

// Opens a photo or movie through the file hosts, or a reference-host JSON fixture (a .json file)
// as a file of its own; nullptr with *error naming the file and the reason.
std::unique_ptr<ipFilesNs::File> OpenFile(const std::filesystem::path& path,
                                          const ipFilesNs::OpenOptions& options,
                                          std::string* error);
std::unique_ptr<ipFilesNs::File> OpenFile(const std::filesystem::path& path,
                                          const ipFilesNs::OpenOptions& options,
                                          ipFilesNs::Status* error);

// ---- info -----------------------------------------------------------------------------------

// How info reads capture times: a movie's header times as UTC or as the local clock, and the
// camera clock's zone where the file knows none.
struct ClockOptions {
    MovieTimes movieTimes = MovieTimes::Utc;
    std::optional<std::string> zone;
};
// Why the options cannot be used (an unknown zone), or empty.
std::string ClockOptionsError(const ClockOptions& clock);

// The info report of a metadata object: every encode operation and value query that applies to
// its format, decoded into the report's fields. file and formatName go into the report as given.
Json Info(const Engine& engine, ipHostNs::MetadataObject* metadata, const std::string& file,
          const std::string& formatName, Timings* timings = nullptr,
          const ClockOptions& clock = {});
Json Info(const Engine& engine, ipFilesNs::File& file, Timings* timings = nullptr,
          const ClockOptions& clock = {});
// Opens the path and reports on it; a file that cannot be opened gives a report with ok false
// and the reason in error (every other key null or empty).
Json InfoPath(const Engine& engine, const std::filesystem::path& path,
              const ipFilesNs::OpenOptions& options = {}, Timings* timings = nullptr,
              const ClockOptions& clock = {});
// The same; *failure receives the error of a report with ok false (its code, errno, file).
Json InfoPath(const Engine& engine, const std::filesystem::path& path,
              const ipFilesNs::OpenOptions& options, Timings* timings,
              ipFilesNs::FileError* failure, const ClockOptions& clock = {});
// The report of a file that could not be read (error_code "failed" unless given).
Json FailedReport(const std::string& file, const std::string& error);

// A record's fields as info's "records" gives them: each printed field (a name met twice keeps
// its first value) with quoted texts unquoted and whole numbers as numbers; {"bytes": N} for an
// operation no printer reads.
Json RecordFieldsJson(std::uint32_t operation, const std::vector<std::uint8_t>& bytes);
Json FailedReport(const std::string& file, const ipFilesNs::FileError& error);

// The report of a file with its sidecar's: for every fact the sidecar holds (a value that is not
// null or empty) the sidecar's value wins, as photo managers keep edits in sidecars; the image's
// own geometry (size, thumbnail) and the records stay the file's. The key "sources" is added
// last: for every fact with a value, "file" or sidecarName. A failed sidecar report changes
// nothing but names the sidecar's error under sources.
Json MergeSidecarReport(const Json& file, const Json& sidecar, const std::string& sidecarName);

// ---- edits ----------------------------------------------------------------------------------

struct GpsPosition {
    double latitude = 0;             // signed decimal degrees, south negative
    double longitude = 0;            // west negative
    std::optional<double> altitude;  // metres, negative below sea level
};

// What `set` writes; unset members are left alone.
struct SetRequest {
    std::optional<GpsPosition> gps;
    std::optional<std::string> gpsTime;      // "YYYY-MM-DDTHH:MM:SSZ", the fix's UTC time
    std::optional<double> direction;         // degrees true, 0 to 360: where the camera looked
    std::optional<std::string> captureTime;  // "YYYY-MM-DDTHH:MM:SS", the camera clock's reading
    // Seconds every copy of the capture time moves by, each from its own value (not with
    // captureTime). The GPS time stays: it is the fix's UTC time, not the camera's clock.
    std::optional<std::int64_t> shiftSeconds;
    bool shiftModify = false;  // with shiftSeconds: the modification dates move as well
    // Stars, 0 to 5 (-1 rejected). Kept with its fraction where the store is a real number
    // (XMP xmp:Rating, the QuickTime rating key); rounded where it is an integer.
    std::optional<double> rating;
    std::optional<std::string> description;            // empty: removed everywhere
    std::optional<std::vector<std::string>> keywords;  // replaces them; empty: removed everywhere
    std::vector<std::string> addKeywords;              // then these are added,
    std::vector<std::string> removeKeywords;           // and these removed
    std::optional<int> orientation;                    // EXIF code 1 to 8
    // The camera clock's zone ("+02:00", "Europe/Paris"): the dates' offsets are written, the
    // clock itself is not moved. Applied after captureTime and shiftSeconds, at each date's
    // reading as they leave it.
    std::optional<std::string> zone;
    MovieTimes movieTimes = MovieTimes::Utc;  // how a movie's header times are read and written
    bool empty() const {
        return !gps && !captureTime && !shiftSeconds && !rating && !description && !keywords &&
               addKeywords.empty() && removeKeywords.empty() && !orientation && !zone;
    }
};

// Why a request's values are out of range ("rating: expected ..."), or empty.
std::string SetRangeError(const SetRequest& request);
// Why a capture time is not "YYYY-MM-DDTHH:MM:SS" of a real moment (the day within its month,
// 29 February only in a leap year, hours 00 to 23), or empty.
std::string CaptureTimeError(const std::string& text);
bool ValidCaptureTime(const std::string& text);
// Parses a shift "[+-][D ]HH:MM[:SS]" ("+1:00", "-0:30:15", "+2 03:00"; no sign is +) into
// signed seconds; empty on success, else why the text is not one.
std::string ParseTimeShift(const std::string& text, std::int64_t* seconds);
// A date moved by seconds in its own form: "YYYY:MM:DD HH:MM:SS" (EXIF), "YYYY-MM-DDTHH:MM[:SS]"
// with any sub-seconds and zone kept (XMP), or a date alone, which moves by the shift's whole
// days only. nullopt when the text is no real moment (blank, zero, out of range) or the result
// would leave the years 0001 to 9999.
std::optional<std::string> ShiftDateText(const std::string& text, std::int64_t seconds);
// A date ("YYYY-MM-DD", "YYYYMMDD") and its clock held apart ("HH:MM:SS+hh:mm", "HHMMSS") moved
// together; clock may be null (whole days only). False, both unchanged, when they are no moment.
bool ShiftDateAndClock(std::string* date, std::string* clock, std::int64_t seconds);
// "YYYY-MM-DDTHH:MM:SSZ" (a UTC time) with every field in range.
bool ValidGpsTime(const std::string& text);

// The categories of `strip`; see docs/meridel.1 for the operations each runs.
struct StripRequest {
    bool location = true;
    bool identity = true;
    bool description = true;
    bool thumbnail = false;
    bool privacy = true;  // the format's privacy removal (off when --only picks categories)
};
// Parses "location,identity,..." into a request with only those categories (and no privacy
// removal beyond them); false with *error on an unknown category.
bool ParseStripCategories(const std::string& list, StripRequest* out, std::string* error);
// What is left of the asked private classes, one "class: what at path" line per copy (empty when
// nothing is). packetAsWritten: the metadata was read from a written file, so its XMP packet's
// text is searched as well (in memory the packet is the one loaded until the file is written).
std::vector<std::string> PrivateLeft(const ipHostNs::MetadataObject& metadata,
                                     const StripRequest& request, bool packetAsWritten);

// Where an edit goes (decided by the caller, once), and how its changes are listed.
struct WriteOptions {
    ipFilesNs::EditTarget target;
    bool internalPaths = false;  // the change list's text names the host's paths too (-v)
    // The edit goes to the file's XMP sidecar instead (without output and inPlace): an existing
    // sidecar is edited in place, else a new one is made; the file itself is never written.
    bool sidecar = false;
    ipFilesNs::SidecarForm sidecarForm = ipFilesNs::SidecarForm::Present;
};

// One change of an edit.
struct Change {
    std::string kind;      // "set", "changed", "removed"; "note" for a line on no one property
    std::string property;  // as people know it: "GPSLatitude", "XMP dc:subject", "IPTC Keywords"
    std::string path;      // the host's path of it
    std::string before;    // the values as the host describes them ("uint16 6"); empty: none
    std::string after;
    std::string note;  // the host's remark ("not written: kept as the file has it"), or a note
};

struct EditResult {
    bool ok = false;
    std::string error;                 // empty when ok
    ipFilesNs::FileError failure;      // the error's code, errno and file (its message is error)
    std::vector<std::string> changes;  // the properties set, changed and removed, as text lines
    std::vector<Change> details;       // the same, field by field
    bool written = false;              // a file was written (false for a dry run)
    std::string sidecar;               // the sidecar the edit went to, when it went to one
    std::vector<EditResult> sidecars;  // a strip's sidecars beside the file, each on its own
};
// Marks result failed with the error's message and code.
void Fail(EditResult* result, const ipFilesNs::FileError& error);
// The JSON error_code of a failed result: its code's name; an edit refused in memory (no file
// error) is the policy's refusal.
std::string ErrorCodeText(const EditResult& result);
// {file, ok, error, error_code, changes, written}; changes as objects of Change's fields;
// "sidecar" and "sidecars" follow when the edit went to or also edited sidecars.
Json ToJson(const EditResult& result, const std::string& file);
Json ToJson(const Change& change);

// A host's line on one change ("changed /app1/ifd/{uint=0x0112}: uint16 6 -> uint16 3") as its
// fields; a line on no property becomes a note.
Change ParseChangeLine(const std::string& line);
// "changed Orientation: uint16 6 -> uint16 3"; withPath adds the host's path in brackets.
std::string ChangeLine(const Change& change, bool withPath);
// Fills result's details and changes from the host's lines. Without paths an XMP array's item
// lines are left out of the text, since the array's own line shows its items.
void ListChanges(EditResult* result, const std::vector<std::string>& hostLines, bool withPaths);
// The name people know a host path by ("/app1/ifd/gps/{uint=0x0002}" is "GPSLatitude"); a
// path with no common name (a JPEG segment, a movie box) is its own name.
std::string PropertyName(std::string_view path);

// The edits on metadata held in memory (a fixture or an opened file's metadata); nothing is
// written. changes lists what the edit did to the properties.
EditResult Set(const Engine& engine, ipHostNs::MetadataObject* metadata, const SetRequest& request);
EditResult Strip(const Engine& engine, ipHostNs::MetadataObject* metadata,
                 const StripRequest& request);
EditResult CopyMetadata(const Engine& engine, ipHostNs::MetadataObject* source,
                        ipHostNs::MetadataObject* destination);
EditResult Reconcile(const Engine& engine, ipHostNs::MetadataObject* metadata, std::uint32_t flags);

// The same on files: open, edit, then (unless a dry run) save through the save protocol. A
// failure leaves the original and any existing output as they were and no temporary file.
EditResult SetFile(const Engine& engine, const std::filesystem::path& path,
                   const SetRequest& request, const WriteOptions& write);
EditResult StripFile(const Engine& engine, const std::filesystem::path& path,
                     const StripRequest& request, const WriteOptions& write);
EditResult CopyMetadataFile(const Engine& engine, const std::filesystem::path& source,
                            const std::filesystem::path& destination, const WriteOptions& write);
EditResult ReconcileFile(const Engine& engine, const std::filesystem::path& path,
                         std::uint32_t flags, const WriteOptions& write);

// A set request for a file's sidecar: edits relative to values the sidecar lacks start from the
// file's (keywords added to or removed from the file's list, a shift of the file's capture
// time), since the sidecar's values then stand for the file's. fileReport and sidecarReport are
// Info reports (sidecarReport null when there is no sidecar yet).
SetRequest SidecarSetRequest(const SetRequest& request, const Json& fileReport,
                             const Json& sidecarReport);

// Finishes an edit of an opened file: checks the write options, then a dry run lists the file's
// changes, anything else saves it (in place or to write.target.output). lock: the target's edit
// lock when the caller took it before reading the file.
EditResult Commit(ipFilesNs::File& file, EditResult edit, const WriteOptions& write,
                  const ipFilesNs::EditLock* lock = nullptr);

// "0x8020E000 NothingToDo": a result code and its name when it has one.
std::string ResultText(CipResult rc);

// ---- names ----------------------------------------------------------------------------------

// The text with every byte that is not part of well-formed UTF-8 replaced by U+FFFD; *changed
// tells whether any was.
std::string ValidUtf8(std::string_view text, bool* changed = nullptr);
// RFC 4648 base64, with padding.
std::string Base64(std::string_view bytes);
// Sets line["file"] to the name as valid UTF-8 and, when the name is not UTF-8, line["file_bytes"]
// to the base64 of its exact bytes, so that every name has a JSON line that gives it back.
void SetFileName(Json& line, const std::string& name);

// The operation's name for people ("gps-block"), or its code as "0x80000034".
std::string OperationName(std::uint32_t operation);
// An operation given by name or by number (decimal or 0x hexadecimal).
std::optional<std::uint32_t> OperationByName(const std::string& nameOrNumber);

}  // namespace ipReportNs
