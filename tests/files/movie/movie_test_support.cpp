/*
 * Makes the movie tests' fixtures and runs the outside tools that judge the results. Boxes are
 * built from the inside out: the bytes of one box become the payload of the next, and siblings are
 * joined first. Tool calls share one shell pipe helper, so a missing or failing tool shows up as a
 * status, a marked text or an empty map rather than an exception. The folder counter is the only
 * state kept between calls.
 */
#include "files/movie/movie_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace meridel_movie_test {

std::filesystem::path CorpusDir() {
    std::filesystem::path dir = MERIDEL_CORPUS_DIR;
    std::error_code ec;
    // The error_code overload turns a missing or unreadable folder into false instead of an
    // exception, so callers get the empty path and can skip.
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path{};
}

std::vector<std::filesystem::path> CorpusMovies() {
    std::vector<std::filesystem::path> out;
    auto dir = CorpusDir();
    if (dir.empty()) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        auto name = e.path().filename().string();
        if (name.rfind("mov-", 0) == 0 || name.rfind("mp4-", 0) == 0 || name.rfind("3gp-", 0) == 0)
            out.push_back(e.path());
    }
    // Directory iteration has no specified order; sorting keeps runs comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
    static int counter = 0;
    // The process id separates test processes running at once, the counter separates folders
    // within one process: process 4711 gets meridel-movie-4711-1, then -2.
    path_ = std::filesystem::temp_directory_path() /
            ("meridel-movie-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // A failed removal is ignored, since an exception leaving a destructor would end the test
    // program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string Run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    // The value is the raw wait status, not the exit code: on Linux exit code 1 arrives as 256.
    // Callers should therefore compare it with 0 only.
    int rc = ::pclose(pipe);
    if (status) *status = rc;
    return out;
}

bool HaveTool(const std::string& name) {
    int status = 0;
    Run("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

std::string StreamMd5(const std::filesystem::path& movie) {
    int status = 0;
    // "-map 0" takes all streams instead of one per kind, and "-c copy" hashes the stored packets
    // without decoding them.
    std::string out = Run(
        "ffmpeg -nostdin -v error -i '" + movie.string() + "' -map 0 -c copy -f md5 - 2>/dev/null",
        &status);
    // The prefix keeps a failure from passing for a hash.
    return status == 0 ? out : "ffmpeg failed: " + out;
}

std::map<std::string, std::map<std::string, std::string>> ExiftoolTags(
    const std::vector<std::filesystem::path>& files, const std::string& options) {
    std::string command = "exiftool -j -n -q -q " + options;
    for (const auto& f : files)
        command += " '" + f.string() + "'";
    std::string out = Run(command + " 2>/dev/null");
    std::map<std::string, std::map<std::string, std::string>> result;
    // With exceptions turned off, unparsable or empty output gives a discarded value, which is not
    // an array, so the result is an empty map.
    auto json = nlohmann::json::parse(out, nullptr, false);
    if (!json.is_array()) return result;
    for (const auto& entry : json) {
        auto& tags = result[entry.value("SourceFile", "")];
        // Strings are taken without their JSON quotes; other values keep their JSON spelling, so
        // the number 12.5 becomes "12.5".
        for (auto it = entry.begin(); it != entry.end(); ++it)
            tags[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
    }
    return result;
}

std::vector<std::uint8_t> Be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::vector<std::uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> BoxBytes(const std::string& type,
                                   const std::vector<std::uint8_t>& payload) {
    // The size counts the 8 header bytes too: a payload of 100 bytes gives 108, stored as 00 00 00
    // 6C. The type must have exactly four characters for that sum to hold.
    auto out = Be32(static_cast<std::uint32_t>(8 + payload.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace meridel_movie_test
