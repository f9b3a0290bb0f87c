// The corpus stills the edit benchmarks run over: JPEG, TIFF, DNG and the TIFF-based raws, in
// name order.
#pragma once

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace meridel_bench {

inline std::vector<std::filesystem::path> CorpusStills(const std::filesystem::path& corpus) {
    std::vector<std::filesystem::path> stills;
    std::error_code ec;
    if (std::filesystem::is_directory(corpus, ec))
        for (const auto& e : std::filesystem::directory_iterator(corpus)) {
            const auto x = e.path().extension().string();
            if (x == ".jpg" || x == ".tif" || x == ".tiff" || x == ".dng" || x == ".cr2" ||
                x == ".nef" || x == ".arw")
                stills.push_back(e.path());
        }
    std::sort(stills.begin(), stills.end());
    return stills;
}

}  // namespace meridel_bench
