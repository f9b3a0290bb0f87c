// The independent tools the file tests compare the hosts with: exiftool for metadata and
// validation, ImageMagick's `identify` for the pixels, ffmpeg for a movie's streams. Used only in
// tests. Every tool runs through posix_spawnp with an argument vector (no shell), and every path
// is handed over absolute, so no file name can be read as an option, a coder prefix or a protocol.
//
// exiftool runs as `exiftool -j -n -G1 -a -struct` over many files in one process: -n gives the
// stored numbers (signed decimal degrees only in the Composite group), -G1 names each tag with
// the directory it came from ("IFD0:Make", "GPS:GPSLatitude", "XMP-dc:Subject"), -a keeps a tag
// that several directories hold, and -struct gives XMP structures (MWG regions) as JSON objects.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace meridel_test {

struct ToolRun {
    bool started = false;  // false when the program could not be run at all
    int exitCode = -1;     // the exit status; -1 when killed by a signal or not started
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up on PATH) with the arguments as given, feeding input to its standard
// input, and collects its standard output and error. Gives up (killing the tool) after
// timeoutSeconds.
ToolRun RunTool(const std::vector<std::string>& argv, std::string_view input = {},
                int timeoutSeconds = 120);

// Whether an executable of that name is on PATH.
bool HaveTool(std::string_view name);

// Skips the current test, saying which tool is missing.
#define MERIDEL_REQUIRE_TOOL(name)                                                  \
    do {                                                                            \
        if (!::meridel_test::HaveTool(name))                                        \
            GTEST_SKIP() << "oracle tool `" << (name) << "` is not installed here"; \
    } while (0)

// exiftool's view of each file, in the order given (an object with an "Error" key for a file it
// could not read; an empty object when exiftool gave nothing for it). One exiftool process for
// all of them.
std::vector<nlohmann::json> ExiftoolJson(const std::vector<std::filesystem::path>& paths);
nlohmann::json ExiftoolJson(const std::filesystem::path& path);

// The warnings of `exiftool -validate -warning -a` for each file, in the order given. One
// process for all of them.
std::vector<std::vector<std::string>> ExiftoolValidateWarnings(
    const std::vector<std::filesystem::path>& paths);
std::vector<std::string> ExiftoolValidateWarnings(const std::filesystem::path& path);

// The warnings in after that before does not have.
std::vector<std::string> NewWarnings(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after);

// The pixel signature `identify -format %#` gives (one per frame, joined by ','), or unset when
// ImageMagick cannot read the picture. TIFF-based raw files are read with the TIFF coder
// (ImageMagick's raw delegate is not installed), so their first directory's image counts.
std::optional<std::string> PixelSignature(const std::filesystem::path& path);

// The width and height of the EXIF thumbnail (`exiftool -b -ThumbnailImage`, measured by
// `identify`) of each file, unset where there is none or it is not a readable picture.
struct Size {
    int width = 0;
    int height = 0;
};
std::vector<std::optional<Size>> ThumbnailSizes(const std::vector<std::filesystem::path>& paths);

// The md5 of every stream's packets, `ffmpeg -v error -i F -map 0 -c copy -f md5 -`, or unset
// when ffmpeg fails on the file.
std::optional<std::string> StreamMd5(const std::filesystem::path& path);

// JSON helpers for exiftool's output: a number (a number, or a text holding one), a text, and a
// list (a lone value as a list of one).
std::optional<double> JsonNumber(const nlohmann::json& object, const std::string& key);
std::optional<std::string> JsonText(const nlohmann::json& object, const std::string& key);
std::vector<std::string> JsonTexts(const nlohmann::json& object, const std::string& key);

}  // namespace meridel_test
