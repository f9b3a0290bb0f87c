/*
 * Gathers real files for the chunk tests and asks command-line tools what those files contain, so
 * that the tests compare against independent readers. A tool that fails yields nullopt instead of
 * an exception or a test failure, which leaves the decision to the caller.
 */
#include "files/png/chunk_fixtures.h"

#include <algorithm>

#include "support/oracle.h"

namespace meridel_test {

namespace fs = std::filesystem;

std::vector<fs::path> ChunkSamples(const std::string& sub, const std::string& ext) {
    std::vector<fs::path> out;
    auto add = [&](const fs::path& folder) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ext) out.push_back(entry.path());
    };
    add(fs::path(MERIDEL_EXAMPLES_DIR) / "files" / sub);
    add(fs::path(MERIDEL_CORPUS_DIR).parent_path() / "corpus-formats");
    // Directory iteration has no defined order; sorting gives every run the same sequence.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<Bytes> ExiftoolBlock(const fs::path& file, const std::string& tag) {
    const auto run = RunTool({"exiftool", "-b", "-" + tag, fs::absolute(file).string()});
    if (run.exitCode != 0 || run.out.empty()) return std::nullopt;
    return Bytes(run.out.begin(), run.out.end());
}

std::optional<std::string> WebpPixels(const fs::path& file) {
    const auto folder = MakeTempFolder("dwebp");
    const auto pam = folder / "pixels.pam";
    const auto run =
        RunTool({"dwebp", "-quiet", "-pam", fs::absolute(file).string(), "-o", pam.string()});
    std::optional<std::string> out;
    if (run.exitCode == 0) {
        const auto sum = RunTool({"md5sum", pam.string()});
        // md5sum prints 32 hex digits and then the path. Cutting the path off matters because the
        // temporary folder's name would otherwise become part of the signature.
        if (sum.exitCode == 0) out = sum.out.substr(0, 32);
    }
    fs::remove_all(folder);
    return out;
}

}  // namespace meridel_test
