/*
 * Locates the still images of the corpus, reads and opens them, and gives a test a folder for the
 * files it writes. A test that writes takes its copy through TempDir::Copy, so the corpus stays as
 * it is, and the copy goes with the TempDir object.
 */
#include "still_support.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace meridel_test {

std::filesystem::path CorpusDir() {
    return MERIDEL_CORPUS_DIR;
}

std::vector<std::string> CorpusStills() {
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::is_directory(CorpusDir(), ec)) return out;
    // No prefix here begins another, so a name matches at most once and the inner loop needs no
    // break.
    static const char* const kPrefixes[] = {"jpeg-", "tiff-", "dng-", "cr2-",
                                            "nef-",  "arw-",  "rw2-", "xmp-"};
    for (const auto& entry : std::filesystem::directory_iterator(CorpusDir(), ec)) {
        std::string name = entry.path().filename().string();
        for (const char* prefix : kPrefixes)
            if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<ipFilesNs::File> OpenCorpus(const std::string& name,
                                            const ipFilesNs::OpenOptions& options) {
    std::string error;
    auto file = ipFilesNs::Open(CorpusDir() / name, options, &error);
    // This records the failure without stopping the test, so a null file reaches the caller, which
    // must check for it.
    EXPECT_NE(file, nullptr) << error;
    return file;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the counter the folders within one.
    path_ = std::filesystem::temp_directory_path() /
            ("meridel-still-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Copy(const std::string& corpusName) const {
    auto target = path_ / corpusName;
    std::filesystem::copy_file(CorpusDir() / corpusName, target,
                               std::filesystem::copy_options::overwrite_existing);
    // copy_file carries the permissions over, so a read-only corpus file would otherwise give a
    // copy that cannot be written.
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return target;
}

}  // namespace meridel_test
