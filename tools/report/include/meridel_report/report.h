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
#include <vector>

#include <nlohmann/json.hpp>

#include "com/com_ptr.h"
#include "meridel/meridel.h"
#include "meridel_files/file_host.h"
#include "meridel_host/reference_host.h"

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

// ---- info -----------------------------------------------------------------------------------

// The info report of a metadata object: every encode operation and value query that applies to
// its format, decoded into the report's fields. file and formatName go into the report as given.
Json Info(const Engine& engine, ipHostNs::MetadataObject* metadata, const std::string& file,
          const std::string& formatName, Timings* timings = nullptr);
Json Info(const Engine& engine, ipFilesNs::File& file, Timings* timings = nullptr);
// Opens the path and reports on it; a file that cannot be opened gives a report with ok false
// and the reason in error (every other key null or empty).
Json InfoPath(const Engine& engine, const std::filesystem::path& path,
              const ipFilesNs::OpenOptions& options = {}, Timings* timings = nullptr);
// The report of a file that could not be read.
Json FailedReport(const std::string& file, const std::string& error);

// ---- edits ----------------------------------------------------------------------------------

struct GpsPosition {
    double latitude = 0;             // signed decimal degrees, south negative
    double longitude = 0;            // west negative
    std::optional<double> altitude;  // metres, negative below sea level
};

// What `set` writes; unset members are left alone.
struct SetRequest {
    std::optional<GpsPosition> gps;
    std::optional<std::string> captureTime;  // "YYYY-MM-DDTHH:MM:SS", the camera clock's reading
    std::optional<double> rating;            // stars, 0 to 5 (-1 rejected)
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> keywords;
    std::optional<int> orientation;  // EXIF code 1 to 8
    bool empty() const {
        return !gps && !captureTime && !rating && !description && !keywords && !orientation;
    }
};

// Why a request's values are out of range ("rating: expected ..."), or empty.
std::string SetRangeError(const SetRequest& request);
// "YYYY-MM-DDTHH:MM:SS" with every field in range.
bool ValidCaptureTime(const std::string& text);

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

// Where an edit goes. Exactly one of output and inPlace, unless dryRun.
struct WriteOptions {
    std::optional<std::filesystem::path> output;
    bool inPlace = false;
    bool dryRun = false;
    bool keepTime = false;
    bool overwrite = true;        // an existing output file is replaced (else refused)
    bool force = false;           // in place on a write-protected file
    bool overwriteLinks = false;  // in place on a hard-linked file: write into the file itself
    std::chrono::milliseconds lockTimeout{10000};  // waiting for another editor of the file
};

struct EditResult {
    bool ok = false;
    std::string error;                 // empty when ok
    std::vector<std::string> changes;  // the properties set, changed and removed
    bool written = false;              // a file was written (false for a dry run)
};
// {file, ok, error, changes, written}
Json ToJson(const EditResult& result, const std::string& file);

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

// Finishes an edit of an opened file: checks the write options, then a dry run lists the file's
// changes, anything else saves it (in place or to write.output). lock: the target's edit lock
// when the caller took it before reading the file.
EditResult Commit(ipFilesNs::File& file, EditResult edit, const WriteOptions& write,
                  const ipFilesNs::EditLock* lock = nullptr);

// "0x8020E000 NothingToDo": a result code and its name when it has one.
std::string ResultText(CipResult rc);

// ---- names ----------------------------------------------------------------------------------

// The operation's name for people ("gps-block"), or its code as "0x80000034".
std::string OperationName(std::uint32_t operation);
// An operation given by name or by number (decimal or 0x hexadecimal).
std::optional<std::uint32_t> OperationByName(const std::string& nameOrNumber);

}  // namespace ipReportNs
