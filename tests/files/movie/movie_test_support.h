// Helpers of the movie tests: the corpus movies, temporary folders, small movies made in memory
// and the oracles (exiftool, ffmpeg) run as child processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace meridel_movie_test {

// The corpus folder, or empty when it is missing (tests then skip, saying so).
std::filesystem::path CorpusDir();
// Every corpus movie (mov-*, mp4-*, 3gp-*), sorted.
std::vector<std::filesystem::path> CorpusMovies();

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A folder removed when the object dies.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Runs a shell command; its standard output, and the exit status in *status.
std::string Run(const std::string& command, int* status = nullptr);
bool HaveTool(const std::string& name);
// The stream hash of every stream, copied (what catches media data moved under its offsets).
std::string StreamMd5(const std::filesystem::path& movie);
// exiftool -n -j for several files at once: file path → (tag → value as text).
std::map<std::string, std::map<std::string, std::string>> ExiftoolTags(
    const std::vector<std::filesystem::path>& files, const std::string& options);

// Box builders for fixtures.
std::vector<std::uint8_t> BoxBytes(const std::string& type,
                                   const std::vector<std::uint8_t>& payload);
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts);
std::vector<std::uint8_t> Be32(std::uint32_t v);
std::vector<std::uint8_t> Text(const std::string& text);

}  // namespace meridel_movie_test
