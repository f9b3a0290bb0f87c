// Shared ground of the oracle tests: which files they run over (the corpus and the project's own
// samples), copies in a scratch folder, the file host opened on them, and the values the
// policy's encodes give for a file, read out of their records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"
#include "support/builders.h"
#include "support/policy_call.h"

namespace meridel_oracle {

namespace fs = std::filesystem;

fs::path CorpusDir();
fs::path SamplesDir();
bool HaveCorpus();

// The corpus's still images (JPEG, TIFF, DNG and the TIFF-based raws; not the XMP sidecars) and
// movies, by name, and the project's samples of each kind.
std::vector<fs::path> CorpusStills();
std::vector<fs::path> CorpusMovies();
std::vector<fs::path> SampleStills();
std::vector<fs::path> SampleMovies();

// Names that are in neither list but the file should be (a new corpus file), for a clear failure.
bool IsMovieName(const fs::path& path);

// A folder of its own under the temporary directory, removed with everything in it.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& purpose);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }
    // Copies a file in under the name given (default: its own name); fails the test on error.
    fs::path Copy(const fs::path& from, const std::string& name = {}) const;

  private:
    fs::path path_;
};

std::vector<std::uint8_t> ReadBytes(const fs::path& path);

// Opens through the file host. When the host has not landed for the format yet (it answers
// "format not supported yet"), *unsupported is set and nullptr comes back.
std::unique_ptr<ipFilesNs::File> OpenFile(const fs::path& path, std::string* error,
                                          bool* unsupported = nullptr);

// An encode whose record stays alive, so the texts its references point at can be read.
struct Encoded {
    CipResult rc = 0;
    meridel_test::RecordRef record;
    // A finished encode: the call succeeded and the record says it is valid.
    bool ok() const;
    const std::vector<std::uint8_t>& bytes() const { return record->Bytes(); }
    std::uint16_t u16(std::size_t at) const;
    std::uint32_t u32(std::size_t at) const;
    std::uint64_t u64(std::size_t at) const;
    float f32(std::size_t at) const;
    // UTF-16 text at offset, to its terminator or the record's end, as UTF-8.
    std::string Text16(std::size_t at) const;
    // The UTF-16 text a reference field names inside the record, as UTF-8; unset for a
    // reference that is null or points outside the record.
    std::optional<std::string> Referenced(std::size_t referenceAt) const;
};

Encoded Encode(const meridel_test::PolicyCaller& policy, std::uint32_t operation,
               CipMetadataQuery_i* metadata);

std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view utf8);

// A position as signed decimal degrees and metres (below sea level negative).
struct Position {
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitude;
};

struct Region {
    double x = 0, y = 0, w = 0, h = 0;
    std::uint32_t type = 0;  // 0 Face, 1 Pet, 2 Focus, 3 BarCode
    std::string name;
};
struct Regions {
    std::uint32_t appliedWidth = 0;
    std::uint32_t appliedHeight = 0;
    std::vector<Region> list;
};

struct Dimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What the policy's encodes give for a file, field by field (unset: the encode gave nothing).
struct PolicyView {
    std::optional<Position> gps;            // extended GPS block (0x80000059), else 0x80000034
    std::optional<std::uint64_t> capture;   // 0x8000000D: seconds of the capture clock reading
    std::optional<std::uint16_t> rotation;  // 0x8000000E: degrees
    std::optional<Dimensions> image;        // 0x80000005
    std::optional<Dimensions> thumbnail;    // 0x80000006
    std::optional<float> rating;            // 0x80000012
    std::optional<std::vector<std::string>> keywords;  // 0x80000047
    std::optional<std::string> description;            // 0x80000011
    std::optional<Regions> regions;                    // 0x80000045
    std::optional<std::string> make;                   // 0x80000004
    std::optional<std::string> model;                  // 0x80000003
    std::optional<std::string> serial;                 // 0x80000052
};

PolicyView ReadThroughPolicy(const meridel_test::PolicyCaller& policy,
                             CipMetadataQuery_i* metadata);

// A GPS block (basic or extended layout) read as a position; unset when it holds no latitude
// and longitude.
std::optional<Position> PositionOf(const Encoded& gps, bool extended);

// Records to decode: a GPS block (extended layout when asked) holding a position, a rating, a
// description, keywords and regions.
meridel_test::RecordRef GpsRecordFor(const Position& position, bool extended);
meridel_test::RecordRef RatingRecord(float rating);
meridel_test::RecordRef DescriptionRecord(std::string_view utf8);
meridel_test::RecordRef KeywordsRecord(const std::vector<std::string>& keywords);
meridel_test::RecordRef RegionsRecord(const Regions& regions);

// The operations of the dispatch table that have a list for the format with a removal phase.
std::vector<std::uint32_t> RemovalOperations(std::uint32_t format);

// Seconds since 1970 of an EXIF-style "YYYY:MM:DD HH:MM:SS" reading taken as UTC; unset when the
// text is not one.
std::optional<std::int64_t> SecondsOfExifText(const std::string& text);

// Values in test messages: "none" for an absent one.
std::string Show(const std::optional<double>& v);
std::string Show(const std::optional<Position>& p);

}  // namespace meridel_oracle
