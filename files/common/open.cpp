// Open and OpenMemory: tell the family from the first bytes (and the name where bytes cannot),
// then hand the file to its host.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/hosts.h"

namespace ipFilesNs {
namespace {

// The dot counts only when it follows the last slash or backslash: "a.b/photo" gives nothing,
// "dir/Photo.XMP" gives "xmp".
std::string LowerExtension(std::string_view name) {
    auto dot = name.rfind('.');
    auto slash = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string ext(name.substr(dot + 1));
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F can be.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Reads four bytes without looking for a terminator, so the caller must have at least that many
// left.
bool IsMovieBoxType(const std::uint8_t* type) {
    static const char* const kTypes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
    return std::any_of(std::begin(kTypes), std::end(kTypes),
                       [&](const char* t) { return std::memcmp(type, t, 4) == 0; });
}

constexpr std::size_t kSniffBytes = 64;

}  // namespace

// The bytes decide first and the name last, so a JPEG named "a.xmp" is still taken by its
// signature. An empty file skips the byte tests through the size checks.
FileFamily SniffFamily(std::string_view name, const std::uint8_t* head, std::size_t size) {
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return FileFamily::Still;
    if (size >= 4 && ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M')))
        return FileFamily::Still;  // TIFF and the TIFF-based raw formats (and their variants)
    // A box starts with a four-byte length and then its type; the size test makes head + 4 to head
    // + 7 readable.
    if (size >= 8 && IsMovieBoxType(head + 4)) return FileFamily::Movie;
    auto ext = LowerExtension(name);
    if (ext == "xmp") return FileFamily::Still;
    return FileFamily::None;
}

std::unique_ptr<File> Open(const std::filesystem::path& path, const OpenOptions& options,
                           std::string* error) {
    SourceFile source;
    Status opened = source.Open(path);
    if (!opened.ok()) {
        *error = opened.message;
        return nullptr;
    }
    std::vector<std::uint8_t> head;
    // Read fails past the end, so a file shorter than the sniff length asks for just its own size.
    // An empty file asks for 0 bytes and goes on to the name test.
    auto want = std::min<std::uint64_t>(kSniffBytes, source.Size());
    Status read = source.Read(0, want, &head);
    if (!read.ok()) {
        *error = read.message;
        return nullptr;
    }
    std::string name = path.string();
    switch (SniffFamily(name, head.data(), head.size())) {
        case FileFamily::Movie:
            // A movie is passed as an open file with no bytes loaded, as it may be very large.
            return OpenMovie(std::move(source), {}, std::move(name), options, error);
        case FileFamily::Still: {
            std::vector<std::uint8_t> bytes;
            Status all = source.ReadAll(&bytes);
            if (!all.ok()) {
                *error = all.message;
                return nullptr;
            }
            // ReadAll has to finish before source is moved into the host.
            return OpenStill(std::move(bytes), std::move(name), std::move(source), options, error);
        }
        // name and source are moved only in branches that return, so the message below can still
        // use both.
        case FileFamily::None:
            break;
    }
    *error = name + (source.Size() == 0 ? ": empty file" : ": not a photo or movie Meridel reads");
    return nullptr;
}

std::unique_ptr<File> OpenMemory(std::vector<std::uint8_t> bytes, std::string name,
                                 const OpenOptions& options, std::string* error) {
    switch (SniffFamily(name, bytes.data(), bytes.size())) {
        case FileFamily::Movie:
            // The default SourceFile is not open and has no path; the bytes carry the content.
            return OpenMovie(SourceFile{}, std::move(bytes), std::move(name), options, error);
        case FileFamily::Still:
            return OpenStill(std::move(bytes), std::move(name), SourceFile{}, options, error);
        case FileFamily::None:
            break;
    }
    *error = name + (bytes.empty() ? ": empty file" : ": not a photo or movie Meridel reads");
    return nullptr;
}

}  // namespace ipFilesNs
